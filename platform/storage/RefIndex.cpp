// The folder index behind entry_ref: (device, inode) to the host path last
// seen for that folder and, for the folders used most recently, a path-only
// descriptor that pins the folder. Paths are checked against the file
// system at each use; a held folder that moved is found again through its
// descriptor.
#include <RefIndex.h>

#include <Entry.h>
#include <StorageDefs.h>

#include "HostPath.h"

#include <ErrnoStatus.h>
#include <SystemCalls.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace wellkit {

FolderDescriptor::~FolderDescriptor()
{
	close(fd_);
}

namespace {

using Key = std::pair<dev_t, ino_t>;

// When a folder was made, where the file system tells: an inode number
// freed by a removed folder may be given to the next one made, so (device,
// inode) alone does not tell an old folder from a new one at its path.
struct Birth {
	bool known = false;
	statx_timestamp time{};

	bool differs(const Birth& other) const
	{
		return known && other.known &&
		       (time.tv_sec != other.time.tv_sec || time.tv_nsec != other.time.tv_nsec);
	}
};

struct Folder {
	std::string path;
	std::shared_ptr<const FolderDescriptor> descriptor;
	Birth birth;
};

struct Index {
	std::mutex mutex;
	std::map<Key, Folder> folders;
	// The folders holding a descriptor, the oldest first.
	std::deque<Key> held;
	// Stepped under the mutex at every change of a folder's path or
	// descriptor, so that a thread's copy of a held folder (LastHeld) can
	// tell that it is still the index's.
	std::atomic<uint64_t> version{1};
};

// The held folder this thread found last, copied from the index with the
// index's version then: while the version is the same, the index holds
// that descriptor with that path, so a run of refs of one folder takes no
// lock. The descriptor is not kept open by the copy.
struct LastHeld {
	uint64_t version = 0;
	Key key{};
	std::string path;
	std::weak_ptr<const FolderDescriptor> descriptor;
};

// The thread's copy, once it has one; none after it was given back at
// the thread's exit, so that a call made later in its exit copies nothing.
// Initial-exec: the library is loaded with the program (or among the
// libraries glibc keeps static room for), so the look is one load.
__attribute__((tls_model("initial-exec"))) thread_local LastHeld* t_last_held = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool t_last_held_retired = false;

// Frees the thread's copy as the thread exits.
struct LastHeldOwner {
	std::unique_ptr<LastHeld> copy;
	~LastHeldOwner()
	{
		t_last_held = nullptr;
		t_last_held_retired = true;
	}
};

// The thread's copy of the folder key, when it is the index's still.
const LastHeld* current_copy(const Index& shared, const Key& key)
{
	const LastHeld* const last = t_last_held;
	if (last == nullptr || last->version != shared.version.load(std::memory_order_acquire) ||
	    last->key != key)
		return nullptr;
	return last;
}

// The thread's copy, made at its first use; null once given back.
LastHeld* own_last_held()
{
	if (t_last_held != nullptr || t_last_held_retired)
		return t_last_held;
	thread_local LastHeldOwner owner;
	owner.copy = std::make_unique<LastHeld>();
	t_last_held = owner.copy.get();
	return t_last_held;
}

// Never destroyed, so threads still running at exit can use it.
Index& index()
{
	static Index* const instance = new Index;
	return *instance;
}

// Records the folder with its descriptor; the oldest held folder lets go
// of its own when too many are held. A folder already held keeps the
// descriptor it has.
void hold(const Key& key, const std::string& path,
          const std::shared_ptr<const FolderDescriptor>& descriptor, const Birth& birth)
{
	std::shared_ptr<const FolderDescriptor> released;
	Index& shared = index();
	std::lock_guard<std::mutex> guard(shared.mutex);
	shared.version.fetch_add(1, std::memory_order_release);
	Folder& folder = shared.folders[key];
	folder.path = path;
	if (folder.descriptor != nullptr)
		return;
	folder.descriptor = descriptor;
	folder.birth = birth;
	shared.held.push_back(key);
	if (shared.held.size() > RefIndex::kHeldFolders) {
		auto oldest = shared.folders.find(shared.held.front());
		shared.held.pop_front();
		if (oldest != shared.folders.end())
			released = std::move(oldest->second.descriptor);
	}
}

// The folder's descriptor (null when none is held) and recorded path;
// false when the folder is unknown.
bool look_up(const Key& key, std::shared_ptr<const FolderDescriptor>* descriptor, std::string* path,
             Birth* birth = nullptr)
{
	Index& shared = index();
	std::lock_guard<std::mutex> guard(shared.mutex);
	auto it = shared.folders.find(key);
	if (it == shared.folders.end())
		return false;
	*descriptor = it->second.descriptor;
	if (path != nullptr)
		*path = it->second.path;
	if (birth != nullptr)
		*birth = it->second.birth;
	return true;
}

bool is_held(const Key& key)
{
	std::shared_ptr<const FolderDescriptor> descriptor;
	return look_up(key, &descriptor, nullptr) && descriptor != nullptr;
}

Birth birth_of(const struct statx& stx)
{
	Birth birth;
	birth.known = (stx.stx_mask & STATX_BTIME) != 0;
	if (birth.known)
		birth.time = stx.stx_btime;
	return birth;
}

// Whether path leads to the folder (device, directory) born at birth (when
// both births are known).
bool is_folder_at(const std::string& path, dev_t device, ino_t directory, const Birth& birth)
{
	struct statx stx;
	if (statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &stx) != 0)
		return false;
	return S_ISDIR(stx.stx_mode) && makedev(stx.stx_dev_major, stx.stx_dev_minor) == device &&
	       stx.stx_ino == directory && !birth_of(stx).differs(birth);
}

// Where the kernel sees the folder behind fd now; false when it cannot
// say (the folder may be gone: the name then ends in " (deleted)", which
// the caller's check refuses).
bool current_path(int fd, std::string* path)
{
	std::string target;
	if (read_link("/proc/self/fd/" + std::to_string(fd), &target) != B_OK || target.empty() ||
	    target[0] != '/')
		return false;
	*path = std::move(target);
	return true;
}

// The length of a ref's name when it is one component (a slash would lead
// out of the folder); 0 when it is not.
size_t component_length(const char* name)
{
	if (name == nullptr)
		return 0;
	const char* const end = strchrnul(name, '/');
	return *end == '\0' ? static_cast<size_t>(end - name) : 0;
}

bool one_component(const char* name)
{
	return component_length(name) != 0;
}

// The host path of the entry name (length bytes) in folder, made in
// *path's own buffer: one resize, which keeps it where the path before was
// as long, and two copies.
void set_entry_path(const std::string& folder, const char* name, size_t length, std::string* path)
{
	if (length == 1 && name[0] == '.') {
		path->assign(folder);
		return;
	}
	const size_t kept = folder.size() == 1 && folder[0] == '/' ? 0 : folder.size();
	path->resize(kept + 1 + length);
	char* const out = &(*path)[0];
	std::memcpy(out, folder.data(), kept);
	out[kept] = '/';
	std::memcpy(out + kept + 1, name, length);
}

std::string entry_path(const std::string& folder, const char* name)
{
	std::string path;
	set_entry_path(folder, name, std::strlen(name), &path);
	return path;
}

status_t set_ref(dev_t device, ino_t directory, const char* leaf, entry_ref* ref)
{
	status_t status = ref->set_name(leaf);
	if (status != B_OK)
		return status;
	ref->device = device;
	ref->directory = directory;
	return B_OK;
}

// Resolves the entry's folder to the real one, records it with a
// descriptor and fills ref.
status_t index_entry(const std::string& clean, entry_ref* ref)
{
	std::string canonical;
	status_t status = canonical_entry_path(clean, &canonical);
	if (status != B_OK)
		return status;
	// The root folder has no parent: it is named "." in itself.
	std::string folder = canonical == "/" ? "/" : parent_of(canonical);
	std::string leaf = canonical == "/" ? "." : leaf_of(canonical);
	int fd = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return status_from_last_errno();
	auto descriptor = std::make_shared<const FolderDescriptor>(fd);
	struct stat st;
	if (fstat(fd, &st) != 0)
		return status_from_last_errno();
	// A file system that keeps no birth times leaves the birth unknown.
	struct statx stx;
	Birth birth;
	if (statx(fd, "", AT_EMPTY_PATH, STATX_BTIME, &stx) == 0)
		birth = birth_of(stx);
	status = set_ref(st.st_dev, st.st_ino, leaf.c_str(), ref);
	if (status != B_OK)
		return status;
	hold({st.st_dev, st.st_ino}, folder, descriptor, birth);
	return B_OK;
}

} // namespace

void RefIndex::remember(dev_t device, ino_t directory, const std::string& host_folder)
{
	Index& shared = index();
	std::lock_guard<std::mutex> guard(shared.mutex);
	shared.version.fetch_add(1, std::memory_order_release);
	Folder& folder = shared.folders[{device, directory}];
	folder.path = host_folder;
	// A folder without a descriptor may be another one that took the
	// inode: its birth is not known.
	if (folder.descriptor == nullptr)
		folder.birth = Birth();
}

status_t RefIndex::folder(dev_t device, ino_t directory, std::string* host_folder)
{
	std::string path;
	std::shared_ptr<const FolderDescriptor> descriptor;
	Birth birth;
	if (!look_up({device, directory}, &descriptor, &path, &birth))
		return B_ENTRY_NOT_FOUND;
	// The folder may have moved, or another may sit at its old path.
	if (is_folder_at(path, device, directory, birth)) {
		*host_folder = path;
		return B_OK;
	}
	std::string now;
	if (descriptor == nullptr || !current_path(descriptor->fd(), &now) ||
	    !is_folder_at(now, device, directory, birth))
		return B_ENTRY_NOT_FOUND;
	remember(device, directory, now);
	*host_folder = now;
	return B_OK;
}

std::shared_ptr<const FolderDescriptor> RefIndex::held_entry(const entry_ref& ref,
                                                             std::string* host_path)
{
	const size_t length = component_length(ref.name);
	if (length == 0)
		return nullptr;
	Index& shared = index();
	const Key key{ref.device, ref.directory};
	if (const LastHeld* const last = current_copy(shared, key)) {
		std::shared_ptr<const FolderDescriptor> descriptor = last->descriptor.lock();
		if (descriptor != nullptr) {
			if (host_path != nullptr)
				set_entry_path(last->path, ref.name, length, host_path);
			return descriptor;
		}
	}
	LastHeld* const copy = own_last_held();
	std::lock_guard<std::mutex> guard(shared.mutex);
	auto it = shared.folders.find(key);
	if (it == shared.folders.end() || it->second.descriptor == nullptr)
		return nullptr;
	if (copy != nullptr) {
		copy->version = shared.version.load(std::memory_order_relaxed);
		copy->key = key;
		copy->path = it->second.path;
		copy->descriptor = it->second.descriptor;
	}
	if (host_path != nullptr)
		set_entry_path(it->second.path, ref.name, length, host_path);
	return it->second.descriptor;
}

bool RefIndex::holds_entry(const entry_ref& ref, std::string* host_path)
{
	const size_t length = component_length(ref.name);
	if (length == 0)
		return false;
	// The thread's copy is current only while the index holds the
	// descriptor it was copied with.
	if (const LastHeld* const last = current_copy(index(), {ref.device, ref.directory})) {
		set_entry_path(last->path, ref.name, length, host_path);
		return true;
	}
	return held_entry(ref, host_path) != nullptr;
}

status_t path_for_ref(const entry_ref& ref, std::string* host_path)
{
	if (!one_component(ref.name))
		return B_BAD_VALUE;
	std::string folder;
	status_t status = RefIndex::folder(ref.device, ref.directory, &folder);
	if (status != B_OK)
		return status;
	*host_path = entry_path(folder, ref.name);
	return B_OK;
}

status_t ref_for_host_path(const std::string& host_path, entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	std::string clean = clean_path(host_path);
	if (clean.empty() || clean[0] != '/')
		return B_BAD_VALUE;
	std::string leaf = leaf_of(clean);
	if (clean != "/" && leaf != "." && leaf != "..") {
		if (leaf.size() >= B_FILE_NAME_LENGTH)
			return B_NAME_TOO_LONG;
		// The folder the path leads to now; when its descriptor is held,
		// (device, inode) cannot belong to another folder, so the ref is
		// made without resolving the path.
		struct stat st;
		if (stat(parent_of(clean).c_str(), &st) != 0)
			return status_from_last_errno();
		if (!S_ISDIR(st.st_mode))
			return B_NOT_A_DIRECTORY;
		if (is_held({st.st_dev, st.st_ino}))
			return set_ref(st.st_dev, st.st_ino, leaf.c_str(), ref);
	}
	return index_entry(clean, ref);
}

status_t stat_for_ref(const entry_ref& ref, struct stat* st)
{
	if (!one_component(ref.name))
		return B_BAD_VALUE;
	std::shared_ptr<const FolderDescriptor> descriptor = RefIndex::held_entry(ref, nullptr);
	if (descriptor != nullptr)
		return fstatat(descriptor->fd(), ref.name, st, AT_SYMLINK_NOFOLLOW) == 0
		           ? B_OK
		           : status_from_last_errno();
	std::string host;
	status_t status = path_for_ref(ref, &host);
	if (status != B_OK)
		return status;
	return lstat(host.c_str(), st) == 0 ? B_OK : status_from_last_errno();
}

} // namespace wellkit
