// tmpfs mounts for the fault tests.
#include "Mount.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace wellkit::test {

TmpfsMount::TmpfsMount(const std::string& point, const std::string& options)
    : point_(point), options_("mode=0700," + options)
{
	if (mkdir(point.c_str(), 0700) != 0 && errno != EEXIST) {
		why_ = "cannot make " + point + ": " + std::strerror(errno);
		return;
	}
	if (mount("wellkit-test", point.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options_.c_str()) !=
	    0) {
		refused_ = errno == EPERM || errno == EACCES;
		why_ = "cannot mount a tmpfs (" + options_ + "): " + std::strerror(errno);
		return;
	}
	mounted_ = true;
}

TmpfsMount::~TmpfsMount()
{
	if (mounted_)
		(void)umount2(point_.c_str(), MNT_DETACH);
}

bool TmpfsMount::make_read_only()
{
	if (mount(nullptr, point_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
	          options_.c_str()) != 0) {
		why_ = std::string("cannot remount read-only: ") + std::strerror(errno);
		return false;
	}
	return true;
}

bool TmpfsMount::fill_leaving(size_t keep)
{
	const std::string filler = point_ + "/filler";
	int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	std::vector<char> block(4096, 'f');
	off_t size = 0;
	for (;;) {
		ssize_t n = write(fd, block.data(), block.size());
		if (n <= 0)
			break;
		size += n;
	}
	bool ok = errno == ENOSPC && size >= off_t(keep) && ftruncate(fd, size - off_t(keep)) == 0;
	close(fd);
	return ok;
}

bool tmpfs_attribute_fits(const std::string& scratch, const std::string& options, size_t bytes)
{
	TmpfsMount mount(scratch, options);
	if (!mount.ok())
		return false;
	const std::string file = scratch + "/probe";
	int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	close(fd);
	std::string value(bytes, 'p');
	return setxattr(file.c_str(), "user.probe", value.data(), value.size(), 0) == 0;
}

} // namespace wellkit::test
