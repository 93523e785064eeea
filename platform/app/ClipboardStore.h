// wellkit::ClipboardStore: the files behind one named clipboard, in the
// user's private folder "/boot/home/config/settings/wellkit/clipboard" on
// the boot volume. The store file holds the committed message in its
// flattened form; a lock file beside it carries the cross-process lock
// (flock, released by the kernel when a process dies).
//
// Threads: not thread-safe. BClipboard calls it only from the thread that
// holds its in-process lock.
#ifndef WELLKIT_CLIPBOARD_STORE_H
#define WELLKIT_CLIPBOARD_STORE_H

#include <SupportDefs.h>
#include <UniqueFd.h>

#include <chrono>
#include <memory>
#include <string>
#include <sys/stat.h>

class BMessage;

namespace wellkit {

class FolderWatch;

// How long a lock waits for another process quietly, and at most: after
// the first a line on standard error names the holder; after the second
// the lock is given up (B_TIMED_OUT).
inline constexpr std::chrono::seconds kLockQuietWait{1};
inline constexpr std::chrono::seconds kLockLongestWait{5};

class ClipboardStore {
public:
	// name must already be a valid file name (BClipboard checks it).
	explicit ClipboardStore(std::string name);
	~ClipboardStore();

	ClipboardStore(const ClipboardStore&) = delete;
	ClipboardStore& operator=(const ClipboardStore&) = delete;

	// Takes the lock for one holder and brings *message up to date with
	// the store. Makes the folder (0700) and the lock file (0600) when
	// missing; fails with the file system's status when either cannot be
	// made or opened.
	//
	// When the folder's watch has heard nothing since this object last
	// looked and what it loaded is still known, the store is the one it
	// holds (a commit replaces the store in one rename, which the watch
	// hears), so *message is left alone and the cross-process lock is not
	// taken: a holder that only reads then costs one read of the watch and
	// keeps no other process waiting. The lock is taken at the first
	// commit instead (see commit).
	//
	// Otherwise the cross-process lock is taken, waiting while another
	// process holds it (said on standard error after kLockQuietWait, given
	// up with B_TIMED_OUT after kLockLongestWait), and the store is looked
	// at: when it is the file
	// last loaded or committed here, *message is left alone; else it is
	// replaced by the store's contents (empty when there is no store yet,
	// or when it is damaged: then a line on standard error says so, once
	// per process). *reloaded tells whether *message was replaced.
	[[nodiscard]] status_t lock(BMessage* message, bool* reloaded);
	// Ends the holder's lock, releasing the cross-process lock when it was
	// taken; nothing when no lock is held.
	void unlock();

	// Under the lock: publishes message atomically and durably (a temporary
	// file in the same folder, synced, renamed over the store, folder
	// synced). On failure the store is unchanged and the status says why.
	//
	// First it makes sure the cross-process lock is held, taking it when
	// lock did not (bounded as in lock: B_TIMED_OUT). builds_on_loaded says whether message was
	// made from the contents the holder was given (false after a Clear): then, when another process
	// committed between lock and this first commit, the commit fails with B_BUSY rather than
	// overwrite that commit unseen.
	//
	// It also makes sure the lock held is on the lock file at its path:
	// when that file was removed or its folder moved away since the lock
	// was taken, the file now at the path is locked instead, and when the
	// store changed meanwhile the commit fails with B_BUSY.
	[[nodiscard]] status_t commit(const BMessage& message, bool builds_on_loaded);

	// The message a store file's contents hold, as lock loads it: B_OK, or
	// B_BAD_VALUE for damaged contents, *message then empty with what 0.
	[[nodiscard]] static status_t decode(const char* data, size_t size, BMessage* message);

	// The store file's host path; empty before the first lock.
	const std::string& path() const { return store_path_; }

private:
	[[nodiscard]] status_t prepare_folder();
	// B_OK when the settings folders above the store, its folder and the
	// store (when there is one) belong to this user or root and others may
	// not write them; B_NOT_ALLOWED, said on standard error, otherwise.
	[[nodiscard]] status_t check_folders() const;
	[[nodiscard]] status_t open_lock_file();
	// Whether the lock file at its path is the one open here.
	bool lock_file_in_place() const;
	// Whether the store at its path is the one last loaded or committed.
	bool store_as_loaded() const;
	[[nodiscard]] status_t take_file_lock();
	// Closes the lock file after a failure, returning status.
	[[nodiscard]] status_t drop_lock_file(status_t status);
	[[nodiscard]] status_t hold_file_lock(bool builds_on_loaded);
	[[nodiscard]] status_t hold_lock_in_place();
	// Replaces *message by the store when it is not the file last loaded.
	void load(BMessage* message, bool* reloaded);
	void forget_loaded();

	std::string name_;
	std::string folder_path_;
	std::string store_path_;
	std::string temp_path_;
	std::string lock_path_;
	// The lock file open here, and its identity when it was opened.
	UniqueFd lock_fd_;
	// Whether lock_fd_ is the descriptor open for writing (see
	// open_lock_file), and that descriptor once a wait's description took
	// its place: kept open until this object goes.
	bool lock_fd_writable_ = false;
	UniqueFd writable_lock_fd_;
	dev_t lock_device_ = 0;
	ino_t lock_inode_ = 0;
	// locked_: a holder's lock is on; file_locked_: the cross-process lock
	// is held for it (see lock).
	bool locked_ = false;
	bool file_locked_ = false;
	// The store file last loaded or committed, held open so that its inode
	// cannot be reused by a later file: same device and inode on the path
	// then means the same contents.
	UniqueFd loaded_fd_;
	struct stat loaded_stat_ {};
	bool loaded_absent_ = false;
	bool loaded_valid_ = false;
	// Made at the first lock after the store was loaded or committed
	// (see lock): while it hears nothing, the store at its path is the one
	// last loaded or committed, and a lock needs neither a stat nor the
	// cross-process lock.
	std::unique_ptr<FolderWatch> watch_;
	// A commit was published here while there was no watch to hear it.
	bool committed_unwatched_ = false;
};

} // namespace wellkit

#endif
