// The store file of a clipboard and the lock file beside it. Commits never
// write the store in place: they write a new file and rename it over the
// old one, so a reader sees the old contents or the new, never a mix, and a
// new inode tells that the contents changed.
#include "ClipboardStore.h"

#include "FolderWatch.h"

#include <BootVolume.h>
#include <ErrnoStatus.h>
#include <Message.h>
#include <MessageFlattening.h>
#include <SystemCalls.h>
#include <UniqueFd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace wellkit {

namespace {

const char* const kFolder = "/boot/home/config/settings/wellkit/clipboard";

// Each damaged store is reported once per process.
std::mutex reported_mutex;
std::set<std::string> reported_stores;

void report_damage(const std::string& path)
{
	{
		std::lock_guard<std::mutex> guard(reported_mutex);
		if (!reported_stores.insert(path).second)
			return;
	}
	fprintf(stderr, "wellkit: clipboard store %s is damaged; starting with an empty clipboard\n",
	        path.c_str());
}

bool same_file(const struct stat& a, const struct stat& b)
{
	return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
	       a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// One wait for the lock file's lock. A thread of its own blocks in flock
// on a description of its own, so that the waiter can stop waiting: when it
// has, the thread drops the lock it gets by closing that description.
struct LockWait {
	std::mutex mutex;
	std::condition_variable finished;
	bool done = false;      // the thread's flock returned
	int error = 0;          // its errno; 0 when it took the lock
	bool abandoned = false; // the waiter gave up: nobody takes the lock over
	UniqueFd fd;
};

// The process that holds the flock lock of the file (device, inode), as the
// kernel lists it in /proc/locks: "process N", or "another process" when it
// is not listed there (or lives in another pid namespace).
std::string lock_holder(dev_t device, ino_t inode)
{
	char where[64];
	std::snprintf(where, sizeof where, "%02x:%02x:%llu", major(device), minor(device),
	              static_cast<unsigned long long>(inode));
	std::ifstream locks("/proc/locks");
	std::string line;
	while (std::getline(locks, line)) {
		// "N: FLOCK  ADVISORY  WRITE PID MAJ:MIN:INODE START END"; waiters
		// are listed with "->" and hold nothing.
		std::istringstream fields(line);
		std::string id, kind, mode, access, pid, file;
		fields >> id >> kind;
		if (kind != "FLOCK")
			continue;
		fields >> mode >> access >> pid >> file;
		if (file == where && pid != "0")
			return "process " + pid;
	}
	return "another process";
}

} // namespace

ClipboardStore::ClipboardStore(std::string name) : name_(std::move(name)) {}

ClipboardStore::~ClipboardStore() = default;

void ClipboardStore::forget_loaded()
{
	loaded_fd_.reset();
	loaded_valid_ = false;
	loaded_absent_ = false;
}

status_t ClipboardStore::prepare_folder()
{
	if (folder_path_.empty()) {
		std::string folder;
		status_t status = BootVolume::to_host(kFolder, &folder);
		if (status != B_OK)
			return status;
		folder_path_ = folder;
		store_path_ = folder_path_ + "/" + name_;
		temp_path_ = folder_path_ + "/." + name_ + ".tmp";
		lock_path_ = folder_path_ + "/." + name_ + ".lock";
	}
	status_t status = BootVolume::ensure_created();
	if (status != B_OK)
		return status;
	// The missing folders from the user's home down are made private;
	// folders that exist are kept.
	std::string host;
	status = BootVolume::to_host(kFolder, &host);
	if (status == B_OK)
		status = make_folder_chain(host, 0700);
	if (status != B_OK)
		return status;

	// A folder that already existed keeps its owner's choice, but never
	// with access for group or others.
	const UniqueFd folder(open(folder_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (!folder.is_open())
		return status_from_last_errno();
	struct stat st;
	if (fstat(folder.get(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == geteuid())
		(void)fchmod(folder.get(), st.st_mode & 0700);
	return check_folders();
}

status_t ClipboardStore::check_folders() const
{
	// Each folder from the settings folder down, and the store: another
	// user's, or one others may write, could hand this user a clipboard
	// that is not theirs, or take theirs.
	const char* const kFolders[][2] = {{"/boot/home/config/settings", "settings folder"},
	                                   {"/boot/home/config/settings/wellkit", "settings folder"},
	                                   {kFolder, "clipboard folder"}};
	for (const auto& folder : kFolders) {
		std::string host;
		status_t status = BootVolume::to_host(folder[0], &host);
		if (status == B_OK)
			status = BootVolume::check_owner(host, folder[1]);
		if (status != B_OK)
			return status;
	}
	return BootVolume::check_owner(store_path_, "clipboard store", false);
}

status_t ClipboardStore::open_lock_file()
{
	status_t status = prepare_folder();
	if (status != B_OK)
		return status;
	// Opened for writing, so that a clipboard on a read-only volume
	// refuses its lock here.
	UniqueFd opened(open(lock_path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
	if (!opened.is_open())
		return status_from_last_errno();
	struct stat held;
	if (fstat(opened.get(), &held) != 0)
		return status_from_last_errno();
	status = BootVolume::check_owner(lock_path_, held, "clipboard lock");
	if (status != B_OK)
		return status;
	lock_fd_ = std::move(opened);
	lock_fd_writable_ = true;
	lock_device_ = held.st_dev;
	lock_inode_ = held.st_ino;
	return B_OK;
}

status_t ClipboardStore::lock(BMessage* message, bool* reloaded)
{
	*reloaded = false;
	if (locked_)
		return B_OK;
	if (!lock_fd_.is_open()) {
		status_t status = open_lock_file();
		if (status != B_OK)
			return status;
	}
	// The watch is asked before the store is looked at, so that a change
	// made after that look is heard at the next lock.
	bool quiet = false;
	if (watch_ != nullptr) {
		quiet = !watch_->changed();
	} else if (loaded_valid_) {
		// The watch is made at the first lock after the store was loaded
		// or committed: a holder that locks once (a paste onto one file)
		// has no use for it. What it has not heard is then looked at: the
		// store at its path, which a commit made before the watch has
		// replaced. This holder's own commit counts as heard, as a watch
		// made before it would have heard it, so that a holder that
		// commits again holds the cross-process lock from its lock on.
		watch_ = std::make_unique<FolderWatch>(folder_path_);
		(void)watch_->changed();
		quiet = watch_->active() && !committed_unwatched_ && store_as_loaded();
	}
	if (quiet && loaded_valid_) {
		locked_ = true;
		return B_OK;
	}
	status_t status = take_file_lock();
	if (status != B_OK)
		return status;
	locked_ = true;
	load(message, reloaded);
	return B_OK;
}

status_t ClipboardStore::take_file_lock()
{
	if (flock(lock_fd_.get(), LOCK_EX | LOCK_NB) == 0) {
		file_locked_ = true;
		return B_OK;
	}
	if (errno != EWOULDBLOCK && errno != EINTR)
		return drop_lock_file(status_from_last_errno());

	// Another process holds the lock. The wait is bounded: a holder that
	// was stopped (or hangs) while holding it would otherwise keep every
	// other process waiting, silently, for ever.
	auto wait = std::make_shared<LockWait>();
	const std::string reopened = "/proc/self/fd/" + std::to_string(lock_fd_.get());
	// Read-only: flock needs no more, and closing a descriptor that was
	// open for writing is an event (IN_CLOSE_WRITE) that every other
	// process's folder watch hears and that sends each of them to the lock
	// file at its next lock. Processes that paste at once would otherwise
	// keep sending one another there, a wait and a thread for every lock.
	wait->fd.reset(open(reopened.c_str(), O_RDONLY | O_CLOEXEC));
	if (!wait->fd.is_open())
		return drop_lock_file(status_from_last_errno());
	try {
		std::thread([wait] {
			int result;
			do {
				result = flock(wait->fd.get(), LOCK_EX);
			} while (result != 0 && errno == EINTR);
			const int error = result == 0 ? 0 : errno;
			std::lock_guard<std::mutex> guard(wait->mutex);
			wait->done = true;
			wait->error = error;
			if (wait->abandoned)
				wait->fd.reset();
			else
				wait->finished.notify_one();
		}).detach();
	} catch (const std::system_error&) {
		// No thread to wait on: no wait at all.
		wait->fd.reset();
		return B_NO_MEMORY;
	}

	const auto started = std::chrono::steady_clock::now();
	std::unique_lock<std::mutex> guard(wait->mutex);
	auto done = [&wait] { return wait->done; };
	if (!wait->finished.wait_for(guard, kLockQuietWait, done)) {
		fprintf(stderr, "wellkit: the clipboard \"%s\" is held by %s; waiting for it\n",
		        name_.c_str(), lock_holder(lock_device_, lock_inode_).c_str());
		if (!wait->finished.wait_until(guard, started + kLockLongestWait, done)) {
			wait->abandoned = true;
			fprintf(stderr,
			        "wellkit: the clipboard \"%s\" was not free within %lld s; not waiting any "
			        "longer\n",
			        name_.c_str(), static_cast<long long>(kLockLongestWait.count()));
			return B_TIMED_OUT;
		}
	}
	if (wait->error != 0) {
		wait->fd.reset();
		return drop_lock_file(status_from_errno(wait->error));
	}
	// The thread's description of the same file now carries the lock. The
	// one it replaces stays open when it was open for writing: closing it
	// would be the event that the wait's read-only descriptor avoids, and
	// processes that paste at once would send one another to the lock file
	// again, each time one of them has waited.
	if (lock_fd_writable_)
		writable_lock_fd_ = std::move(lock_fd_);
	lock_fd_writable_ = false;
	lock_fd_ = std::move(wait->fd);
	file_locked_ = true;
	return B_OK;
}

status_t ClipboardStore::drop_lock_file(status_t status)
{
	lock_fd_.reset();
	return status;
}

status_t ClipboardStore::hold_file_lock(bool builds_on_loaded)
{
	if (file_locked_)
		return B_OK;
	if (!lock_fd_.is_open()) {
		status_t status = open_lock_file();
		if (status != B_OK)
			return status;
	}
	status_t status = take_file_lock();
	if (status != B_OK)
		return status;
	// The lock was not taken because the store was the one loaded; another
	// process may have committed since. Where the message was made from
	// what was loaded, writing it would lose that commit.
	if (!builds_on_loaded)
		return B_OK;
	const bool quiet = watch_ != nullptr && !watch_->changed();
	if (quiet || store_as_loaded())
		return B_OK;
	// The watch has been heard, so the next lock must not trust what was
	// loaded.
	forget_loaded();
	return B_BUSY;
}

bool ClipboardStore::lock_file_in_place() const
{
	struct stat current;
	return stat(lock_path_.c_str(), &current) == 0 && current.st_dev == lock_device_ &&
	       current.st_ino == lock_inode_;
}

bool ClipboardStore::store_as_loaded() const
{
	struct stat st;
	if (stat(store_path_.c_str(), &st) != 0)
		return errno == ENOENT && loaded_valid_ && loaded_absent_;
	return loaded_valid_ && !loaded_absent_ && same_file(st, loaded_stat_);
}

status_t ClipboardStore::hold_lock_in_place()
{
	if (lock_file_in_place())
		return B_OK;
	// The lock held here is on a file that is no longer at its path (it
	// was removed, or its folder moved away), so it locks out nobody: the
	// file at the path is locked instead. What was loaded under the old
	// lock may since have been replaced by another process's commit; then
	// writing would lose that commit, and the caller is told instead.
	for (int attempt = 0; attempt < 2; attempt++) {
		(void)flock(lock_fd_.get(), LOCK_UN);
		lock_fd_.reset();
		file_locked_ = false;
		status_t status = open_lock_file();
		if (status == B_OK)
			status = take_file_lock();
		if (status != B_OK)
			return status;
		if (lock_file_in_place())
			return store_as_loaded() ? B_OK : B_BUSY;
	}
	return B_ERROR;
}

void ClipboardStore::unlock()
{
	if (!locked_)
		return;
	locked_ = false;
	if (file_locked_ && lock_fd_.is_open())
		(void)flock(lock_fd_.get(), LOCK_UN);
	file_locked_ = false;
}

void ClipboardStore::load(BMessage* message, bool* reloaded)
{
	// Another process may have committed since the last lock (a commit
	// renames a new file over the store, so its inode changes), and that is
	// seen at the path.
	struct stat st;
	bool found = stat(store_path_.c_str(), &st) == 0;
	if (!found && errno == ENOENT) {
		if (loaded_valid_ && loaded_absent_)
			return;
		forget_loaded();
		loaded_valid_ = true;
		loaded_absent_ = true;
		message->what = 0;
		message->MakeEmpty();
		*reloaded = true;
		return;
	}
	if (found && loaded_valid_ && !loaded_absent_ && same_file(st, loaded_stat_))
		return;

	forget_loaded();
	*reloaded = true;
	UniqueFd fd(open(store_path_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
	struct stat opened;
	std::string flat;
	bool ok = fd.is_open() && fstat(fd.get(), &opened) == 0 && S_ISREG(opened.st_mode) &&
	          read_all(fd.get(), &flat, BMessage::kMaxFlattenedSize) == B_OK &&
	          decode(flat.data(), flat.size(), message) == B_OK;
	if (!ok) {
		message->what = 0;
		message->MakeEmpty();
		report_damage(store_path_);
	}
	if (fd.is_open() && fstat(fd.get(), &opened) == 0) {
		// Damaged or not, the file is remembered, so that it is read (and
		// reported) once, until a commit replaces it.
		loaded_fd_ = std::move(fd);
		loaded_stat_ = opened;
		loaded_valid_ = true;
	}
}

status_t ClipboardStore::decode(const char* data, size_t size, BMessage* message)
{
	if (size <= size_t(BMessage::kMaxFlattenedSize) && message->Unflatten(data, size) == B_OK)
		return B_OK;
	message->what = 0;
	message->MakeEmpty();
	return B_BAD_VALUE;
}

status_t ClipboardStore::commit(const BMessage& message, bool builds_on_loaded)
{
	if (!locked_)
		return B_NOT_ALLOWED;
	status_t held = hold_file_lock(builds_on_loaded);
	if (held == B_OK)
		held = hold_lock_in_place();
	if (held != B_OK)
		return held;
	// The message is measured once and written into a buffer that is not
	// cleared first: every byte of it is written.
	const size_t size = MessageFlattening::flattened_size(message);
	if (size > UINT32_MAX)
		return B_BAD_VALUE;
	std::unique_ptr<char[]> flat(new (std::nothrow) char[size]);
	if (flat == nullptr)
		return B_NO_MEMORY;
	MessageFlattening::write(message, flat.get());
	// A temporary file left by a writer that died is simply replaced: only
	// the holder of the lock writes it.
	ReplaceOptions options;
	options.mode = 0600;
	options.temporary = temp_path_;
	options.sync_folder = true;
	ReplacedFile replaced;
	const status_t status =
	    replace_file_atomically(store_path_, flat.get(), size, options, &replaced);
	if (!replaced.published)
		return status;

	forget_loaded();
	loaded_fd_ = std::move(replaced.fd);
	loaded_stat_ = replaced.written;
	loaded_valid_ = true;
	committed_unwatched_ = watch_ == nullptr;
	// Published but perhaps not durable (the folder's sync failed): the
	// next load reads the store again instead of trusting what this object
	// wrote.
	if (status != B_OK)
		forget_loaded();
	return status;
}

} // namespace wellkit
