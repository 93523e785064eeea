// End-to-end scenarios of the Paste add-on: the host `wellkit` runs
// Dropwell on real files in a temporary folder, with a clipboard filled by
// the harness's clipboard tool (or by the Copy add-on), and each scenario
// checks the whole standard output, the attributes of every selected file
// and that the clipboard is the same afterwards.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "ClipboardFixture.h"
#include "Dumps.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "PasteTrace.h"
#include "TempDir.h"
#include "Xattr.h"

using namespace std::string_literals;
using wellkit::test::DumpCode;
using wellkit::test::fold_dumps;
using wellkit::test::IsolatedEnv;
using wellkit::test::RunResult;

namespace {

using Attributes = std::map<std::string, std::string>;

// Pieces of the expected trace, message dumps folded to "<dump>".
using wellkit::test::kPasteBanner;
using wellkit::test::kPasteRecordRead;
using wellkit::test::paste_refs;
using wellkit::test::short_write;
using wellkit::test::written;

// The record most scenarios paste: a three-character value, an empty one,
// and a pair whose name and value look like printf formats.
const std::vector<std::string> kRecord = {"name=Comment", "value=abc",     "name=Empty",
                                          "value=",       "name=Odd %n%s", "value=50% off %s"};
const std::string kAllWritten =
    written("Comment", "abc", 4) + written("Empty", "", 1) + written("Odd %n%s", "50% off %s", 11);
// What a regular file holds after receiving kRecord: its own attribute
// "Keep" stays beside the pasted ones.
const Attributes kPasted = {
    {"Keep", "kept\0"s}, {"Comment", "abc\0"s}, {"Empty", "\0"s}, {"Odd %n%s", "50% off %s\0"s}};
const Attributes kUntouched = {{"Keep", "kept\0"s}};

const int kNotAllowed = static_cast<int>(0x8000000F - 0x100000000);
const int kDeviceFull = static_cast<int>(0x80006007 - 0x100000000);

enum class Kind {
	File,       // a regular file holding the attribute Keep
	Link,       // a symbolic link to a regular file; the link itself is selected
	Unopenable, // a socket: it exists, but no node can be opened on it
	Fifo,       // a FIFO without a writer: reached without being opened
};

struct Selected {
	std::string name;
	Kind kind;
	// The attributes the entry (for a link: its target) holds afterwards.
	Attributes after;
};

struct Scenario {
	const char* title;
	std::vector<std::string> record; // the clipboard tool's set items
	std::vector<Selected> selection; // first selected first
	std::string faults;              // WELLKIT_FAULTS for the paste
	std::string trace;               // expected standard output of each paste
	int pastes = 1;
	// The host's report on standard error, "@" standing for the folder of
	// the files, and the exit status: 4 when a write or a read failed.
	std::string report = "";
	int status = 0;
};

// report with every "@" replaced by folder.
std::string in_folder(std::string report, const std::string& folder)
{
	for (size_t at = report.find('@'); at != std::string::npos; at = report.find('@', at)) {
		report.replace(at, 1, folder);
		at += folder.size();
	}
	return report;
}

const std::string kNothingPasted =
    "wellkit: the clipboard holds no attributes: nothing was pasted\n";
const std::string kLockRefused = "wellkit: could not open the clipboard: it failed (B_ERROR)\n";

// One isolated boot volume and folder of files for one scenario.
class Workspace {
public:
	Workspace() { ok_ = env_.ok() && wellkit::test::make_dirs(env_.file("files")); }

	bool ok() const { return ok_; }

	std::string path_of(const std::string& name) const { return env_.file("files/" + name); }

	void make_entry(const Selected& entry)
	{
		const std::string path = path_of(entry.name);
		switch (entry.kind) {
			case Kind::File:
				ASSERT_TRUE(wellkit::test::write_file(path, "data"));
				ASSERT_TRUE(wellkit::test::set_xattr(path, "Keep", "kept\0"s));
				break;
			case Kind::Link:
				ASSERT_TRUE(wellkit::test::write_file(path + ".target", "data"));
				ASSERT_TRUE(wellkit::test::set_xattr(path + ".target", "Keep", "kept\0"s));
				ASSERT_EQ(symlink((entry.name + ".target").c_str(), path.c_str()), 0);
				break;
			case Kind::Unopenable: ASSERT_TRUE(wellkit::test::make_socket(path)); break;
			case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); break;
		}
	}

	RunResult fill_clipboard(const std::vector<std::string>& items)
	{
		std::vector<std::string> args = {"set"};
		args.insert(args.end(), items.begin(), items.end());
		return wellkit::test::run_clipboard_tool(env_, args);
	}

	std::string clipboard_dump()
	{
		const RunResult result = wellkit::test::run_clipboard_tool(env_, {"dump"});
		EXPECT_TRUE(result.exited(0)) << result.describe();
		return result.out;
	}

	// Runs the paste on the selection, with host_options (such as --jobs)
	// before the add-on.
	RunResult paste(const std::vector<Selected>& selection, const std::string& faults,
	                const std::vector<std::string>& host_options = {},
	                const char* addon = "Dropwell")
	{
		std::vector<std::string> paths;
		for (const Selected& entry : selection)
			paths.push_back(path_of(entry.name));
		std::vector<std::string> argv =
		    wellkit::test::host_command(env_.file("files"), addon, paths);
		argv.insert(argv.begin() + 1, host_options.begin(), host_options.end());
		env_.set("WELLKIT_FAULTS", faults.empty() ? wellkit::test::kUnsetVariable : faults);
		RunResult result = env_.run(argv);
		env_.set("WELLKIT_FAULTS", wellkit::test::kUnsetVariable);
		return result;
	}

	// The attributes of a selected entry, read through a link to its target.
	Attributes attributes_of(const Selected& entry) const
	{
		const wellkit::test::Xattrs found = wellkit::test::read_xattrs(path_of(entry.name));
		return Attributes(found.begin(), found.end());
	}

	// Runs the Copy add-on on one file with a headless script.
	RunResult copy_from(const Selected& entry, const std::string& script)
	{
		if (!env_.set_input(script))
			return RunResult{};
		return env_.run({wellkit::test::host_path(), wellkit::test::addon_path("Dupwell"),
		                 path_of(entry.name)});
	}

	IsolatedEnv& env() { return env_; }

private:
	IsolatedEnv env_;
	bool ok_ = false;
};

const Scenario kScenarios[] = {
    {"three files receive every pair, twice over",
     kRecord,
     {{"aaa", Kind::File, kPasted}, {"bbb", Kind::File, kPasted}, {"ccc", Kind::File, kPasted}},
     "",
     kPasteBanner + paste_refs(3) + kPasteRecordRead + kAllWritten + kPasteRecordRead +
         kAllWritten + kPasteRecordRead + kAllWritten + "\n",
     2},
    {"no selection: no refs field",
     kRecord,
     {},
     "",
     kPasteBanner + "BMessage did not contain refs.\n"},
    {"a clipboard without the record",
     {"str:text/plain=hello"},
     {{"aaa", Kind::File, kUntouched}, {"bbb", Kind::File, kUntouched}},
     "",
     kPasteBanner + paste_refs(2) + kPasteRecordRead + kPasteRecordRead + "\n",
     1,
     kNothingPasted},
    {"an entry that cannot be opened between two that can",
     kRecord,
     {{"aaa", Kind::File, kPasted}, {"sock", Kind::Unopenable, {}}, {"ccc", Kind::File, kPasted}},
     "",
     kPasteBanner + paste_refs(3) + kPasteRecordRead + kAllWritten +
         "FindRef(\"refs\") and node.SetTo failed. index: 2\n" + kPasteRecordRead + kAllWritten +
         "\n"},
    {"a symbolic link refuses attributes; the others still receive them",
     kRecord,
     {{"aaa", Kind::File, kPasted}, {"link", Kind::Link, kUntouched}, {"ccc", Kind::File, kPasted}},
     "",
     kPasteBanner + paste_refs(3) + kPasteRecordRead + kAllWritten + kPasteRecordRead +
         short_write(kNotAllowed, 4) + "B_NOT_ALLOWED \n" + written("Comment", "abc", kNotAllowed) +
         short_write(kNotAllowed, 1) + "B_NOT_ALLOWED \n" + written("Empty", "", kNotAllowed) +
         short_write(kNotAllowed, 11) + "B_NOT_ALLOWED \n" +
         written("Odd %n%s", "50% off %s", kNotAllowed) + kPasteRecordRead + kAllWritten + "\n",
     1,
     "wellkit: could not write 3 attributes (\"Comment\", \"Empty\", \"Odd %n%s\") onto @/link: "
     "not allowed (B_NOT_ALLOWED)\n",
     4},
    {"a failed write is reported, the next pair is written, the last selected entry comes first",
     kRecord,
     {{"aaa", Kind::File, kPasted},
      {"bbb", Kind::File, kPasted},
      {"ccc", Kind::File, {{"Keep", "kept\0"s}, {"Empty", "\0"s}, {"Odd %n%s", "50% off %s\0"s}}}},
     "storage.write_attr@1",
     kPasteBanner + paste_refs(3) + kPasteRecordRead + short_write(kDeviceFull, 4) +
         "B_DEVICE_FULL \n" + written("Comment", "abc", kDeviceFull) + written("Empty", "", 1) +
         written("Odd %n%s", "50% off %s", 11) + kPasteRecordRead + kAllWritten + kPasteRecordRead +
         kAllWritten + "\n",
     1,
     "wellkit: could not write the attribute \"Comment\" onto @/ccc: no room left on the file "
     "system (B_DEVICE_FULL)\n",
     4},
    {"more names than values: only complete pairs",
     {"name=A", "name=B", "name=C", "value=1", "value=2"},
     {{"aaa", Kind::File, {{"Keep", "kept\0"s}, {"A", "1\0"s}, {"B", "2\0"s}}}},
     "",
     kPasteBanner + paste_refs(1) + kPasteRecordRead + written("A", "1", 2) + written("B", "2", 2) +
         "\n"},
    {"more values than names: the value without a name is ignored",
     {"name=A", "name=B", "value=1", "value=2", "value=3"},
     {{"aaa", Kind::File, {{"Keep", "kept\0"s}, {"A", "1\0"s}, {"B", "2\0"s}}}},
     "",
     kPasteBanner + paste_refs(1) + kPasteRecordRead + written("A", "1", 2) + written("B", "2", 2) +
         "\n"},
    {"a name field of another type yields no pair",
     {"int:Korvendal-Wellkit-name=7", "value=x"},
     {{"aaa", Kind::File, kUntouched}},
     "",
     kPasteBanner + paste_refs(1) + kPasteRecordRead + "\n",
     1,
     kNothingPasted},
    {"a refused lock skips that entry only",
     kRecord,
     {{"aaa", Kind::File, kPasted}, {"bbb", Kind::File, kUntouched}, {"ccc", Kind::File, kPasted}},
     "clipboard.lock@2",
     kPasteBanner + paste_refs(3) + kPasteRecordRead + kAllWritten + "Could not lock clipboard.\n" +
         kPasteRecordRead + kAllWritten + "\n",
     1,
     kLockRefused,
     4},
    {"no data message ends the paste at once",
     kRecord,
     {{"aaa", Kind::File, kUntouched}, {"bbb", Kind::File, kUntouched}},
     "clipboard.data@1",
     kPasteBanner + paste_refs(2) + "LOCK()\nBMessage clipper is NULL. :(",
     1,
     kLockRefused,
     4},
};

TEST(PasteTest, Scenarios)
{
	for (const Scenario& scenario : kScenarios) {
		SCOPED_TRACE(scenario.title);
		Workspace work;
		ASSERT_TRUE(work.ok());
		for (const Selected& entry : scenario.selection)
			ASSERT_NO_FATAL_FAILURE(work.make_entry(entry));
		const RunResult filled = work.fill_clipboard(scenario.record);
		ASSERT_TRUE(filled.exited(0)) << filled.describe();
		const std::string clipboard_before = work.clipboard_dump();

		for (int run = 0; run < scenario.pastes; run++) {
			const RunResult pasted = work.paste(scenario.selection, scenario.faults);
			ASSERT_TRUE(pasted.exited(scenario.status)) << pasted.describe();
			EXPECT_EQ(fold_dumps(pasted.out, DumpCode::kHidden), scenario.trace)
			    << "paste " << run + 1;
			EXPECT_EQ(pasted.err, in_folder(scenario.report, work.path_of("").substr(
			                                                     0, work.path_of("").size() - 1)))
			    << "paste " << run + 1;
		}
		for (const Selected& entry : scenario.selection) {
			if (entry.kind != Kind::Unopenable) {
				EXPECT_EQ(work.attributes_of(entry), entry.after) << entry.name;
			}
		}
		EXPECT_EQ(work.clipboard_dump(), clipboard_before);
	}
}

// The record as the Copy add-on leaves it: both rows ticked and copied
// from one file, then pasted onto two others, which receive both pairs in
// the order the source file listed them: by name, Comment before Tags.
TEST(PasteTest, PastesWhatTheCopyAddOnCopied)
{
	WELLKIT_SKIP_UNLESS_BUILT("Dupwell");
	Workspace work;
	ASSERT_TRUE(work.ok());
	const Selected source = {"source", Kind::File, {}};
	ASSERT_NO_FATAL_FAILURE(work.make_entry(source));
	ASSERT_TRUE(wellkit::test::remove_xattr(work.path_of("source"), "Keep"));
	ASSERT_TRUE(wellkit::test::set_xattr(work.path_of("source"), "Comment", "hello\0"s));
	ASSERT_TRUE(wellkit::test::set_xattr(work.path_of("source"), "Tags", "red,blue\0"s));
	const RunResult copied = work.copy_from(source, "click aaa 0\nclick aaa 1\nclick about 3\n");
	ASSERT_TRUE(copied.exited(0)) << copied.describe();

	const Attributes pasted = {
	    {"Keep", "kept\0"s}, {"Comment", "hello\0"s}, {"Tags", "red,blue\0"s}};
	const std::vector<Selected> targets = {{"aaa", Kind::File, pasted},
	                                       {"bbb", Kind::File, pasted}};
	for (const Selected& entry : targets)
		ASSERT_NO_FATAL_FAILURE(work.make_entry(entry));
	const RunResult result = work.paste(targets, "");
	ASSERT_TRUE(result.exited(0)) << result.describe();

	const std::string pairs =
	    kPasteRecordRead + written("Comment", "hello", 6) + written("Tags", "red,blue", 9);
	EXPECT_EQ(fold_dumps(result.out, DumpCode::kHidden),
	          kPasteBanner + paste_refs(2) + pairs + pairs + "\n");
	for (const Selected& entry : targets)
		EXPECT_EQ(work.attributes_of(entry), entry.after) << entry.name;
}

// With --jobs the selection is cut into slices in selection order, each
// pasted by a process of its own: the output is each slice's whole run, in
// slice order, byte for byte what a paste of that slice alone prints, and
// within a slice the entries go last selected first (an entry that cannot
// be opened is counted from 1 within its slice). What failed in any slice
// is reported once for the whole run, with its status.
TEST(PasteTest, JobsPasteEachSliceAsAWholeRunInSliceOrder)
{
	struct Case {
		const char* title;
		int jobs;
		int files;
		std::vector<int> slices; // the entries of each slice
		int unopenable;          // the selection's entry that is a socket, or -1
		int link = -1;           // the selection's entry that is a symbolic link, or -1
	};
	const Case cases[] = {
	    {"seven entries in three slices", 3, 7, {2, 2, 3}, -1},
	    {"more jobs than entries: one slice an entry", 8, 3, {1, 1, 1}, -1},
	    {"one entry cannot be run in slices", 4, 1, {1}, -1},
	    {"one job is a single run", 1, 4, {4}, -1},
	    {"a socket second in the last slice", 3, 7, {2, 2, 3}, 5},
	    {"a symbolic link in the middle slice refuses its pairs", 3, 7, {2, 2, 3}, -1, 3},
	};
	// What a paste prints for the link and reports about it.
	const std::string link_trace =
	    kPasteRecordRead + short_write(kNotAllowed, 4) + "B_NOT_ALLOWED \n" +
	    written("Comment", "abc", kNotAllowed) + short_write(kNotAllowed, 1) + "B_NOT_ALLOWED \n" +
	    written("Empty", "", kNotAllowed) + short_write(kNotAllowed, 11) + "B_NOT_ALLOWED \n" +
	    written("Odd %n%s", "50% off %s", kNotAllowed);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		Workspace work;
		ASSERT_TRUE(work.ok());
		std::vector<Selected> selection;
		for (int i = 0; i < c.files; i++) {
			const bool socket = i == c.unopenable;
			const bool link = i == c.link;
			selection.push_back({"f" + std::to_string(i),
			                     socket ? Kind::Unopenable
			                     : link ? Kind::Link
			                            : Kind::File,
			                     socket ? Attributes{}
			                     : link ? kUntouched
			                            : kPasted});
			ASSERT_NO_FATAL_FAILURE(work.make_entry(selection.back()));
		}
		const RunResult filled = work.fill_clipboard(kRecord);
		ASSERT_TRUE(filled.exited(0)) << filled.describe();

		const std::string folder = work.path_of("").substr(0, work.path_of("").size() - 1);
		const std::string report =
		    c.link < 0 ? ""
		               : in_folder("wellkit: could not write 3 attributes (\"Comment\", \"Empty\", "
		                           "\"Odd %n%s\") onto @/f" +
		                               std::to_string(c.link) + ": not allowed (B_NOT_ALLOWED)\n",
		                           folder);
		const int status = c.link < 0 ? 0 : 4;
		const RunResult sliced = work.paste(selection, "", {"--jobs", std::to_string(c.jobs)});
		ASSERT_TRUE(sliced.exited(status)) << sliced.describe();
		EXPECT_EQ(sliced.err, report);

		std::string expected;
		std::string alone;
		size_t first = 0;
		for (int count : c.slices) {
			const std::vector<Selected> slice(selection.begin() + long(first),
			                                  selection.begin() + long(first) + count);
			expected += kPasteBanner + paste_refs(count);
			for (size_t k = slice.size(); k-- > 0;) {
				if (slice[k].kind == Kind::Unopenable)
					expected +=
					    "FindRef(\"refs\") and node.SetTo failed. index: " + std::to_string(k + 1) +
					    "\n";
				else if (slice[k].kind == Kind::Link)
					expected += link_trace;
				else
					expected += kPasteRecordRead + kAllWritten;
			}
			expected += "\n";
			const RunResult one = work.paste(slice, "");
			const bool has_link = c.link >= int(first) && c.link < int(first) + count;
			ASSERT_TRUE(one.exited(has_link ? 4 : 0)) << one.describe();
			EXPECT_EQ(one.err, has_link ? report : "");
			alone += one.out;
			first += size_t(count);
		}
		EXPECT_EQ(fold_dumps(sliced.out, DumpCode::kHidden), expected);
		EXPECT_EQ(sliced.out, alone);
		for (const Selected& entry : selection) {
			if (entry.kind != Kind::Unopenable) {
				EXPECT_EQ(work.attributes_of(entry), entry.after) << entry.name;
			}
		}
	}
}

// The selection of a run with --jobs that is refused: two files it must
// leave as they are.
const std::vector<Selected> kRefusedSelection = {{"aaa", Kind::File, kUntouched},
                                                 {"bbb", Kind::File, kUntouched}};

// Makes the refused selection's files and puts kRecord on the clipboard.
void prepare_refused_run(Workspace& work)
{
	ASSERT_TRUE(work.ok());
	for (const Selected& entry : kRefusedSelection)
		ASSERT_NO_FATAL_FAILURE(work.make_entry(entry));
	const RunResult filled = work.fill_clipboard(kRecord);
	ASSERT_TRUE(filled.exited(0)) << filled.describe();
}

// An add-on that opens a window is refused slices before anything is
// called: each slice would show its window at once.
TEST(PasteTest, JobsRefuseAnAddOnThatOpensAWindow)
{
	WELLKIT_SKIP_UNLESS_BUILT("Dupwell");
	Workspace work;
	ASSERT_NO_FATAL_FAILURE(prepare_refused_run(work));
	const std::vector<Selected>& selection = kRefusedSelection;
	const std::string before = work.clipboard_dump();

	const RunResult refused = work.paste(selection, "", {"--jobs", "2"}, "Dupwell");
	EXPECT_TRUE(refused.exited(2)) << refused.describe();
	EXPECT_EQ(refused.out, "");
	EXPECT_EQ(refused.err, "wellkit: " + wellkit::test::addon_path("Dupwell") +
	                           " opens a window, so it cannot run in slices: with --jobs above 1, "
	                           "every slice would show its window at once\n");
	EXPECT_EQ(work.clipboard_dump(), before);
	for (const Selected& entry : selection) {
		EXPECT_EQ(work.attributes_of(entry), entry.after) << entry.name;
	}
}

// An add-on the host would not load (here a copy others may write) is
// refused with --jobs as it is without: once, with the same message and
// status, before any slice starts.
TEST(PasteTest, JobsRefuseAnAddOnTheHostWouldNotLoadOnce)
{
	Workspace work;
	ASSERT_NO_FATAL_FAILURE(prepare_refused_run(work));
	const std::vector<Selected>& selection = kRefusedSelection;
	const std::string copy = work.env().file("Dropwell");
	ASSERT_TRUE(wellkit::test::write_file(
	    copy, wellkit::test::read_file(wellkit::test::addon_path("Dropwell"))));
	ASSERT_EQ(chmod(copy.c_str(), 0757), 0);

	std::vector<std::string> paths;
	for (const Selected& entry : selection)
		paths.push_back(work.path_of(entry.name));
	std::vector<std::string> alone = {wellkit::test::host_path(), copy};
	alone.insert(alone.end(), paths.begin(), paths.end());
	std::vector<std::string> sliced = alone;
	sliced.insert(sliced.begin() + 1, {"--jobs", "2"});
	const RunResult once = work.env().run(alone);
	const RunResult refused = work.env().run(sliced);
	EXPECT_TRUE(once.exited(1)) << once.describe();
	EXPECT_TRUE(refused.exited(1)) << refused.describe();
	EXPECT_NE(once.err.find("may be written by others"), std::string::npos) << once.err;
	EXPECT_EQ(refused.err, once.err);
	EXPECT_EQ(refused.out, "");
	for (const Selected& entry : selection) {
		EXPECT_EQ(work.attributes_of(entry), entry.after) << entry.name;
	}
}

// Where two texts first differ, with a little of each from there, for a
// failure message that a long trace would otherwise drown.
std::string first_difference(const std::string& got, const std::string& expected)
{
	size_t at = 0;
	while (at < got.size() && at < expected.size() && got[at] == expected[at])
		at++;
	return "first difference at byte " + std::to_string(at) + " of " +
	       std::to_string(expected.size()) + ": got \"" + got.substr(at, 60) + "\", expected \"" +
	       expected.substr(at, 60) + "\"";
}

// A selection large enough to be opened ahead of the add-on, with links,
// FIFOs and sockets among its files: each entry traces exactly as it does
// in a small one, and each file gets every pair.
TEST(PasteTest, ALargeSelectionOfMixedEntriesTracesEachAsASmallOneDoes)
{
	const std::string kRefused =
	    kPasteRecordRead + short_write(kNotAllowed, 4) + "B_NOT_ALLOWED \n" +
	    written("Comment", "abc", kNotAllowed) + short_write(kNotAllowed, 1) + "B_NOT_ALLOWED \n" +
	    written("Empty", "", kNotAllowed) + short_write(kNotAllowed, 11) + "B_NOT_ALLOWED \n" +
	    written("Odd %n%s", "50% off %s", kNotAllowed);
	Workspace work;
	ASSERT_TRUE(work.ok());
	std::vector<Selected> selection;
	for (int i = 0; i < 60; i++) {
		const Kind kind = i % 7 == 3    ? Kind::Link
		                  : i % 11 == 5 ? Kind::Unopenable
		                  : i % 13 == 8 ? Kind::Fifo
		                                : Kind::File;
		selection.push_back(
		    {"e" + std::to_string(i), kind, kind == Kind::File ? kPasted : kUntouched});
		ASSERT_NO_FATAL_FAILURE(work.make_entry(selection.back()));
	}
	const RunResult filled = work.fill_clipboard(kRecord);
	ASSERT_TRUE(filled.exited(0)) << filled.describe();

	std::string expected = kPasteBanner + paste_refs(int(selection.size()));
	for (size_t k = selection.size(); k-- > 0;) {
		switch (selection[k].kind) {
			case Kind::File: expected += kPasteRecordRead + kAllWritten; break;
			case Kind::Link:
			case Kind::Fifo: expected += kRefused; break;
			case Kind::Unopenable:
				expected +=
				    "FindRef(\"refs\") and node.SetTo failed. index: " + std::to_string(k + 1) +
				    "\n";
				break;
		}
	}
	expected += "\n";
	const RunResult pasted = work.paste(selection, "");
	ASSERT_TRUE(pasted.exited(4)) << pasted.describe();
	EXPECT_EQ(fold_dumps(pasted.out, DumpCode::kHidden), expected);
	for (const Selected& entry : selection) {
		if (entry.kind == Kind::File || entry.kind == Kind::Link) {
			EXPECT_EQ(work.attributes_of(entry), entry.after) << entry.name;
		}
	}
}

// The whole trace of a paste onto 1,000 files, byte for byte, message dumps
// included: every file's lines as a paste has always printed them, and
// with --jobs 4 the same four times over, once a slice of 250.
TEST(PasteTest, AThousandFilePasteTracesEveryFileExactly)
{
	const std::string kDump =
	    "BMessage: what =  (0x0, or 0)\n"
	    "    entry Korvendal-Wellkit-name, type='CSTR', c=3, size= 8, data[0]: \"Comment\"\n"
	    "                                                             data[1]: \"Empty\"\n"
	    "                                                             data[2]: \"Odd %n%s\"\n"
	    "    entry Korvendal-Wellkit-value, type='CSTR', c=3, size= 4, data[0]: \"abc\"\n"
	    "                                                              data[1]: \"\"\n"
	    "                                                              data[2]: \"50% off %s\"\n";
	const std::string kFile =
	    "LOCK()\nclipper is not NULL. Good.\nUnlock()\n" + kDump + kAllWritten;
	Workspace work;
	ASSERT_TRUE(work.ok());
	std::vector<Selected> selection;
	for (int i = 0; i < 1000; i++) {
		selection.push_back({"f" + std::to_string(i), Kind::File, kPasted});
		ASSERT_NO_FATAL_FAILURE(work.make_entry(selection.back()));
	}
	const RunResult filled = work.fill_clipboard(kRecord);
	ASSERT_TRUE(filled.exited(0)) << filled.describe();

	struct Case {
		std::vector<std::string> options;
		int slices;
	};
	for (const Case& c : {Case{{}, 1}, Case{{"--jobs", "4"}, 4}}) {
		SCOPED_TRACE(c.slices == 1 ? "one run" : "--jobs 4");
		std::string expected;
		const int per_slice = 1000 / c.slices;
		for (int slice = 0; slice < c.slices; slice++) {
			expected += kPasteBanner + paste_refs(per_slice);
			for (int k = 0; k < per_slice; k++)
				expected += kFile;
			expected += "\n";
		}
		const RunResult pasted = work.paste(selection, "", c.options);
		ASSERT_TRUE(pasted.exited(0)) << pasted.describe();
		EXPECT_EQ(pasted.err, "");
		EXPECT_TRUE(pasted.out == expected) << first_difference(pasted.out, expected);
		for (const Selected& entry : selection) {
			ASSERT_EQ(work.attributes_of(entry), entry.after) << entry.name;
		}
	}
}

} // namespace
