// wellkit::FolderNames: the names of a folder's entries as one listing read
// them, so that many entries of one folder are confirmed with a few reads
// of the folder instead of a stat each. A listing is a snapshot: a name in
// it was an entry when it was read; a name missing from it proves nothing
// (the folder may have changed since, or the listing stopped at its limit),
// and the caller then looks for that entry itself. Internal.
//
// Threads: not thread-safe; one thread at a time uses an object.
#ifndef WELLKIT_FOLDER_NAMES_H
#define WELLKIT_FOLDER_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wellkit {

class FolderNames {
public:
	// Replaces the listing by the names of the folder open as folder_fd (a
	// path-only descriptor will do), reading at most limit of them. false
	// when the folder cannot be read or memory runs out; the listing is
	// then empty.
	bool read(int folder_fd, size_t limit);

	// Whether the listing holds name (a single component, compared byte
	// for byte).
	bool contains(const char* name) const;

	size_t size() const { return count_; }

private:
	void clear();
	void build_table();

	// The names, each with its terminating NUL.
	std::string names_;
	// Open addressing over names_: each slot is an offset into names_ plus
	// one, or 0 when empty. Its size is a power of two, at least twice the
	// number of names.
	std::vector<uint32_t> slots_;
	size_t count_ = 0;
};

} // namespace wellkit

#endif
