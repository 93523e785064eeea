// wellkit::UniqueFd: a file descriptor with one owner, closed once when
// the owner lets it go, on every path.
//
// Closing on the way out of a failure must not hide that failure, so the
// close it makes keeps errno as it was; its own error is lost. A caller
// that wants close's verdict (after writing, say) takes the descriptor
// with release() and closes it itself.
//
// Threads: one UniqueFd is one owner's; different ones may be used from
// different threads.
#ifndef WELLKIT_UNIQUE_FD_H
#define WELLKIT_UNIQUE_FD_H

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace wellkit {

class UniqueFd {
public:
	UniqueFd() = default;
	// Owns fd from now on; -1 (or any negative value) owns nothing.
	explicit UniqueFd(int fd) : fd_(fd) {}
	~UniqueFd() { reset(); }

	UniqueFd(const UniqueFd&) = delete;
	UniqueFd& operator=(const UniqueFd&) = delete;
	UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
	UniqueFd& operator=(UniqueFd&& other) noexcept
	{
		if (this != &other)
			reset(other.release());
		return *this;
	}

	// The descriptor, still owned here; -1 when none.
	int get() const { return fd_; }
	bool is_open() const { return fd_ >= 0; }

	// Closes the descriptor owned (errno kept) and owns fd instead.
	void reset(int fd = -1)
	{
		if (fd_ >= 0 && fd_ != fd) {
			const int error = errno;
			(void)::close(fd_);
			errno = error;
		}
		fd_ = fd;
	}

	// Hands the descriptor over without closing it; -1 is left here.
	[[nodiscard]] int release() { return std::exchange(fd_, -1); }

private:
	int fd_ = -1;
};

} // namespace wellkit

#endif
