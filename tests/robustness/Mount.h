// A small tmpfs mounted for one test, for real full and read-only file
// systems. Needs the right to mount (root in CI); without it ok() is false
// and why() says so, and the test skips.
#ifndef WELLKIT_TEST_MOUNT_H
#define WELLKIT_TEST_MOUNT_H

#include <string>

namespace wellkit::test {

class TmpfsMount {
public:
	// Makes the folder `point` (when missing) and mounts a tmpfs with
	// `options` (such as "size=64k") on it, private to the user.
	TmpfsMount(const std::string& point, const std::string& options);
	~TmpfsMount();
	TmpfsMount(const TmpfsMount&) = delete;
	TmpfsMount& operator=(const TmpfsMount&) = delete;

	bool ok() const { return mounted_; }
	// True when mounting failed only for want of the right to mount.
	bool refused() const { return refused_; }
	const std::string& why() const { return why_; }

	// Makes the mount read-only; false with why() set on failure.
	[[nodiscard]] bool make_read_only();
	// Fills the file system with one file and then gives back `keep`
	// bytes of it, so that about that much room is left.
	[[nodiscard]] bool fill_leaving(size_t keep);

private:
	std::string point_;
	std::string options_;
	bool mounted_ = false;
	bool refused_ = false;
	std::string why_;
};

// True when a user attribute of `bytes` can be set on a file of a tmpfs
// mounted with `options`: false means the kernel keeps no or unlimited
// attribute room there (checked on a scratch mount of its own).
bool tmpfs_attribute_fits(const std::string& scratch, const std::string& options, size_t bytes);

} // namespace wellkit::test

#endif
