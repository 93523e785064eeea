// wellkit undo, end to end: the real host runs Paste and Cut on files of an
// isolated home, and `wellkit undo` takes each back; what it says on
// standard output and standard error, and its exit status, are compared
// exactly (with the time of the operation put aside).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "ClipboardFixture.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

using namespace std::string_literals;

namespace wellkit::test {
namespace {

// The time an operation started, as undo prints it ("2027-01-03 04:10:22
// UTC"), becomes "TIME".
std::string without_times(const std::string& text)
{
	const std::string shape = "dddd-dd-dd dd:dd:dd UTC";
	auto fits = [&](size_t at) {
		for (size_t i = 0; i < shape.size(); i++) {
			const char c = text[at + i];
			if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(c)) : c != shape[i])
				return false;
		}
		return true;
	};
	std::string out;
	for (size_t at = 0; at < text.size();) {
		if (text.size() - at >= shape.size() && fits(at)) {
			out += "TIME";
			at += shape.size();
		} else {
			out += text[at++];
		}
	}
	return out;
}

class UndoTest : public testing::Test {
protected:
	void SetUp() override
	{
		WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dropwell", "Snipwell");
		ASSERT_TRUE(env_.ok());
		ASSERT_TRUE(make_dirs(env_.file("files")));
	}

	std::string file(const std::string& name, const Xattrs& attributes)
	{
		const std::string path = env_.file("files/" + name);
		EXPECT_TRUE(write_file(path, "data"));
		for (const auto& [attribute, bytes] : attributes)
			EXPECT_TRUE(set_xattr(path, attribute, bytes)) << path;
		return path;
	}

	void clipboard(const std::vector<std::pair<std::string, std::string>>& pairs)
	{
		std::vector<std::string> args = {"set"};
		for (const auto& [name, value] : pairs) {
			args.push_back("name=" + name);
			args.push_back("value=" + value);
		}
		const RunResult set = run_clipboard_tool(env_, args);
		ASSERT_TRUE(set.exited(0)) << set.describe();
	}

	RunResult wellkit(std::vector<std::string> args)
	{
		args.insert(args.begin(), host_path());
		return env_.run(args);
	}

	RunResult paste(const std::vector<std::string>& files, bool journal = true)
	{
		std::vector<std::string> args;
		if (!journal)
			args.push_back("--no-undo");
		args.push_back(addon_path("Dropwell"));
		args.insert(args.end(), files.begin(), files.end());
		return wellkit(args);
	}

	std::string journal() const { return env_.file("state/wellkit/undo"); }

	IsolatedEnv env_{"click tick\nclick cut\n"};
};

TEST_F(UndoTest, APasteThatReplacedAndAddedValuesIsTakenBackExactly)
{
	const std::string a = file("a", {{"xdg.comment", "my own notes\0"s}, {"other", "kept"}});
	const std::string b = file("b", {});
	const Xattrs a_before = read_xattrs(a), b_before = read_xattrs(b);
	clipboard({{"xdg.comment", "pasted"}, {"xdg.tags", "work"}});
	const RunResult pasted = paste({a, b});
	ASSERT_TRUE(pasted.exited(0)) << pasted.describe();
	ASSERT_EQ(read_xattrs(a),
	          (Xattrs{{"other", "kept"}, {"xdg.comment", "pasted\0"s}, {"xdg.tags", "work\0"s}}));

	const RunResult listed = wellkit({"undo", "--list"});
	EXPECT_TRUE(listed.exited(0)) << listed.describe();
	EXPECT_EQ(without_times(listed.out),
	          "1  TIME  Dropwell  2 files, 4 attributes\n    " + b + "\n    " + a + "\n");

	const RunResult undone = wellkit({"undo"});
	EXPECT_TRUE(undone.exited(0)) << undone.describe();
	EXPECT_EQ(without_times(undone.out),
	          "Undid Dropwell of TIME: 4 attributes restored on 2 files.\n");
	EXPECT_EQ(undone.err, "");
	EXPECT_EQ(read_xattrs(a), a_before);
	EXPECT_EQ(read_xattrs(b), b_before);

	const RunResult again = wellkit({"undo"});
	EXPECT_TRUE(again.exited(1)) << again.describe();
	EXPECT_EQ(again.out, "");
	EXPECT_EQ(again.err, "wellkit: nothing to undo\n");
	const RunResult listed_after = wellkit({"undo", "--list"});
	EXPECT_EQ(without_times(listed_after.out),
	          "1  TIME  Dropwell  2 files, 4 attributes  (undone)\n    " + b + "\n    " + a + "\n");
}

TEST_F(UndoTest, ACutIsTakenBackOntoItsFile)
{
	const std::string subject =
	    file("subject", {{"xdg.comment", "notes\0"s}, {"xdg.tags", "a,b\0"s}});
	const Xattrs before = read_xattrs(subject);
	const RunResult cut =
	    wellkit({"--folder", env_.file("files"), addon_path("Snipwell"), subject});
	ASSERT_TRUE(cut.exited(0)) << cut.describe();
	ASSERT_EQ(read_xattrs(subject), Xattrs{}) << "the cut moved both";

	const RunResult undone = wellkit({"undo"});
	EXPECT_TRUE(undone.exited(0)) << undone.describe();
	EXPECT_EQ(without_times(undone.out),
	          "Undid Snipwell of TIME: 2 attributes restored on 1 file.\n");
	EXPECT_EQ(read_xattrs(subject), before);
}

TEST_F(UndoTest, TwoUndosTakeBackTwoPastesNewestFirst)
{
	const std::string a = file("a", {{"xdg.tags", "original\0"s}});
	clipboard({{"xdg.tags", "first"}});
	ASSERT_TRUE(paste({a}).exited(0));
	clipboard({{"xdg.tags", "second"}, {"xdg.comment", "new"}});
	ASSERT_TRUE(paste({a}).exited(0));

	const struct {
		Xattrs after;
		const char* out;
	} steps[] = {
	    {{{"xdg.tags", "first\0"s}}, "Undid Dropwell of TIME: 2 attributes restored on 1 file.\n"},
	    {{{"xdg.tags", "original\0"s}},
	     "Undid Dropwell of TIME: 1 attribute restored on 1 file.\n"},
	};
	for (const auto& step : steps) {
		const RunResult undone = wellkit({"undo"});
		EXPECT_TRUE(undone.exited(0)) << undone.describe();
		EXPECT_EQ(without_times(undone.out), step.out);
		EXPECT_EQ(read_xattrs(a), step.after);
	}
}

// The slices of a paste with --jobs are one operation: one undo takes them
// all back, and the list shows one operation of every file.
TEST_F(UndoTest, APasteInSlicesIsOneOperation)
{
	std::vector<std::string> files;
	for (int i = 0; i < 7; i++)
		files.push_back(file("f" + std::to_string(i), {{"xdg.tags", "own " + std::to_string(i)}}));
	clipboard({{"xdg.tags", "pasted"}, {"xdg.comment", "new"}});
	std::vector<std::string> args = {"--jobs", "3", addon_path("Dropwell")};
	args.insert(args.end(), files.begin(), files.end());
	const RunResult pasted = wellkit(args);
	ASSERT_TRUE(pasted.exited(0)) << pasted.describe();
	for (const std::string& f : files)
		ASSERT_EQ(read_xattrs(f).size(), 2u) << f;

	const RunResult listed = wellkit({"undo", "--list"});
	EXPECT_TRUE(listed.exited(0)) << listed.describe();
	EXPECT_EQ(without_times(listed.out).substr(0, 44),
	          "1  TIME  Dropwell  7 files, 14 attributes\n  ");
	const RunResult undone = wellkit({"undo"});
	EXPECT_TRUE(undone.exited(0)) << undone.describe();
	EXPECT_EQ(without_times(undone.out),
	          "Undid Dropwell of TIME: 14 attributes restored on 7 files.\n");
	for (size_t i = 0; i < files.size(); i++)
		EXPECT_EQ(read_xattrs(files[i]), (Xattrs{{"xdg.tags", "own " + std::to_string(i)}}));
	EXPECT_TRUE(wellkit({"undo"}).exited(1)) << "one operation only";
}

TEST_F(UndoTest, AValueChangedSinceIsKeptAndNamed)
{
	const std::string a = file("a", {{"xdg.tags", "a's\0"s}});
	const std::string b = file("b", {{"xdg.tags", "b's\0"s}});
	const std::string c = file("c", {});
	clipboard({{"xdg.tags", "pasted"}});
	ASSERT_TRUE(paste({a, b, c}).exited(0));
	ASSERT_TRUE(set_xattr(b, "xdg.tags", "changed by hand"));
	ASSERT_EQ(unlink(c.c_str()), 0);

	const RunResult undone = wellkit({"undo"});
	EXPECT_TRUE(undone.exited(4)) << undone.describe();
	EXPECT_EQ(without_times(undone.out),
	          "Undid Dropwell of TIME: 1 attribute restored on 1 file.\n");
	// In the order the paste changed them: the last selected first.
	EXPECT_EQ(undone.err, "wellkit: left \"xdg.tags\" on " + c +
	                          ": the file is gone\n"
	                          "wellkit: left \"xdg.tags\" on " +
	                          b +
	                          ": it was changed since; kept as it is\n"
	                          "wellkit: 2 attributes left as they were\n");
	EXPECT_EQ(read_xattrs(a), (Xattrs{{"xdg.tags", "a's\0"s}}));
	EXPECT_EQ(read_xattrs(b), (Xattrs{{"xdg.tags", "changed by hand"}}));
}

TEST_F(UndoTest, WithoutTheJournalThereIsNothingToUndo)
{
	const std::string a = file("a", {});
	clipboard({{"xdg.tags", "pasted"}});
	const RunResult pasted = paste({a}, false);
	ASSERT_TRUE(pasted.exited(0)) << pasted.describe();
	EXPECT_EQ(read_xattrs(a), (Xattrs{{"xdg.tags", "pasted\0"s}}));
	struct stat st;
	EXPECT_NE(lstat(journal().c_str(), &st), 0) << "--no-undo made the journal's folder";
	const RunResult undone = wellkit({"undo"});
	EXPECT_TRUE(undone.exited(1)) << undone.describe();
	EXPECT_EQ(undone.err, "wellkit: nothing to undo\n");
	const RunResult listed = wellkit({"undo", "--list"});
	EXPECT_TRUE(listed.exited(0)) << listed.describe();
	EXPECT_EQ(listed.out, "");
	EXPECT_EQ(listed.err, "wellkit: the undo journal holds no operation\n");
}

TEST_F(UndoTest, AJournalFolderThatIsALinkStopsThePasteBeforeItChangesAnything)
{
	const std::string a = file("a", {{"xdg.tags", "mine\0"s}});
	clipboard({{"xdg.tags", "pasted"}});
	ASSERT_TRUE(make_dirs(env_.file("elsewhere")));
	ASSERT_TRUE(make_dirs(env_.file("state/wellkit")));
	ASSERT_EQ(symlink(env_.file("elsewhere").c_str(), journal().c_str()), 0);

	const RunResult pasted = paste({a});
	EXPECT_TRUE(pasted.exited(1)) << pasted.describe();
	EXPECT_EQ(pasted.out, "") << "the add-on did not run";
	EXPECT_EQ(pasted.err, "wellkit: cannot keep the undo journal: the undo journal's folder " +
	                          journal() +
	                          " is a symbolic link; wellkit keeps its journal only in a folder "
	                          "of its own\n"
	                          "wellkit: nothing was run and nothing changed; --no-undo runs "
	                          "without the journal\n");
	EXPECT_EQ(read_xattrs(a), (Xattrs{{"xdg.tags", "mine\0"s}}));
	const RunResult undone = wellkit({"undo"});
	EXPECT_TRUE(undone.exited(1)) << undone.describe();
	EXPECT_EQ(undone.err, "wellkit: cannot undo: the undo journal's folder " + journal() +
	                          " is a symbolic link; wellkit keeps its journal only in a folder "
	                          "of its own\n");
}

TEST_F(UndoTest, ADamagedJournalIsNamedAndNothingChanges)
{
	const std::string a = file("a", {{"xdg.tags", "mine\0"s}});
	clipboard({{"xdg.tags", "pasted"}});
	ASSERT_TRUE(paste({a}).exited(0));
	const std::string journal_file = journal() + "/op-1-0.journal";
	std::string bytes;
	{
		FILE* in = std::fopen(journal_file.c_str(), "rb");
		ASSERT_NE(in, nullptr);
		char buffer[4096];
		size_t got;
		while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
			bytes.append(buffer, got);
		std::fclose(in);
	}
	bytes[bytes.size() - 30] = char(bytes[bytes.size() - 30] ^ 0x40);
	ASSERT_TRUE(write_file(journal_file, bytes));

	const RunResult undone = wellkit({"undo"});
	EXPECT_TRUE(undone.exited(1)) << undone.describe();
	EXPECT_EQ(undone.out, "");
	// The byte of the damage depends on the length of the path recorded.
	const std::string head = "wellkit: cannot undo: the journal file " + journal() +
	                         "/op-1-0.journal is damaged (a record whose checksum does not "
	                         "match at byte ";
	const std::string tail = "); nothing was changed\n";
	ASSERT_GT(undone.err.size(), head.size() + tail.size()) << undone.err;
	EXPECT_EQ(undone.err.substr(0, head.size()), head);
	EXPECT_EQ(undone.err.substr(undone.err.size() - tail.size()), tail);
	const std::string at =
	    undone.err.substr(head.size(), undone.err.size() - head.size() - tail.size());
	EXPECT_EQ(at.find_first_not_of("0123456789"), std::string::npos) << at;
	EXPECT_EQ(read_xattrs(a), (Xattrs{{"xdg.tags", "pasted\0"s}}));
	const RunResult listed = wellkit({"undo", "--list"});
	EXPECT_TRUE(listed.exited(0)) << listed.describe();
	EXPECT_EQ(without_times(listed.out).substr(0, 44),
	          "1  TIME  Dropwell  damaged: the journal file")
	    << listed.out;
}

} // namespace
} // namespace wellkit::test
