// Calling an add-on's process_refs with a selection, as the file manager does.
#include "TrackerHost.h"

#include <Application.h>
#include <BootVolume.h>
#include <Entry.h>
#include <Message.h>
#include <OS.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "AddOnImage.h"
#include "FolderNames.h"
#include "RefIndex.h"
#include "TrackerAddOnFolder.h"

namespace wellkit {

const char TrackerHost::kSignature[] = "application/x-vnd.Wellkit-Tracker";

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
std::string current_folder()
{
	std::vector<char> buffer(4096);
	while (getcwd(buffer.data(), buffer.size()) == nullptr) {
		if (errno != ERANGE || buffer.size() > (1u << 20))
			return ".";
		buffer.resize(buffer.size() * 2);
	}
	return buffer.data();
}

// The ref of the folder being shown: the folder itself, even when it was
// given through a symbolic link.
bool folder_ref(const std::string& given, entry_ref* ref)
{
	std::string path = given.empty() ? current_folder() : given;
	BEntry entry(path.c_str(), true);
	if (entry.InitCheck() != B_OK || !entry.Exists()) {
		std::fprintf(stderr, "wellkit: no such folder: %s\n", path.c_str());
		return false;
	}
	if (!entry.IsDirectory()) {
		std::fprintf(stderr, "wellkit: not a folder: %s\n", path.c_str());
		return false;
	}
	if (entry.GetRef(ref) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot refer to the folder %s\n", path.c_str());
		return false;
	}
	return true;
}

// The ref of one selected entry, which must exist; a symbolic link stands
// for itself. The entry is looked up in the folder the ref names, so the
// folder is resolved once.
bool selected_ref(const std::string& path, entry_ref* ref)
{
	status_t result = get_ref_for_path(path.c_str(), ref);
	if (result == B_OK) {
		struct stat st;
		if (stat_for_ref(*ref, &st) == B_OK)
			return true;
		result = B_ENTRY_NOT_FOUND;
	}
	if (result == B_ENTRY_NOT_FOUND || result == B_NOT_A_DIRECTORY)
		std::fprintf(stderr, "wellkit: no such file: %s\n", path.c_str());
	else
		std::fprintf(stderr, "wellkit: cannot refer to %s (error 0x%08x)\n", path.c_str(),
		             static_cast<unsigned>(result));
	return false;
}

// Where a path's last component starts, when that component is a plain
// name: not empty, ".", or "..".
bool leaf_start(const std::string& path, size_t* start)
{
	size_t slash = path.rfind('/');
	*start = slash == std::string::npos ? 0 : slash + 1;
	const size_t length = path.size() - *start;
	return length > 0 && !(length == 1 && path[*start] == '.') &&
	       !(length == 2 && path[*start] == '.' && path[*start + 1] == '.');
}

// Whether path names an entry of the same folder as the path before, by
// the same spelling ("dir/a", then "dir/b"), with a plain last name; then
// *leaf is where that name starts.
bool sibling_path(const std::string& before, const std::string& path, size_t* leaf)
{
	size_t before_leaf = 0;
	return leaf_start(before, &before_leaf) && leaf_start(path, leaf) && *leaf == before_leaf &&
	       path.compare(0, *leaf, before, 0, *leaf) == 0;
}

// From this many entries of one folder on, the folder is listed once
// instead of each entry looked up on its own.
constexpr size_t kListedFrom = 64;

// The refs of paths[first, end), siblings of the entry first_ref names
// (which exists), each made from first_ref without resolving the folder
// again. Each entry must still exist: for a long run the folder's listing
// confirms most of them, and an entry it does not hold is looked up
// itself. false, with the message for the path, when an entry is missing.
bool sibling_refs(const std::vector<std::string>& paths, size_t first, size_t end, entry_ref* refs)
{
	FolderNames listing;
	if (end - first >= kListedFrom) {
		std::shared_ptr<const FolderDescriptor> folder = RefIndex::held_entry(refs[first], nullptr);
		// Enough for the run in a folder that holds a few other entries too,
		// and no more: a listing of a large folder would cost more than it
		// saves.
		if (folder != nullptr)
			(void)listing.read(folder->fd(), 2 * (end - first) + 1024);
	}
	for (size_t i = first + 1; i < end; ++i) {
		entry_ref* ref = &refs[i];
		ref->device = refs[first].device;
		ref->directory = refs[first].directory;
		const char* name = paths[i].c_str() + paths[i].rfind('/') + 1;
		struct stat st;
		const bool found = ref->set_name(name) == B_OK &&
		                   (listing.contains(name) || stat_for_ref(*ref, &st) == B_OK);
		// The path's own lookup says what is wrong with it.
		if (!found && !selected_ref(paths[i], ref))
			return false;
	}
	return true;
}

// The host path of the add-on file named on the command line.
bool addon_file(const std::string& addon, std::string* host_path)
{
	if (addon.find('/') == std::string::npos) {
		if (TrackerAddOnFolder::find(addon, host_path) == B_OK)
			return true;
		std::fprintf(stderr, "wellkit: no add-on named \"%s\" in %s\n", addon.c_str(),
		             TrackerAddOnFolder::platform_path().c_str());
		return false;
	}
	*host_path = BootVolume::to_host(addon);
	struct stat st;
	if (stat(host_path->c_str(), &st) != 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			std::fprintf(stderr, "wellkit: no such file: %s\n", addon.c_str());
		else
			std::fprintf(stderr, "wellkit: cannot load %s: %s\n", addon.c_str(),
			             std::strerror(errno));
		return false;
	}
	if (S_ISDIR(st.st_mode)) {
		std::fprintf(stderr, "wellkit: cannot load %s: it is a folder\n", addon.c_str());
		return false;
	}
	return true;
}

} // namespace

int TrackerHost::run(const HostCommand& command)
{
	std::string addon_path;
	if (!addon_file(command.addon, &addon_path))
		return 1;
	EntryCall call{};
	if (!folder_ref(command.folder, &call.folder))
		return 1;
	// A selection usually holds many entries of one folder, named one
	// after the other: each run of such paths is resolved from its first.
	const std::vector<std::string>& paths = command.paths;
	std::vector<entry_ref> selection(paths.size());
	for (size_t first = 0; first < paths.size();) {
		if (!selected_ref(paths[first], &selection[first]))
			return 1;
		size_t end = first + 1;
		size_t leaf = 0;
		while (end < paths.size() && sibling_path(paths[first], paths[end], &leaf))
			++end;
		if (!sibling_refs(paths, first, end, selection.data()))
			return 1;
		first = end;
	}

	BApplication application(kSignature);
	BMessage message(kRefsReceived);
	for (const entry_ref& ref : selection) {
		if (message.AddRef("refs", &ref) != B_OK) {
			std::fprintf(stderr, "wellkit: cannot add %s to the selection\n", ref.name);
			return 1;
		}
	}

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
	return 0;
}

} // namespace wellkit
