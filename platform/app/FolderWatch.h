// wellkit::FolderWatch: tells cheaply whether anything may have changed in
// one folder since it was last asked: an entry made, removed, renamed,
// written or given new attributes there, or the folder or one of the
// folders on its path moved or removed. One read of an inotify descriptor
// answers when nothing happened.
//
// The answer errs only towards "changed": where inotify cannot serve (no
// descriptor or watch to be had, a network file system whose other
// clients it would not hear from, a watch gone or an overflowed queue, a
// process forked from the one that made the watch) every call answers
// true, and the caller then looks for itself.
//
// Closing an inotify descriptor that holds watches waits in the kernel for
// the watches to be freed (an SRCU grace period, 10 to 25 ms), and a
// process's exit waits for the descriptors it closes; so the watch's last
// reference is left to a short-lived process of its own (see
// close_without_waiting in FolderWatch.cpp), and neither the destructor nor
// the exit waits.
//
// Threads: not thread-safe; one thread at a time asks.
#ifndef WELLKIT_FOLDER_WATCH_H
#define WELLKIT_FOLDER_WATCH_H

#include <string>

namespace wellkit {

class FolderWatch {
public:
	// folder: an absolute host path of a folder that exists.
	explicit FolderWatch(const std::string& folder);
	~FolderWatch();

	FolderWatch(const FolderWatch&) = delete;
	FolderWatch& operator=(const FolderWatch&) = delete;

	// True at the first call, and whenever something may have changed
	// since the call before.
	bool changed();

	// Whether the watch is in place (for tests: false means every call
	// answers true).
	bool active() const;

private:
	// Gives the descriptor up: the watch answers true from then on.
	void retire();

	int fd_ = -1;
	// Whether a watch was added to fd_: then its release would wait.
	bool watching_ = false;
	// The process generation (see FolderWatch.cpp) the watch was made in.
	unsigned long generation_ = 0;
	bool asked_ = false;
};

} // namespace wellkit

#endif
