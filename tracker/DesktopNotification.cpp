// Loading the notification module and handing it one notification.
#include "DesktopNotification.h"

#include <SystemCalls.h>
#include <TextEscaping.h>

#include <dlfcn.h>
#include <unistd.h>

namespace wellkit {

namespace {

using ShowNotification = int (*)(const char*, const char*, const char*, const char*, const char*,
                                 char*, size_t);

} // namespace

status_t show_desktop_notification(const std::string& app_name, const std::string& icon,
                                   const std::string& summary, const std::string& body,
                                   std::string* why)
{
	std::string folder;
	if (platform_library_folder(&folder) != B_OK) {
		*why = "the folder of the platform library cannot be found";
		return B_ENTRY_NOT_FOUND;
	}
	const std::string path = (folder == "/" ? folder : folder + "/") + "libwellkit-notify.so";
	if (access(path.c_str(), F_OK) != 0) {
		*why = "this build has no notification module (" + path + ")";
		return B_ENTRY_NOT_FOUND;
	}
	// Kept loaded: GIO's threads live as long as the process.
	void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
	void* entry = module != nullptr ? dlsym(module, "wellkit_show_notification") : nullptr;
	if (entry == nullptr) {
		const char* error = dlerror();
		*why = std::string("the notification module cannot be loaded: ") +
		       (error != nullptr ? error : "no entry");
		return B_ERROR;
	}
	char reason[512] = "";
	const int shown = reinterpret_cast<ShowNotification>(entry)(
	    app_name.c_str(), icon.c_str(), summary.c_str(), body.c_str(), xml_text(body).c_str(),
	    reason, sizeof reason);
	if (shown != 0) {
		*why = reason;
		return B_ERROR;
	}
	return B_OK;
}

} // namespace wellkit
