// Add-on files the host must refuse before the loader sees them, end to
// end through the real host: each run ends by itself with exit status 1
// and one clear message, runs nothing, and changes nothing. So does an
// add-on built for another layout of the platform, whether the host loads
// it or it is started as a program.
#include <gtest/gtest.h>

#include <PlatformLayout.h>
#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

namespace wellkit::test {
namespace {

// Where the last of the segments that an ELF image's program headers
// describe ends in its file; 0 when the image is not one of this machine.
size_t segments_end(const std::string& image)
{
	Elf64_Ehdr header;
	if (image.size() < sizeof header)
		return 0;
	std::memcpy(&header, image.data(), sizeof header);
	size_t end = 0;
	for (unsigned i = 0; i < header.e_phnum; ++i) {
		Elf64_Phdr program;
		const size_t at = header.e_phoff + i * sizeof program;
		if (at + sizeof program > image.size())
			return 0;
		std::memcpy(&program, image.data() + at, sizeof program);
		end = std::max<size_t>(end, program.p_offset + program.p_filesz);
	}
	return end;
}

TEST(AddOnFileTest, OddAddOnFilesAreRefusedWithAMessage)
{
	WELLKIT_SKIP_UNLESS_BUILT("Dupwell");
	const std::string dupwell = addon_path("Dupwell");
	const std::string whole = read_file(dupwell);
	ASSERT_GT(whole.size(), 3000u);

	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	const std::string target = env.file("target");
	ASSERT_TRUE(write_file(target, "T"));
	ASSERT_TRUE(set_xattr(target, "user.note", std::string("kept", 5)));

	struct Case {
		const char* what;
		const char* name;
		const char* reason;
	};
	const Case cases[] = {
	    // The loader would map the segments past the end and fault on them.
	    {"the first 3,000 bytes of Dupwell", "cut3000",
	     "the file is cut short: its program headers reach past its end"},
	    {"Dupwell up to the last byte of its segments", "short",
	     "the file is cut short: its program headers reach past its end"},
	    // The loader would wait for a writer that never comes.
	    {"a FIFO", "fifo", "not a regular file"},
	    {"a link to a FIFO", "fifolink", "not a regular file"},
	    {"a device", "/dev/null", "not a regular file"},
	};
	ASSERT_TRUE(write_file(env.file("cut3000"), whole.substr(0, 3000)));
	const size_t end = segments_end(whole);
	ASSERT_GT(end, 3000u);
	ASSERT_TRUE(write_file(env.file("short"), whole.substr(0, end - 1)));
	ASSERT_EQ(mkfifo(env.file("fifo").c_str(), 0600), 0);
	ASSERT_EQ(symlink("fifo", env.file("fifolink").c_str()), 0);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string addon = c.name[0] == '/' ? c.name : env.file(c.name);
		// The bound only ends a run that hangs, so that the case fails
		// instead of holding the suite up.
		const RunResult r = env.run({host_path(), addon, target}, "", std::chrono::seconds(30));
		EXPECT_TRUE(r.exited(1)) << r.describe();
		EXPECT_EQ(r.out, "");
		EXPECT_EQ(r.err, "wellkit: cannot load " + addon + ": " + c.reason + "\n");
		EXPECT_EQ(get_xattr(target, "user.note"), std::string("kept", 5));
	}
}

// A file that is no ELF object of this machine's class has no note to
// read: it goes to the loader, whose verdict the host passes on.
TEST(AddOnFileTest, FilesOfNoElfClassOfThisMachineGetTheLoadersVerdict)
{
	WELLKIT_SKIP_UNLESS_BUILT("Dupwell");
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	const std::string target = env.file("target");
	ASSERT_TRUE(write_file(target, "T"));
	std::string elf32 = read_file(addon_path("Dupwell"));
	ASSERT_GT(elf32.size(), size_t(EI_CLASS));
	elf32[EI_CLASS] = ELFCLASS32;
	struct Case {
		const char* name;
		std::string contents;
		const char* verdict;
	};
	const Case cases[] = {
	    {"text", "not an add-on\n", "file too short"},
	    {"elf32", elf32, "wrong ELF class: ELFCLASS32"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string addon = env.file(c.name);
		ASSERT_TRUE(write_file(addon, c.contents));
		const RunResult r = env.run({host_path(), addon, target});
		EXPECT_TRUE(r.exited(1)) << r.describe();
		EXPECT_EQ(r.err, "wellkit: cannot load " + addon + ": " + addon + ": " + c.verdict + "\n");
	}
}

// The image with one byte of its note of the platform's layout changed at
// `at` bytes into the note (12: the first byte of its name); "" when it
// holds no such note.
std::string with_note_byte_changed(std::string image, size_t at)
{
	const std::string start(reinterpret_cast<const char*>(&kPlatformLayoutNote),
	                        offsetof(PlatformLayoutNote, fingerprint));
	const size_t note = image.find(start);
	if (note == std::string::npos)
		return "";
	image[note + at] ^= 0x01;
	return image;
}

TEST(AddOnFileTest, AddOnsOfAnotherLayoutAreRefusedBeforeAnyOfThemRuns)
{
	const std::string marked = read_file(MARKED_ADDON_PATH);
	ASSERT_FALSE(marked.empty());
	const std::string other_layout =
	    with_note_byte_changed(marked, offsetof(PlatformLayoutNote, fingerprint));
	const std::string other_note =
	    with_note_byte_changed(marked, offsetof(PlatformLayoutNote, name));
	ASSERT_FALSE(other_layout.empty());

	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	const std::string target = env.file("target");
	ASSERT_TRUE(write_file(target, "T"));
	ASSERT_TRUE(set_xattr(target, "user.note", std::string("kept", 5)));
	const std::string marker = env.file("marker");
	env.set("WELLKIT_TEST_MARKER", marker);
	ASSERT_TRUE(make_dirs(env.tracker_addons()));

	const std::string none = "it was built for another version of wellkit, or for none (it "
	                         "carries no record of the platform's layout it was built with)";
	const std::string other = "it was built for another version of wellkit (the platform's "
	                          "classes it was built with are laid out otherwise)";
	struct Case {
		const char* what;
		const char* name;
		std::string image;
		std::string why; // empty: it runs
	};
	const Case cases[] = {
	    {"the add-on as built", "current", marked, ""},
	    {"its note of another fingerprint", "other", other_layout, other},
	    {"its note under another name", "renamed", other_note, none},
	    {"the add-on built without the note", "unnoted", read_file(UNNOTED_ADDON_PATH), none},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string addon = env.file(c.name);
		ASSERT_TRUE(write_file(addon, c.image));
		ASSERT_EQ(chmod(addon.c_str(), 0700), 0);
		const std::string installed = env.tracker_addons() + "/" + c.name;
		ASSERT_TRUE(write_file(installed, c.image));
		struct Run {
			std::vector<std::string> argv;
			std::string start; // the start of its line of refusal
			std::string file;  // the file the refusal names
		};
		const Run runs[] = {
		    {{host_path(), addon, target}, "wellkit: cannot load " + addon + ": ", addon},
		    {{host_path(), c.name, target},
		     "wellkit: cannot load " + std::string(c.name) + ": ",
		     installed},
		    {{addon}, "wellkit: cannot start " + addon + ": ", addon},
		};
		for (const Run& run : runs) {
			SCOPED_TRACE(run.start);
			unlink(marker.c_str());
			const RunResult r = env.run(run.argv);
			if (c.why.empty()) {
				EXPECT_TRUE(r.exited(0)) << r.describe();
				EXPECT_EQ(access(marker.c_str(), F_OK), 0) << "its constructors did not run";
			} else {
				EXPECT_TRUE(r.exited(1)) << r.describe();
				EXPECT_EQ(r.out, "");
				EXPECT_EQ(r.err, run.start + c.why + ": remove " + run.file +
				                     ", or install it again from this version's add-ons\n");
				EXPECT_NE(access(marker.c_str(), F_OK), 0) << "its constructors ran";
			}
			EXPECT_EQ(get_xattr(target, "user.note"), std::string("kept", 5));
		}
	}
}

} // namespace
} // namespace wellkit::test
