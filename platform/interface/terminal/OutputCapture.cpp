// Collecting a descriptor's output in a temporary file and playing it back.
#include "OutputCapture.h"

#include <SystemCalls.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace wellkit {

namespace {

// An unlinked temporary file in TMPDIR (or /tmp), or -1.
int make_temporary_file()
{
	const char* folder = getenv("TMPDIR");
	if (folder == nullptr || folder[0] == '\0')
		folder = "/tmp";
#ifdef O_TMPFILE
	const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (fd >= 0)
		return fd;
#endif
	std::string name = std::string(folder) + "/wellkit-output-XXXXXX";
	const int named = mkostemp(name.data(), O_CLOEXEC);
	if (named >= 0)
		unlink(name.c_str());
	return named;
}

} // namespace

bool OutputCapture::start()
{
	if (active_.load())
		return true;
	if (file_ < 0)
		file_ = make_temporary_file();
	if (saved_ < 0)
		saved_ = fcntl(fd_, F_DUPFD_CLOEXEC, 3);
	if (file_ < 0 || saved_ < 0)
		return false;
	if (dup2(file_, fd_) < 0)
		return false;
	active_.store(true);
	return true;
}

long long OutputCapture::copy_out(long long offset) const
{
	char buffer[4096];
	for (;;) {
		const ssize_t got = pread(file_, buffer, sizeof buffer, static_cast<off_t>(offset));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0 || write_all(saved_, buffer, static_cast<size_t>(got)) != B_OK)
			return offset;
		offset += got;
	}
}

void OutputCapture::stop()
{
	if (!active_.exchange(false))
		return;
	const int saved_errno = errno;
	// What came before the switch back is written first; what comes while
	// switching lands in the file and is picked up after it.
	const long long before = copy_out(0);
	(void)dup2(saved_, fd_);
	copy_out(before);
	(void)ftruncate(file_, 0);
	(void)lseek(file_, 0, SEEK_SET);
	errno = saved_errno;
}

} // namespace wellkit
