// Calling an add-on's process_refs with a selection, as the file manager does.
#include "TrackerHost.h"

#include <Application.h>
#include <BootVolume.h>
#include <Entry.h>
#include <Message.h>
#include <OS.h>
#include <SiblingEntries.h>
#include <SystemCalls.h>
#include <TextEscaping.h>
#include <UserInput.h>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "AddOnImage.h"
#include "DesktopNotification.h"
#include "HostMessages.h"
#include "MenuEntryText.h"
#include "RunLog.h"
#include "RunOutcome.h"
#include "TrackerAddOnFolder.h"

namespace wellkit {

const char TrackerHost::kSignature[] = "application/x-vnd.Wellkit-Tracker";
const char TrackerHost::kOutcomeFdVariable[] = "WELLKIT_OUTCOME_FD";

namespace {

// The what code of the message that carries a selection.
constexpr uint32 kRefsReceived = 'RRCV';

// What the add-on thread needs; it lives on the main thread's stack until
// wait_for_thread has returned.
struct EntryCall {
	ProcessRefsFunction entry;
	entry_ref folder;
	BMessage* message;
};

status_t call_entry(void* data)
{
	EntryCall* call = static_cast<EntryCall*>(data);
	call->entry(call->folder, call->message, nullptr);
	return B_OK;
}

// The current folder's path, or "." when it cannot be named.
std::string working_folder()
{
	std::string folder;
	return current_folder(&folder) == B_OK ? folder : ".";
}

// The ref of the folder being shown: the folder itself, even when it was
// given through a symbolic link.
bool folder_ref(const std::string& given, entry_ref* ref)
{
	std::string path = given.empty() ? working_folder() : given;
	BEntry entry(path.c_str(), true);
	if (entry.InitCheck() != B_OK || !entry.Exists()) {
		std::fprintf(stderr, "wellkit: no such folder: %s\n", with_host_folder(path).c_str());
		return false;
	}
	if (!entry.IsDirectory()) {
		std::fprintf(stderr, "wellkit: not a folder: %s\n", with_host_folder(path).c_str());
		return false;
	}
	if (entry.GetRef(ref) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot refer to the folder %s\n",
		             with_host_folder(path).c_str());
		return false;
	}
	return true;
}

// The ref of one selected entry, which must exist; a symbolic link stands
// for itself. The entry is looked up in the folder the ref names, so the
// folder is resolved once.
bool selected_ref(const char* path, entry_ref* ref)
{
	status_t result = get_ref_for_path(path, ref);
	if (result == B_OK) {
		bool exists = false;
		(void)find_siblings(
		    *ref, 1, [&](size_t) { return ref->name; },
		    [&](size_t, const entry_ref&, bool found) {
			    exists = found;
			    return true;
		    });
		if (exists)
			return true;
		result = B_ENTRY_NOT_FOUND;
	}
	const std::string shown = with_host_folder(path);
	if (result == B_ENTRY_NOT_FOUND || result == B_NOT_A_DIRECTORY)
		std::fprintf(stderr, "wellkit: no such file: %s\n", shown.c_str());
	else
		std::fprintf(stderr, "wellkit: cannot refer to %s (error 0x%08x)\n", shown.c_str(),
		             static_cast<unsigned>(result));
	return false;
}

bool add_ref(BMessage* selection, const entry_ref& ref)
{
	if (selection->AddRef("refs", &ref) == B_OK)
		return true;
	std::fprintf(stderr, "wellkit: cannot add %s to the selection\n", ref.name);
	return false;
}

// Where a path's last component starts, when that component is a plain
// name: not empty, ".", or "..".
bool leaf_start(std::string_view path, size_t* start)
{
	size_t slash = path.rfind('/');
	*start = slash == std::string_view::npos ? 0 : slash + 1;
	const std::string_view leaf = path.substr(*start);
	return !leaf.empty() && leaf != "." && leaf != "..";
}

// Whether path names an entry of the same folder as the path before, by
// the same spelling ("dir/a", then "dir/b"), with a plain last name.
bool sibling_path(std::string_view before, std::string_view path)
{
	size_t before_leaf = 0;
	size_t leaf = 0;
	return leaf_start(before, &before_leaf) && leaf_start(path, &leaf) && leaf == before_leaf &&
	       path.compare(0, leaf, before, 0, leaf) == 0;
}

// Adds the refs of paths[first + 1, end), the siblings of paths[first],
// each made from first_ref (the existing entry paths[first] names) without
// resolving the folder again. Each entry must still exist. false, with the
// message for the path, when an entry is missing or cannot be added.
bool add_siblings(const std::vector<const char*>& paths, size_t first, size_t end,
                  const entry_ref& first_ref, BMessage* selection)
{
	size_t leaf = 0;
	(void)leaf_start(paths[first], &leaf);
	entry_ref ref;
	return find_siblings(
	    first_ref, end - first - 1,
	    // Siblings share the spelling of the folder, so each name starts at
	    // the same place.
	    [&](size_t k) { return paths[first + 1 + k] + leaf; },
	    [&](size_t k, const entry_ref& sibling, bool exists) {
		    // The path's own lookup says what is wrong with it.
		    if (!exists && !selected_ref(paths[first + 1 + k], &ref))
			    return false;
		    return add_ref(selection, exists ? sibling : ref);
	    });
}

// The host path of the add-on file named on the command line.
bool addon_file(const std::string& addon, std::string* host_path)
{
	if (addon.find('/') == std::string::npos) {
		if (TrackerAddOnFolder::find(addon, host_path) == B_OK)
			return true;
		report_no_addon_named(addon);
		return false;
	}
	*host_path = BootVolume::to_host(addon);
	const std::string shown = with_host_folder(addon);
	struct stat st;
	if (stat(host_path->c_str(), &st) != 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			std::fprintf(stderr, "wellkit: no such file: %s\n", shown.c_str());
		else
			std::fprintf(stderr, "wellkit: cannot load %s: %s\n", shown.c_str(),
			             std::strerror(errno));
		return false;
	}
	if (S_ISDIR(st.st_mode)) {
		std::fprintf(stderr, "wellkit: cannot load %s: it is a folder\n", shown.c_str());
		return false;
	}
	return true;
}

// The descriptor kOutcomeFdVariable names, marked to close on exec, or -1
// without one. A value that is not a descriptor above standard error open
// for writing is reported (the outcome never goes into the trace). The
// variable is taken out of the environment while no other thread runs.
int take_outcome_descriptor()
{
	const char* value = std::getenv(TrackerHost::kOutcomeFdVariable);
	if (value == nullptr)
		return -1;
	const std::string text = value;
	(void)unsetenv(TrackerHost::kOutcomeFdVariable);
	char* end = nullptr;
	errno = 0;
	const long fd = std::strtol(text.c_str(), &end, 10);
	const int flags =
	    errno == 0 && !text.empty() && *end == '\0' && fd > STDERR_FILENO && fd <= INT_MAX
	        ? fcntl(static_cast<int>(fd), F_GETFL)
	        : -1;
	if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY &&
	    fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC) == 0)
		return static_cast<int>(fd);
	std::fprintf(stderr,
	             "wellkit: %s=%s is not a descriptor open for writing; the outcome is reported "
	             "here\n",
	             TrackerHost::kOutcomeFdVariable, readable_text(text).c_str());
	return -1;
}

// The add-on's leaf name, as the menus and the log name it.
std::string addon_leaf(const std::string& addon)
{
	const size_t slash = addon.find_last_of('/');
	return slash == std::string::npos ? addon : addon.substr(slash + 1);
}

} // namespace

void TrackerHost::report_outcome(const HostCommand& command, const OutcomeTally& outcome)
{
	std::fputs(outcome_report(outcome).c_str(), stderr);
	if (!command.log)
		return;
	NotificationText text;
	if (!outcome_notification(outcome, RunLog::path_for(command.addon), &text))
		return;
	const std::string leaf = addon_leaf(command.addon);
	std::string why;
	if (show_desktop_notification(leaf, "wellkit-" + menu_entry_id(leaf), text.summary, text.body,
	                              &why) != B_OK)
		std::fprintf(stderr, "wellkit: no desktop notification: %s\n", why.c_str());
}

int TrackerHost::run(const HostCommand& command)
{
	const int outcome_fd = take_outcome_descriptor();
	std::string addon_path;
	if (!addon_file(command.addon, &addon_path))
		return 1;
	EntryCall call{};
	if (!folder_ref(command.folder, &call.folder))
		return 1;
	// A selection usually holds many entries of one folder, named one
	// after the other: each run of such paths is resolved from its first.
	// The refs go straight into the selection message, so that a large
	// selection is held once beside the command line.
	const std::vector<const char*>& paths = command.paths;
	BMessage message(kRefsReceived);
	for (size_t first = 0; first < paths.size();) {
		entry_ref first_ref;
		if (!selected_ref(paths[first], &first_ref) || !add_ref(&message, first_ref))
			return 1;
		size_t end = first + 1;
		while (end < paths.size() && sibling_path(paths[first], paths[end]))
			++end;
		if (!add_siblings(paths, first, end, first_ref, &message))
			return 1;
		first = end;
	}

	BApplication application(kSignature);

	AddOnImage image;
	if (image.load(addon_path) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot load %s: %s\n", command.addon.c_str(),
		             image.error().c_str());
		return 1;
	}
	call.entry = image.entry();
	if (call.entry == nullptr) {
		std::fprintf(stderr, "wellkit: %s has no process_refs entry\n", command.addon.c_str());
		return 1;
	}
	call.message = &message;

	thread_id thread = spawn_thread(call_entry, "process_refs", B_NORMAL_PRIORITY, &call);
	if (thread < 0 || resume_thread(thread) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot start a thread for %s\n", command.addon.c_str());
		return 1;
	}
	status_t exit_value = B_OK;
	if (wait_for_thread(thread, &exit_value) != B_OK) {
		std::fprintf(stderr, "wellkit: lost track of the thread running %s\n",
		             command.addon.c_str());
		return 1;
	}
	image.unload();

	const OutcomeTally outcome = process_outcome();
	if (outcome_fd >= 0) {
		const std::string text = outcome.serialised();
		if (write_all(outcome_fd, text.data(), text.size()) != B_OK)
			std::fprintf(stderr, "wellkit: cannot hand the outcome over: %s\n",
			             std::strerror(errno));
		close(outcome_fd);
	} else {
		report_outcome(command, outcome);
	}
	if (!outcome.all_succeeded())
		return kOutcomeFailedStatus;
	return wellkit::input_script_fell_short() ? kInputScriptStatus : 0;
}

} // namespace wellkit
