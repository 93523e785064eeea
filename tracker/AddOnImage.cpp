// Loading an add-on image with the dynamic loader.
#include "AddOnImage.h"

#include <dlfcn.h>

namespace wellkit {

AddOnImage::~AddOnImage()
{
	unload();
}

status_t AddOnImage::load(const std::string& host_path)
{
	unload();
	error_.clear();
	// A path without '/' would send dlopen searching the library path.
	std::string path = host_path.find('/') == std::string::npos ? "./" + host_path : host_path;
	dlerror();
	handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (handle_ == nullptr) {
		const char* reason = dlerror();
		error_ = reason != nullptr ? reason : "unknown loader error";
		return B_ERROR;
	}
	return B_OK;
}

ProcessRefsFunction AddOnImage::entry() const
{
	if (handle_ == nullptr)
		return nullptr;
	void* symbol = dlsym(handle_, "process_refs");
	// A data pointer becomes a function pointer as POSIX guarantees for
	// dlsym's results.
	return reinterpret_cast<ProcessRefsFunction>(symbol);
}

void AddOnImage::unload()
{
	if (handle_ != nullptr) {
		dlclose(handle_);
		handle_ = nullptr;
	}
}

} // namespace wellkit
