// One add-on loaded into the host: its image is mapped on load and
// unmapped when the object goes, which runs the add-on's own static
// constructors and destructors.
//
// Threads: load and destroy on one thread; the entry it hands out may be
// called from any thread while the object lives.
#ifndef WELLKIT_ADD_ON_IMAGE_H
#define WELLKIT_ADD_ON_IMAGE_H

#include <Entry.h>
#include <Message.h>
#include <SupportDefs.h>

#include <string>

namespace wellkit {

// The Tracker add-on entry every add-on exports under this plain name.
using ProcessRefsFunction = void (*)(entry_ref dir_ref, BMessage* msg, void* reserved);

// Checks that the file at path can be handed to the loader: a regular file
// (a FIFO or a device would block or act when opened), and, when it is an
// ELF object of this machine's class, one whose program headers and the
// segments they describe lie within the file, and whose note of the
// platform's layout (PlatformLayout.h) is this platform's. The loader maps
// segments as the headers say, and a part that lies past the end of the
// file faults when it is touched; an add-on built against other sizes of
// the platform's classes corrupts memory once its constructors run. It
// must also be trusted (AddOnImage::trusted): its owner this user or root
// and no one else able to write it or its folders. true, or false with the
// reason in *reason (for the layout, what to do with the file). Anything
// else (another class, a file that is no ELF object) is left to the
// loader.
[[nodiscard]] bool check_addon_file(const std::string& path, std::string* reason);

class AddOnImage {
public:
	AddOnImage() = default;
	~AddOnImage();
	AddOnImage(const AddOnImage&) = delete;
	AddOnImage& operator=(const AddOnImage&) = delete;

	// Loads the file at host_path with every symbol bound now and kept
	// private to the image. The path is used as a path, never searched
	// for: a name without '/' is taken relative to the current folder.
	// The file is checked first: one that is not a regular file, or an ELF
	// object whose program headers reach past its end, is refused without
	// being opened by the loader (which would block on a FIFO and fault on
	// a truncated file), and so is an add-on built for another layout of
	// the platform, or with no note of it, before any of its code runs.
	// So is a file that another user owns (root excepted) or that its
	// group or others may write, and one in a folder of that kind (the
	// folder named in the path, and the one a link leads to): its code
	// would run as this user. B_OK, or B_ERROR with the
	// reason in error(), which names the file or folder.
	[[nodiscard]] status_t load(const std::string& host_path);

	// Whether the file at host_path passes load()'s check of owners and
	// modes (the file and its folders); false with the reason otherwise.
	[[nodiscard]] static bool trusted(const std::string& host_path, std::string* reason);

	// The image's process_refs, or NULL when it has none (or nothing is
	// loaded).
	ProcessRefsFunction entry() const;

	// The reason for the last failed load.
	const std::string& error() const { return error_; }

	// Unloads the image now; harmless when nothing is loaded.
	void unload();

	// Whether the ELF file at host_path uses the platform's windows: its
	// dynamic symbol table imports a member of BWindow (every window,
	// alerts aside, is one). Read from the file, without loading it;
	// false for a file that is not such an object or whose table cannot be
	// read whole.
	static bool uses_windows(const std::string& host_path);

private:
	void* handle_ = nullptr;
	std::string error_;
};

} // namespace wellkit

#endif
