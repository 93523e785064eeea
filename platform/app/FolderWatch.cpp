// An inotify watch on a folder for every change of its entries, and on
// each folder above it for being moved or removed. Events are queued by the
// kernel within the call that makes the change, so a change another
// process made before releasing a lock that this process then takes is
// already readable here.
#include "FolderWatch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace wellkit {

namespace {

// A forked child shares its parent's inotify descriptor, and a read in
// one would take the events the other needs: a child's watches stand down.
std::atomic<unsigned long> process_generation{0};
std::once_flag fork_handler_once;

void note_fork_in_child()
{
	process_generation.fetch_add(1, std::memory_order_relaxed);
}

// GFS2's magic number, which <linux/magic.h> does not list.
constexpr unsigned long kGfs2SuperMagic = 0x01161970;

// File systems shared with other machines: inotify hears only this
// machine's changes.
bool is_network_file_system(const std::string& folder)
{
	struct statfs fs;
	if (statfs(folder.c_str(), &fs) != 0)
		return true;
	switch (static_cast<unsigned long>(fs.f_type)) {
		case NFS_SUPER_MAGIC:
		case SMB_SUPER_MAGIC:
		case CIFS_SUPER_MAGIC:
		case SMB2_SUPER_MAGIC:
		case FUSE_SUPER_MAGIC:
		case CEPH_SUPER_MAGIC:
		case V9FS_MAGIC:
		case AFS_SUPER_MAGIC:
		case CODA_SUPER_MAGIC:
		case kGfs2SuperMagic:
		case OCFS2_SUPER_MAGIC: return true;
		default: return false;
	}
}

constexpr uint32_t kEntryEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE;
constexpr uint32_t kSelfEvents = IN_MOVE_SELF | IN_DELETE_SELF;
// Events after which the watch no longer sees what happens at the path.
constexpr uint32_t kWatchLost = kSelfEvents | IN_IGNORED | IN_Q_OVERFLOW | IN_UNMOUNT;

// In a forked child: closes every descriptor but the three in keep. false
// when the system cannot close a range at once.
bool close_all_but(int (&keep)[3])
{
	std::sort(std::begin(keep), std::end(keep));
	unsigned from = 0;
	for (int fd : keep) {
		if (unsigned(fd) > from && close_range(from, unsigned(fd) - 1, 0) != 0)
			return false;
		from = unsigned(fd) + 1;
	}
	return close_range(from, ~0U, 0) == 0;
}

// Closes fd, an inotify descriptor with watches, without waiting for the
// kernel to free them: the last reference goes to a grandchild that holds
// nothing else but a pipe, and waits on that pipe until this process and
// the child between have closed their references, so that its exit, which
// nobody waits for, is the last close. The child is reaped here at once;
// the grandchild, an orphan then, by init. This process may have other
// threads, so the children make only async-signal-safe calls, with every
// signal blocked. Where a child or a pipe cannot be made, or the child
// cannot close what it must not hold, the close here is the last and waits.
void close_without_waiting(int fd)
{
	int barrier[2];
	if (pipe2(barrier, O_CLOEXEC) != 0) {
		close(fd);
		return;
	}
	sigset_t all;
	sigset_t before;
	sigfillset(&all);
	const bool masked = pthread_sigmask(SIG_SETMASK, &all, &before) == 0;
	const pid_t child = fork();
	if (child == 0) {
		int keep[3] = {fd, barrier[0], barrier[1]};
		if (close_all_but(keep) && _Fork() == 0) {
			close(barrier[1]);
			char byte;
			while (read(barrier[0], &byte, 1) < 0 && errno == EINTR) {
			}
			_exit(0);
		}
		close(fd);
		_exit(0);
	}
	if (masked)
		(void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
	close(fd);
	close(barrier[1]);
	close(barrier[0]);
	if (child > 0) {
		while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
		}
	}
}

} // namespace

FolderWatch::FolderWatch(const std::string& folder)
{
	std::call_once(fork_handler_once, [] { pthread_atfork(nullptr, nullptr, note_fork_in_child); });
	generation_ = process_generation.load(std::memory_order_relaxed);
	if (folder.empty() || folder[0] != '/' || is_network_file_system(folder))
		return;
	fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (fd_ < 0)
		return;
	if (inotify_add_watch(fd_, folder.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR) < 0) {
		retire();
		return;
	}
	watching_ = true;
	// Every folder above, up to the root's child.
	for (size_t slash = folder.rfind('/'); slash != std::string::npos && slash > 0;
	     slash = folder.rfind('/', slash - 1)) {
		if (inotify_add_watch(fd_, folder.substr(0, slash).c_str(), kSelfEvents | IN_ONLYDIR) < 0) {
			retire();
			return;
		}
	}
}

FolderWatch::~FolderWatch()
{
	retire();
}

void FolderWatch::retire()
{
	if (fd_ >= 0 && watching_)
		close_without_waiting(fd_);
	else if (fd_ >= 0)
		close(fd_);
	fd_ = -1;
	watching_ = false;
}

bool FolderWatch::active() const
{
	return fd_ >= 0 && generation_ == process_generation.load(std::memory_order_relaxed);
}

bool FolderWatch::changed()
{
	if (!active())
		return true;
	bool any = !asked_;
	asked_ = true;
	alignas(inotify_event) char buffer[4096];
	for (;;) {
		ssize_t got = read(fd_, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0 && errno == EAGAIN)
			break;
		if (got <= 0) {
			retire();
			return true;
		}
		any = true;
		for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
			const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
			if ((event->mask & kWatchLost) != 0) {
				retire();
				return true;
			}
			at += ssize_t(sizeof(inotify_event) + event->len);
		}
	}
	return any;
}

} // namespace wellkit
