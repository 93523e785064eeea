// A fresh folder for one test, under /tmp or another folder, removed with
// everything in it when the object goes.
#ifndef WELLKIT_TEST_TEMP_DIR_H
#define WELLKIT_TEST_TEMP_DIR_H

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wellkit::test {

// The usual tmpfs, for TempDir.
inline constexpr char kShmFolder[] = "/dev/shm";

class TempDir {
public:
	// Makes UNDER/wellkit-test-XXXXXX (mode 0700). On failure path() is
	// empty and ok() is false; the test should stop there. kShmFolder is
	// a tmpfs, which holds what the file system of /tmp may not: user
	// attributes of up to 64 KiB and name lists past 4 KiB.
	explicit TempDir(const std::string& under = "/tmp");
	~TempDir();
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	bool ok() const { return !path_.empty(); }
	const std::string& path() const { return path_; }
	// path() + "/" + relative.
	std::string file(const std::string& relative) const;

private:
	std::string path_;
};

// Removes a file, link or folder tree; entries whose permissions were
// narrowed are widened first so that the removal goes through. Returns
// false when something stayed behind.
bool remove_tree(const std::string& path);

// Gives a file, link or folder tree to the user and group `uid` (links
// themselves, not what they lead to). False when an entry could not be
// changed.
[[nodiscard]] bool chown_tree(const std::string& path, uid_t uid);

// Writes contents to path (created 0644 or truncated). Returns false on
// any failure.
[[nodiscard]] bool write_file(const std::string& path, const std::string& contents);

// Makes a Unix-domain socket at path: an entry on which no node can be
// opened. False when the path is too long for a socket or the bind fails.
[[nodiscard]] bool make_socket(const std::string& path);

// The whole file, or an empty string when it cannot be read.
std::string read_file(const std::string& path);

// Each entry of folder by name, with what it holds and its inode: a
// file's bytes (one over 64 bytes by its size and hash), a link's target.
// A replaced entry so never passes for the one before. Empty when the
// folder cannot be read.
std::map<std::string, std::string> folder_entries(const std::string& folder);

// The names of folder_entries(folder), in order.
std::vector<std::string> folder_names(const std::string& folder);

} // namespace wellkit::test

#endif
