// An inotify watch on a folder for every change of its entries, and on
// each folder above it for being moved or removed. Events are queued by the
// kernel within the call that makes the change, so a change another
// process made before releasing a lock that this process then takes is
// already readable here.
#include "FolderWatch.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <linux/magic.h>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/vfs.h>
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
	if (fd_ >= 0)
		close(fd_);
	fd_ = -1;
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
