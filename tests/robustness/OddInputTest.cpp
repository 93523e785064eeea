// Odd files and names through Copy, Paste and Cut: names with a line end,
// '%' or '/', an empty value and the largest the file system takes, a
// thousand attributes, a folder, a FIFO, a file without rights, a symbolic
// link and a file that vanished. Every run ends by itself with status 0 and
// no sanitizer report; Copy changes nothing; every pair of the record lands
// whole on a plain target; after Cut every attribute is still on the file or
// in the record; and nothing is written anywhere but into attributes, the
// boot volume and the files the test made. And what the platform creates is
// private to the user whatever the umask, and no name or value from the
// clipboard picks a place to write.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BuiltPaths.h"
#include "Dumps.h"
#include "Fixture.h"
#include "IsolatedEnv.h"
#include "Mount.h"
#include "Needs.h"
#include "OpenWatch.h"
#include "PasteTrace.h"
#include "RunProcess.h"
#include "SelectionTrace.h"
#include "Store.h"
#include "TempDir.h"
#include "Xattr.h"

using namespace std::string_literals;

namespace wellkit::test {
namespace {

// Every path below root, relative to it.
void walk(const std::string& root, const std::string& relative, std::set<std::string>* found)
{
	DIR* dir = opendir((root + relative).c_str());
	if (dir == nullptr)
		return;
	while (dirent* entry = readdir(dir)) {
		const std::string name = entry->d_name;
		if (name == "." || name == "..")
			continue;
		const std::string path = relative + "/" + name;
		found->insert(path);
		struct stat st;
		if (lstat((root + path).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
			walk(root, path, found);
	}
	closedir(dir);
}

// Whether a path relative to an isolated run's root is the undo journal
// (XDG_STATE_HOME/wellkit/undo), a folder above it, or one of its
// operation files: the one place beside the boot volume the add-ons' runs
// write.
bool in_undo_journal(const std::string& path)
{
	const std::string folder = "/state/wellkit/undo";
	if (path == "/state" || path == "/state/wellkit" || path == folder)
		return true;
	if (path.compare(0, folder.size() + 1, folder + "/") != 0)
		return false;
	const std::string name = path.substr(folder.size() + 1);
	return name.compare(0, 3, "op-") == 0 && name.find('/') == std::string::npos &&
	       name.size() > 8 && name.compare(name.size() - 8, 8, ".journal") == 0;
}

// The longest value of one attribute the folder's file system takes.
size_t largest_value(const std::string& folder)
{
	const std::string probe = folder + "/.largest";
	if (!write_file(probe, ""))
		return 0;
	size_t low = 0;
	size_t high = 1 << 20;
	while (low + 1 < high) {
		size_t middle = (low + high) / 2;
		if (set_xattr(probe, "probe", std::string(middle, 'p')))
			low = middle;
		else
			high = middle;
	}
	unlink(probe.c_str());
	return low;
}

struct OddCase {
	const char* title;
	// Makes the subject at path; false when this file system cannot hold
	// it (the case is then skipped, saying so).
	std::function<bool(const std::string& path, const std::string& folder)> make;
};

bool plain_file_with(const std::string& path, const Attributes& attributes)
{
	return write_file(path, "data") && set_attributes(path, attributes);
}

const OddCase kCases[] = {
    {"names with a line end, '%' and '/', values with '/'",
     [](const std::string& path, const std::string&) {
	     return plain_file_with(path, {{"line\nbreak", "one\ntwo\0"s},
	                                   {"50% %s%n", "%n%n%s\0"s},
	                                   {"../../escaped", "../../../x\0"s},
	                                   {"/abs/name", "/etc/passwd\0"s}});
     }},
    {"an empty value and the largest the file system takes",
     [](const std::string& path, const std::string& folder) {
	     const size_t largest = largest_value(folder);
	     return largest > 1 &&
	            plain_file_with(path,
	                            {{"Empty", ""}, {"Largest", std::string(largest - 1, 'L') + '\0'}});
     }},
    {"a thousand attributes",
     [](const std::string& path, const std::string&) {
	     Attributes many;
	     for (int i = 0; i < 1000; i++)
		     many["n" + std::to_string(1000 + i)] = "v" + std::to_string(i) + '\0';
	     return plain_file_with(path, many);
     }},
    {"a folder with attributes",
     [](const std::string& path, const std::string&) {
	     return mkdir(path.c_str(), 0700) == 0 && set_attributes(path, {{"Comment", "dir\0"s}});
     }},
    {"a FIFO",
     [](const std::string& path, const std::string&) { return mkfifo(path.c_str(), 0600) == 0; }},
    {"a file without rights",
     [](const std::string& path, const std::string&) {
	     return plain_file_with(path, {{"Comment", "secret\0"s}}) && chmod(path.c_str(), 0) == 0;
     }},
    {"a symbolic link to a file with attributes",
     [](const std::string& path, const std::string&) {
	     return plain_file_with(path + ".target", {{"Comment", "target\0"s}}) &&
	            symlink((path + ".target").c_str(), path.c_str()) == 0;
     }},
};

// One isolated environment for a test, with the folder files/ for its
// selection.
class IsolatedRun : public ::testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(env_.ok());
		ASSERT_TRUE(make_dirs(folder_));
	}

	IsolatedEnv env_;
	const std::string folder_ = env_.file("files");
};
using OddInput = IsolatedRun;
using Privacy = IsolatedRun;

// The host resolves the selection before it loads an add-on: a file that
// is gone by then is refused with a line on standard error, and nothing
// runs.
TEST_F(OddInput, AVanishedFileIsRefusedByTheHost)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dupwell");
	const std::string gone = folder_ + "/gone";
	ASSERT_TRUE(write_file(gone, ""));
	ASSERT_EQ(unlink(gone.c_str()), 0);
	for (const char* addon : {"Snipwell", "Dupwell", "Dropwell"}) {
		const RunResult result = env_.run(host_command(folder_, addon, {gone}));
		EXPECT_TRUE(result.exited(1)) << result.describe();
		EXPECT_EQ(result.out, "");
		EXPECT_EQ(result.err, "wellkit: no such file: " + gone + "\n");
	}
}

bool sanitizer_spoke(const RunResult& run)
{
	for (const char* mark : {"runtime error", "AddressSanitizer", "ThreadSanitizer",
	                         "LeakSanitizer", "UndefinedBehaviorSanitizer"}) {
		if (run.err.find(mark) != std::string::npos || run.out.find(mark) != std::string::npos)
			return true;
	}
	return false;
}

TEST_F(OddInput, OddFilesAndNamesLoseNothingAndWriteNowhereElse)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell", "Dupwell", "Dropwell");
	for (const OddCase& odd : kCases) {
		SCOPED_TRACE(odd.title);
		// Each case in an environment of its own, its files on a tmpfs.
		IsolatedEnv env;
		ASSERT_TRUE(env.ok());
		// A tmpfs holds a thousand attributes and values up to 64 KiB; where
		// none can be mounted the cases run on the temporary folder's own
		// file system.
		TmpfsMount files(env.file("files"), "size=4m");
		ASSERT_TRUE(make_dirs(env.file("files")));
		const std::string folder = env.file("files");
		const std::string subject = folder + "/subject";
		if (!odd.make(subject, folder)) {
			std::printf("skipped \"%s\": this file system cannot hold it\n", odd.title);
			continue;
		}
		const std::string target = folder + "/target";
		ASSERT_TRUE(write_file(target, ""));
		const Attributes before = attributes_of(subject);
		std::set<std::string> tree_before;
		walk(env.root(), "", &tree_before);
		auto run = [&](const std::string& addon, const std::string& script,
		               const std::vector<std::string>& selection) {
			EXPECT_TRUE(env.set_input(script));
			RunResult result = env.run(host_command(folder, addon, selection));
			EXPECT_TRUE(result.exited(0)) << addon << ": " << result.describe();
			EXPECT_FALSE(sanitizer_spoke(result)) << addon << ": " << result.err;
			return result;
		};

		run("Dupwell", "click tick\nclick about 3\n", {subject});
		EXPECT_EQ(attributes_of(subject), before) << "Copy changed the subject";
		const StoreState copied = read_store(env.boot());
		ASSERT_TRUE(copied.whole);
		ASSERT_EQ(copied.names.size(), copied.values.size());

		run("Dropwell", "", {subject, target});
		Attributes expected;
		for (const auto& [name, value] : copied.pairs())
			expected[name] = value + '\0';
		EXPECT_EQ(attributes_of(target), expected) << "the plain target";
		EXPECT_EQ(read_store(env.boot()).bytes, copied.bytes) << "Paste changed the clipboard";

		const Attributes subject_before_cut = attributes_of(subject);
		run("Snipwell", "click tick\nclick cut\n", {subject});
		const StoreState cut = read_store(env.boot());
		ASSERT_TRUE(cut.whole);
		ASSERT_EQ(cut.names.size(), cut.values.size());
		Attributes record;
		for (const auto& [name, value] : cut.pairs())
			record[name] = value;
		const Attributes after = attributes_of(subject);
		for (const auto& [name, bytes] : subject_before_cut) {
			const bool kept = after.count(name) == 1 && after.at(name) == bytes;
			const bool moved = record.count(name) == 1 && record.at(name) == as_text(bytes);
			EXPECT_TRUE(kept || moved) << "lost " << name;
		}

		std::set<std::string> tree_after;
		walk(env.root(), "", &tree_after);
		for (const std::string& path : tree_after) {
			if (tree_before.count(path) == 0) {
				EXPECT_TRUE(path == "/boot" || path.compare(0, 6, "/boot/") == 0 ||
				            in_undo_journal(path))
				    << "written outside: " << path;
			}
		}
		EXPECT_NE(access((env.root() + "/../x").c_str(), F_OK), 0);
	}
}

// A FIFO without a writer and a device node (where one can be made) are
// selected for Cut and Paste: neither add-on opens them, neither waits, and
// each says exactly what it says of a node without attributes.
TEST_F(OddInput, NodesThatAreNeitherFileNorFolderAreNotOpened)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell", "Dropwell");
	ASSERT_TRUE(env_.set_input("click tick\nclick cut\n"));
	ASSERT_EQ(mkfifo((folder_ + "/fifo").c_str(), 0600), 0);
	std::vector<std::string> nodes = {folder_ + "/fifo"};
	if (mknod((folder_ + "/null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
		nodes.push_back(folder_ + "/null");
	else
		std::printf("no device node: mknod is not permitted here (%s)\n", std::strerror(errno));
	const long kNotAllowed = int32_t(0x8000000Fu);
	for (const std::string& node : nodes) {
		SCOPED_TRACE(node);
		// The Cut empties the clipboard: the Paste goes first.
		const RunResult filled = env_.run({CLIPBOARD_TOOL_PATH, "set", "name=Tag", "value=red"});
		ASSERT_TRUE(filled.exited(0)) << filled.describe();
		RunResult cut;
		RunResult pasted;
		const std::optional<bool> opened = opened_during(node, [&] {
			pasted = env_.run(host_command(folder_, "Dropwell", {node}));
			cut = env_.run(host_command(folder_, "Snipwell", {node}));
		});
		EXPECT_EQ(opened, std::optional<bool>(false)) << "the node was opened";
		ASSERT_TRUE(cut.exited(0)) << cut.describe();
		EXPECT_EQ(fold_dumps(cut.out, DumpCode::kHidden),
		          SelectionTrace("Snipwell").listed(0).received().received().transfer().closed());
		ASSERT_TRUE(pasted.exited(4)) << pasted.describe();
		EXPECT_EQ(pasted.err, "wellkit: could not write the attribute \"Tag\" onto " + node +
		                          ": not allowed (B_NOT_ALLOWED)\n");
		EXPECT_EQ(fold_dumps(pasted.out, DumpCode::kHidden),
		          kPasteBanner + paste_refs(1) + kPasteRecordRead + short_write(kNotAllowed, 4) +
		              "B_NOT_ALLOWED \n" + written("Tag", "red", kNotAllowed) + "\n");
	}
}

// Folders 0700 and files 0600 under the boot volume and in the undo
// journal, with a umask that would let everybody in.
TEST_F(Privacy, TheBootVolumeTheStoreTheSettingsFileAndTheJournalArePrivate)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell");
	ASSERT_TRUE(env_.set_input("click tick\nclick cut\n"));
	const std::string subject = folder_ + "/subject";
	ASSERT_TRUE(plain_file_with(subject, {{"Comment", "hello\0"s}}));
	const mode_t old_mask = umask(0);
	const RunResult result = env_.run(host_command(folder_, "Snipwell", {subject}));
	umask(old_mask);
	ASSERT_TRUE(result.exited(0)) << result.describe();

	std::set<std::string> tree;
	walk(env_.boot(), "", &tree);
	for (const char* expected : {"/home/config/settings/Korvendal-Dupwell",
	                             "/home/config/settings/wellkit/clipboard/system",
	                             "/home/config/settings/wellkit/clipboard/.system.lock"})
		EXPECT_EQ(tree.count(expected), 1u) << expected;
	tree.insert("");
	for (const std::string& path : tree) {
		struct stat st;
		ASSERT_EQ(lstat((env_.boot() + path).c_str(), &st), 0) << path;
		EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << "/boot" << path;
	}

	std::set<std::string> state;
	walk(env_.root(), "", &state);
	size_t journal_files = 0;
	for (const std::string& path : state) {
		if (path.compare(0, 7, "/state/") != 0 && path != "/state")
			continue;
		EXPECT_TRUE(in_undo_journal(path)) << path;
		struct stat st;
		ASSERT_EQ(lstat((env_.root() + path).c_str(), &st), 0) << path;
		if (path == "/state")
			continue;
		EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << path;
		journal_files += S_ISREG(st.st_mode) ? 1 : 0;
	}
	EXPECT_EQ(journal_files, 1u) << "the cut's journal";
}

// Names and values on the clipboard that look like paths become attributes
// of the selected file and nothing else.
TEST_F(Privacy, PathsInTheRecordWriteOnlyAttributes)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dropwell");
	ASSERT_TRUE(make_dirs(folder_ + "/deep/er"));
	const std::string target = folder_ + "/deep/er/target";
	ASSERT_TRUE(write_file(target, ""));
	const RunResult filled =
	    env_.run({CLIPBOARD_TOOL_PATH, "set", "name=../../../x", "value=../../y", "name=/tmp/z",
	              "value=/etc/passwd", "name=user.w", "value=%s%n"});
	ASSERT_TRUE(filled.exited(0)) << filled.describe();
	std::set<std::string> before;
	walk(env_.root(), "", &before);

	const RunResult pasted = env_.run(host_command(folder_, "Dropwell", {target}));
	ASSERT_TRUE(pasted.exited(0)) << pasted.describe();
	EXPECT_EQ(attributes_of(target), (Attributes{{"../../../x", "../../y\0"s},
	                                             {"/tmp/z", "/etc/passwd\0"s},
	                                             {"user.w", "%s%n\0"s}}));
	std::set<std::string> after;
	walk(env_.root(), "", &after);
	for (auto path = after.begin(); path != after.end();)
		path = in_undo_journal(*path) && before.count(*path) == 0 ? after.erase(path) : ++path;
	EXPECT_EQ(after, before);
}

// A script read from a pipe (standard input as /dev/stdin or "-") or from
// a FIFO plays exactly as the same script in a file. The FIFO's writer
// comes only after the host started, and keeps the FIFO open until the
// host has ended: each line is played as it arrives, not at the end of
// the input.
TEST_F(OddInput, ScriptsFromPipesAndFifosPlayAsTheirLinesArrive)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dupwell");
	const std::string script = "tick Comment\nset Comment from a pipe\npress Copy\n";
	ASSERT_TRUE(env_.set_input(script));
	const std::string subject = folder_ + "/subject";
	const Attributes attributes = {{"Comment", "hello\0"s}, {"Title", "Notes\0"s}};
	ASSERT_TRUE(plain_file_with(subject, attributes));
	const std::vector<std::string> argv = host_command(folder_, "Dupwell", {subject});
	const RunResult reference = env_.run(argv);
	ASSERT_TRUE(reference.exited(0)) << reference.describe();
	ASSERT_NE(reference.out.find("added strings 'Comment' and 'from a pipe' to clipboard."),
	          std::string::npos)
	    << reference.out;

	for (const char* input : {"/dev/stdin", "-"}) {
		SCOPED_TRACE(input);
		env_.set("WELLKIT_INPUT", input);
		const RunResult result = env_.run(argv, script);
		EXPECT_TRUE(result.exited(0)) << result.describe();
		EXPECT_EQ(result.out, reference.out);
		EXPECT_EQ(result.err, reference.err);
	}

	const std::string fifo = env_.file("script.fifo");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	std::atomic<bool> ended{false};
	std::atomic<bool> wrote{false};
	std::thread writer([&] {
		// The writer can open only once the host has opened the FIFO for
		// reading; until then the open fails at once.
		int fd = -1;
		while (fd < 0 && !ended) {
			fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
			if (fd < 0)
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		if (fd < 0)
			return;
		const int flags = fcntl(fd, F_GETFL);
		wrote = flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
		        write(fd, script.data(), script.size()) == static_cast<ssize_t>(script.size());
		while (!ended)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		close(fd);
	});
	env_.set("WELLKIT_INPUT", fifo);
	const RunResult result = env_.run(argv, "", std::chrono::seconds(30));
	ended = true;
	writer.join();
	EXPECT_TRUE(wrote);
	EXPECT_TRUE(result.exited(0)) << result.describe();
	EXPECT_EQ(result.out, reference.out);
	EXPECT_EQ(result.err, reference.err);
	EXPECT_EQ(attributes_of(subject), attributes);
}

} // namespace
} // namespace wellkit::test
