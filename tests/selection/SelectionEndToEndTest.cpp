// End-to-end scenarios of the Cut (Snipwell) and Copy (Dupwell) add-ons: the
// host runs the add-on on a fixture file with real extended attributes, the
// headless backend plays an input script, and the test compares standard
// output exactly (message dumps by shape), the file's attributes afterwards
// and the clipboard record left behind.
#include <gtest/gtest.h>

#include <Message.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "ClipboardFixture.h"
#include "Dumps.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "OpenWatch.h"
#include "RunProcess.h"
#include "SelectionTrace.h"
#include "TempDir.h"
#include "Xattr.h"

namespace wellkit::test {
namespace {

// The folder of the window-location settings file, inside the boot volume.
const char kSettingsFolder[] = "/boot/home/config/settings";

// Makes the settings folder on env's boot volume; the path of the
// window-location settings file in it, or "" when it cannot be made.
std::string settings_file(const IsolatedEnv& env)
{
	// The folder is made before the add-on runs, and the path is worked out on the host's side of
	// the boot volume. An empty result stands for failure, so callers assert that it is not empty
	// before they use it.
	if (!make_dirs(env.boot_path(kSettingsFolder)))
		return "";
	return env.boot_path(std::string(kSettingsFolder) + "/Korvendal-Dupwell");
}

// An earlier record and a field of another program, for scenarios where the
// emptying step fails and the new pairs land behind them.
const std::vector<std::string> kEarlier = {"name=Old", "value=stale",
                                           "str:text/plain=other program"};

// The rows of scenarios() fill these fields by position, so a new field must go where every row
// can supply it, or last with a default as report has. The title also becomes the test's name
// through scenario_name(), so two titles must differ in more than punctuation and spacing.
struct Scenario {
	const char* title;
	const char* addon;
	Xattrs attrs;
	std::vector<std::string> seed; // clipboard before: the tool's set items
	// Each entry is a seam's name, "@" and which of its calls fails, counted within the add-on's
	// run; "@*" fails every call. An empty string sets no faults.
	const char* faults;            // WELLKIT_FAULTS of the add-on's run
	const char* script;
	// Compared in full, so a line too many fails as surely as a missing one.
	std::string out;             // standard output, dumps as "<dump CODE>"
	// For Cut this shows the order of the move: an attribute leaves the file after its pair has
	// been added and committed. A pair that fails stays here and is missing from clipboard_after,
	// while a removal that fails leaves the attribute in both places.
	Xattrs attrs_after;          // the file's attributes afterwards, sorted
	// An empty string means that the clipboard holds no field at all, not even one of another
	// program.
	std::string clipboard_after; // the clipboard tool's "show"
	// The host's report of what failed, the end of standard error ("@"
	// stands for the file); with one the exit status is 4.
	std::string report = "";
};

// A failing case names its scenario.
void PrintTo(const Scenario& s, std::ostream* out)
{
	*out << s.title;
}

// Common ground for the table of scenarios and the tests with a story of their own.
// SelectionScenario inherits it, so the check for built binaries covers the parameterized tests
// too.
class SelectionEndToEnd : public testing::Test {
protected:
	// The skip sits in SetUp because googletest then leaves the test's body out as well; no test
	// has to ask again whether the add-ons are there.
	void SetUp() override { WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell", "Dupwell"); }

	// Runs the host with "files" in the test's folder as the folder shown and the given entries as
	// the selection. An empty selection is allowed and makes that folder the subject.
	static RunResult run_addon(const IsolatedEnv& env, const std::string& addon,
	                           const std::vector<std::string>& selection, const char* faults = "")
	{
		// A copy of the environment, so a fault set for this run does not reach the clipboard tool
		// or a later run of the same env.
		std::map<std::string, std::string> vars = env.env();
		// The variable is left out for an empty string rather than set to nothing.
		if (faults[0] != '\0')
			vars["WELLKIT_FAULTS"] = faults;
		return run_process(host_command(env.file("files"), addon.c_str(), selection), vars);
	}
};

using Trace = SelectionTrace;

// The scenarios, made when the tests are listed (after every global of the
// harness is).
std::vector<Scenario> scenarios()
{
	// Another name for the starting attributes, to make the table say that the file has not
	// changed. Both ends of such a scenario are the same three pairs: Author, Comment and Title.
	const Xattrs& untouched = kThree;
	// What "show" prints for kEarlier when nothing has touched it: the record first, then the
	// other program's field. The text is compared as a whole, so the order of the two counts.
	const std::string earlier =
	    shown_record({"Old"}, {"stale"}) + "text/plain 'CSTR' 1\n  [0] \"other program\"\n";
	// The host's line after a commit that failed. Copy and Cut share it, and the scenario's trace
	// tells which step the failed commit belonged to.
	const std::string device_full = "wellkit: could not write to the clipboard: no room left on "
	                                "the file system (B_DEVICE_FULL)\n";
	// Expected both when a lock is refused and when Data() gives no message: the host words the
	// two alike, and only the trace on standard output tells them apart.
	const std::string not_opened = "wellkit: could not open the clipboard: it failed (B_ERROR)\n";
	// Author and Title ticked, Title's text changed, then the transfer.
	const std::string ticked_cut = Trace("Snipwell")
	                                   .three()
	                                   .received("0")
	                                   .received("2")
	                                   .received("'cutt'")
	                                   .transfer()
	                                   .moved("Author", "Ann")
	                                   .unticked()
	                                   .moved("Title", "Fresh notes")
	                                   .closed();
	// The lines up to a transfer: every row ticked by Invert Selection, then Cut.
	const Trace all_cut =
	    Trace("Snipwell").three().received("'sall'").received("'cutt'").transfer();
	// The lines up to a transfer: Author and Comment ticked, then Cut.
	const Trace first_two_cut =
	    Trace("Snipwell").three().received("0").received("1").received("'cutt'").transfer();
	// The lines up to a transfer: Comment ticked, then Copy.
	const Trace comment_copy = Trace("Dupwell").three().received("1").received("'copy'").transfer();
	// One attribute for each way a value can end: no NUL at the end, no bytes at all, a NUL
	// inside, a NUL alone, bytes that are not text, and a very long name. The lengths are given
	// because a std::string made from a plain literal would stop at the first NUL; "ab\0cd" with
	// length 6 also keeps the closing one. The names are in sorted order, since the same list
	// serves as the expected attributes afterwards.
	const Xattrs odd_reads = {{"Bare", "xyz"},
	                          {"Empty", ""},
	                          {"Inner", std::string("ab\0cd", 6)},
	                          {"Lone", std::string("\0", 1)},
	                          {"Picture", "\x89PNG\r\n\x1a\n\xff\xfe"},
	                          {std::string(250, 'n'), std::string("long", 5)}};
	// Two values that must not be taken for strings. Tags has 22 bytes, 4 of "keep", the NUL and
	// 17 behind it, with no NUL at the end. Reading it as a string would keep 4 of them, and a Cut
	// would then lose the rest, so the scenario expects both values on the file unchanged.
	const Xattrs raw = {{"Count", std::string("\x01\0\0\0", 4)},
	                    {"Tags", std::string("keep\0THIS PART IS LOST", 22)}};
	// To place a fault, count the calls: the emptying step takes the first lock, the first Data()
	// and the first commit, and each ticked row then takes one of each, as far as it gets. With
	// three rows ticked, clipboard.commit@2 therefore hits Author and clipboard.lock@3 hits
	// Comment. An unticked row takes none: clipboard.lock@* with two rows ticked gives one refusal
	// for the emptying and two for the rows, the "3 times" of the report.
	return {
	    {"copy of two rows, one edited, leaves the file alone",
	     "Dupwell",
	     kThree,
	     {},
	     "",
	     "click aaa 0\nclick aaa 2\ntype attr 2 Fresh notes\nclick about 3\n",
	     fresh_notes_copied(),
	     untouched,
	     shown_record({"Author", "Title"}, {"Ann", "Fresh notes"})},

	    {"cut of the same removes exactly the ticked attributes",
	     "Snipwell",
	     kThree,
	     {},
	     "",
	     "click aaa 0\nclick aaa 2\ntype attr 2 Fresh notes\nclick cut\n",
	     ticked_cut,
	     {kThree[1]},
	     shown_record({"Author", "Title"}, {"Ann", "Fresh notes"})},

	    {"the same cut, reaching rows and buttons by what the window shows",
	     "Snipwell",
	     kThree,
	     {},
	     "",
	     "tick Author\ntick Title\nset Title Fresh notes\npress Cut\n",
	     ticked_cut,
	     {kThree[1]},
	     shown_record({"Author", "Title"}, {"Ann", "Fresh notes"})},

	    {"copy after inverting the selection and unticking one row by its name",
	     "Dupwell",
	     kThree,
	     {},
	     "",
	     "press Invert Selection\nuntick Comment\ntick Author\nset Title Fresh notes\npress Copy\n",
	     Trace("Dupwell")
	         .three()
	         .received("'sall'")
	         .received("1")
	         .received("'copy'")
	         .transfer()
	         .moved("Author", "Ann")
	         .unticked()
	         .moved("Title", "Fresh notes")
	         .closed(),
	     untouched,
	     shown_record({"Author", "Title"}, {"Ann", "Fresh notes"})},

	    {"no row ticked still empties the clipboard", "Snipwell", kThree, kEarlier, "",
	     "click cut\n",
	     Trace("Snipwell")
	         .three()
	         .received("'cutt'")
	         .transfer()
	         .unticked()
	         .unticked()
	         .unticked()
	         .closed(),
	     untouched, ""},

	    {"a box ticked twice is off again, a cleared text is an empty value",
	     "Dupwell",
	     kThree,
	     {},
	     "",
	     "click aaa 1\nclick aaa 1\nclick aaa 0\ntype attr\nclick about 3\n",
	     Trace("Dupwell")
	         .three()
	         .received("1")
	         .received("1")
	         .received("0")
	         .received("'copy'")
	         .transfer()
	         .moved("Author", "")
	         .unticked()
	         .unticked()
	         .closed(),
	     untouched,
	     shown_record({"Author"}, {""})},

	    {"invert selection flips every row and the text controls follow",
	     "Dupwell",
	     kThree,
	     {},
	     "",
	     "click aaa 0\nclick tick\ntype attr 1 edited\nclick about 3\n",
	     edited_after_invert_copied(),
	     untouched,
	     shown_record({"Comment", "Title"}, {"edited", "Notes"})},

	    {"invert selection twice restores the rows",
	     "Dupwell",
	     kThree,
	     {},
	     "",
	     "click aaa 0\nclick tick\ntype attr 0 typed while off\nclick tick\nclick about 3\n",
	     Trace("Dupwell")
	         .three()
	         .received("0")
	         .received("'sall'")
	         .received("'sall'")
	         .received("'copy'")
	         .transfer()
	         .moved("Author", "Ann")
	         .unticked()
	         .unticked()
	         .closed(),
	     untouched,
	     shown_record({"Author"}, {"Ann"})},

	    // No file gives a string with a NUL inside (it reads as raw); the
	    // seam types the third attribute as a string to reach the reader's
	    // cut at the first NUL.
	    {"reader cases, enter, about and cancel", "Dupwell", odd_reads, kEarlier,
	     "storage.string_type@3",
	     "click aaa 2\nenter attr 2\nanswer 0\nclick about 1\nclick about 2\n",
	     Trace("Dupwell")
	         .read("Bare", "xyz", 3)
	         .line("Attr name:  Empty\nReadAttr() B_OK \n")
	         .read("Inner", "ab", 6)
	         .read("Lone", "", 1)
	         .line("Attr name:  Picture\nNon-string attribute: Picture\n")
	         .read(std::string(250, 'n'), "long", 5)
	         .listed(4)
	         .pair("Bare", "xyz")
	         .pair("Inner", "ab")
	         .pair("Lone", "")
	         .pair(std::string(250, 'n'), "long")
	         .received("2")
	         .received("'blah'")
	         .received("'abou'")
	         .received("'canc'")
	         .closed(),
	     odd_reads, earlier},

	    {"cut: a value with a NUL inside, or binary of low bytes, is raw and stays whole",
	     "Snipwell",
	     {raw[0], raw[1], {"Title", std::string("Notes", 6)}},
	     {},
	     "",
	     "click tick\nclick cut\n",
	     Trace("Snipwell")
	         .line("Attr name:  Count\nNon-string attribute: Count\n")
	         .line("Attr name:  Tags\nNon-string attribute: Tags\n")
	         .lists({{"Title", "Notes"}})
	         .received("'sall'")
	         .received("'cutt'")
	         .transfer()
	         .moved("Title", "Notes")
	         .closed(),
	     raw,
	     shown_record({"Title"}, {"Notes"})},

	    {"cut: a value read short at a NUL (as the seam types it) stays whole on the file",
	     "Snipwell",
	     {{"Inner", std::string("ab\0cd", 5)}},
	     {},
	     "storage.string_type@1",
	     "click aaa 0\nclick cut\n",
	     Trace("Snipwell")
	         .read("Inner", "ab", 5)
	         .listed(1)
	         .pair("Inner", "ab")
	         .received("0")
	         .received("'cutt'")
	         .transfer()
	         .moved("Inner", "ab")
	         .line("Attribute 'Inner' is not as it was read; left as it is.\n")
	         .closed(),
	     {{"Inner", std::string("ab\0cd", 5)}},
	     shown_record({"Inner"}, {"ab"})},

	    {"a file without string attributes gives an empty window and clipboard",
	     "Dupwell",
	     {{"Picture", "\xff\xfe"}},
	     kEarlier,
	     "",
	     "click about 3\n",
	     Trace("Dupwell")
	         .line("Attr name:  Picture\nNon-string attribute: Picture\n")
	         .listed(0)
	         .received("'copy'")
	         .transfer()
	         .closed(),
	     {{"Picture", "\xff\xfe"}},
	     ""},

	    {"a clipboard that cannot be locked: nothing moves", "Snipwell", kThree, kEarlier,
	     "clipboard.lock@*", "click aaa 0\nclick aaa 1\nclick cut\n",
	     Trace(first_two_cut)
	         .line("Could not remove previous attributes from clipboard.\n")
	         .moved("Author", "Ann")
	         .line("Could not lock clipboard.\n")
	         .moved("Comment", "hello")
	         .line("Could not lock clipboard.\n")
	         .unticked()
	         .closed(),
	     untouched, earlier,
	     "wellkit: could not open the clipboard (3 times): it failed (B_ERROR)\n"},

	    {"a failed emptying commit ends the transfer", "Snipwell", kThree, kEarlier,
	     "clipboard.commit@1", "click aaa 0\nclick cut\n",
	     Trace("Snipwell")
	         .three()
	         .received("0")
	         .received("'cutt'")
	         .transfer()
	         .line("Could not commit remove action.\n")
	         .closed(),
	     untouched, earlier, device_full},

	    {"cut: a pair whose commit fails stays on the file, the others move",
	     "Snipwell",
	     kThree,
	     {},
	     "clipboard.commit@2",
	     "click tick\nclick cut\n",
	     Trace(all_cut)
	         .moved("Author", "Ann")
	         .line("be_clipboard->Commit(): B_DEVICE_FULL \n"
	               "Could not commit strings 'Author' and 'Ann' to clipboard.\n")
	         .moved("Comment", "hello")
	         .moved("Title", "Notes")
	         .closed(),
	     {kThree[0]},
	     shown_record({"Comment", "Title"}, {"hello", "Notes"}),
	     device_full},

	    {"copy: a pair whose commit fails is absent",
	     "Dupwell",
	     kThree,
	     {},
	     "clipboard.commit@3",
	     "click tick\nclick about 3\n",
	     Trace("Dupwell")
	         .three()
	         .received("'sall'")
	         .received("'copy'")
	         .transfer()
	         .moved("Author", "Ann")
	         .pair("Comment", "hello")
	         .line("be_clipboard->Commit(): B_DEVICE_FULL \n")
	         .moved("Title", "Notes")
	         .closed(),
	     untouched,
	     shown_record({"Author", "Title"}, {"Ann", "Notes"}),
	     device_full},

	    {"cut: a removal that fails keeps the attribute and the pair",
	     "Snipwell",
	     kThree,
	     {},
	     "storage.remove_attr@1",
	     "click aaa 0\nclick aaa 1\nclick cut\n",
	     Trace(first_two_cut)
	         .moved("Author", "Ann")
	         .line("node->RemoveAttr(): B_NOT_ALLOWED \n")
	         .moved("Comment", "hello")
	         .unticked()
	         .closed(),
	     {kThree[0], kThree[2]},
	     shown_record({"Author", "Comment"}, {"Ann", "hello"}),
	     "wellkit: could not remove the attribute \"Author\" from @: not allowed "
	     "(B_NOT_ALLOWED)\n"},

	    {"cut: a pair the record cannot take stays on the file, the others move",
	     "Snipwell",
	     kThree,
	     {},
	     "message.add_string@2",
	     "click tick\nclick cut\n",
	     Trace(all_cut)
	         .moved("Author", "Ann")
	         .line("clipper->AddString(): B_NO_MEMORY \n")
	         .moved("Comment", "hello")
	         .moved("Title", "Notes")
	         .closed(),
	     {kThree[0]},
	     shown_record({"Comment", "Title"}, {"hello", "Notes"})},

	    {"copy: an attribute whose info cannot be read is left out of the window",
	     "Dupwell",
	     kThree,
	     {},
	     "storage.attr_info@2",
	     "click tick\nclick about 3\n",
	     Trace("Dupwell")
	         .read("Author", "Ann", 4)
	         .line("Attr name:  Comment\nGetAttrInfo() B_FILE_ERROR \n")
	         .read("Title", "Notes", 6)
	         .listed(2)
	         .pair("Author", "Ann")
	         .pair("Title", "Notes")
	         .received("'sall'")
	         .received("'copy'")
	         .transfer()
	         .moved("Author", "Ann")
	         .moved("Title", "Notes")
	         .closed(),
	     untouched,
	     shown_record({"Author", "Title"}, {"Ann", "Notes"})},

	    {"a failed clear still takes the earlier record off", "Dupwell", kThree, kEarlier,
	     "clipboard.clear@1", "click aaa 1\nclick about 3\n",
	     Trace(comment_copy)
	         .line("be_clipboard->Clear(): B_ERROR \n")
	         .unticked()
	         .moved("Comment", "hello")
	         .unticked()
	         .closed(),
	     untouched,
	     "text/plain 'CSTR' 1\n  [0] \"other program\"\n" + shown_record({"Comment"}, {"hello"})},

	    {"no data message: the emptying step is skipped, the pairs go behind", "Dupwell", kThree,
	     kEarlier, "clipboard.data@1", "click aaa 1\nclick about 3\n",
	     Trace(comment_copy)
	         .line("be_clipboard->Data(): NULL")
	         .unticked()
	         .moved("Comment", "hello")
	         .unticked()
	         .closed(),
	     untouched,
	     shown_record({"Old", "Comment"}, {"stale", "hello"}) +
	         "text/plain 'CSTR' 1\n  [0] \"other program\"\n",
	     not_opened},

	    {"a refused emptying lock: the new pairs go behind the earlier content",
	     "Snipwell",
	     kThree,
	     kEarlier,
	     "clipboard.lock@1",
	     "click aaa 0\nclick aaa 2\nclick cut\n",
	     Trace("Snipwell")
	         .three()
	         .received("0")
	         .received("2")
	         .received("'cutt'")
	         .transfer()
	         .line("Could not remove previous attributes from clipboard.\n")
	         .moved("Author", "Ann")
	         .unticked()
	         .moved("Title", "Notes")
	         .closed(),
	     {kThree[1]},
	     shown_record({"Old", "Author", "Title"}, {"stale", "Ann", "Notes"}) +
	         "text/plain 'CSTR' 1\n  [0] \"other program\"\n",
	     not_opened},

	    {"cut: a refused lock for one pair skips that row only",
	     "Snipwell",
	     kThree,
	     {},
	     "clipboard.lock@3",
	     "click tick\nclick cut\n",
	     Trace(all_cut)
	         .moved("Author", "Ann")
	         .moved("Comment", "hello")
	         .line("Could not lock clipboard.\n")
	         .moved("Title", "Notes")
	         .closed(),
	     {kThree[1]},
	     shown_record({"Author", "Title"}, {"Ann", "Notes"}),
	     not_opened},

	    {"no data message for a pair: that row is skipped",
	     "Snipwell",
	     kThree,
	     {},
	     "clipboard.data@2",
	     "click tick\nclick cut\n",
	     Trace(all_cut)
	         .moved("Author", "Ann")
	         .line("be_clipboard->Data(): ")
	         .moved("Comment", "hello")
	         .moved("Title", "Notes")
	         .closed(),
	     {kThree[0]},
	     shown_record({"Comment", "Title"}, {"hello", "Notes"}),
	     not_opened},
	};
}

// A scenario's test name: its title in words run together, each starting
// with a capital ("cut: a pair ..." is CutAPair...).
std::string scenario_name(const testing::TestParamInfo<Scenario>& info)
{
	// Googletest accepts letters, digits and underscores in such a name and stops the program when
	// two are the same. Titles that differ only in punctuation would run together into one name.
	std::string name;
	bool word_start = true;
	for (const char c : std::string(info.param.title)) {
		// The cast matters where char is signed: a negative value other than EOF is undefined for
		// isalnum and toupper.
		if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
			word_start = true;
			continue;
		}
		// Only the first character after a gap is raised; the others keep their case, and a digit
		// passes through toupper unchanged.
		name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
		word_start = false;
	}
	return name;
}

// One scenario: its run's standard output, the end of its standard error,
// its exit status, the file's attributes and the clipboard afterwards.
class SelectionScenario : public SelectionEndToEnd, public testing::WithParamInterface<Scenario> {};

// The steps must keep this order: seed the clipboard, run the add-on with its faults, look at the
// file, then ask the tool for the clipboard. The clipboard outlives each process on env's boot
// volume, which is how one run's record reaches the next.
TEST_P(SelectionScenario, GivesItsTraceAttributesAndClipboard)
{
	const Scenario& s = GetParam();
	IsolatedEnv env(s.script);
	ASSERT_TRUE(env.ok());
	const std::string file = make_subject(env, s.attrs);
	ASSERT_FALSE(file.empty());
	// Seeding is a run of its own without faults, so it does not use up any of the calls that a
	// fault counts. With no seed the tool is not run and the add-on finds a clipboard that was
	// never written.
	if (!s.seed.empty()) {
		std::vector<std::string> args = {"set"};
		args.insert(args.end(), s.seed.begin(), s.seed.end());
		RunResult seeded = run_clipboard_tool(env, args);
		ASSERT_TRUE(seeded.exited(0)) << seeded.describe();
	}

	RunResult run = run_addon(env, s.addon, {file}, s.faults);
	// Not every failure in a trace changes the status: a pair that AddString refuses or a Clear
	// that fails has no report, and the host still exits with 0.
	ASSERT_TRUE(run.exited(s.report.empty() ? 0 : 4)) << run.describe();
	EXPECT_EQ(fold_dumps(run.out, DumpCode::kShown), s.out) << run.describe();
	std::string report = s.report;
	// Only the first "@" is replaced, which is enough for the one report that names the file. The
	// path is known only now, because each env has a folder of its own.
	if (const size_t at = report.find('@'); at != std::string::npos)
		report.replace(at, 1, file);
	// The smaller of the two sizes keeps the subtraction from wrapping when standard error is
	// shorter than the report. With 100 bytes of error and a report of 80 it compares from byte
	// 20; with an empty report it compares nothing, and the next check does the work.
	EXPECT_EQ(run.err.substr(run.err.size() - std::min(run.err.size(), report.size())), report)
	    << run.err;
	// The report must be the first complaint of its kind as well as the last text: the search
	// finds the earliest "could not", which has to be where the report starts. A scenario without
	// a report must have none. A new report therefore has to begin with these words.
	EXPECT_EQ(run.err.find("wellkit: could not"),
	          report.empty() ? std::string::npos : run.err.size() - report.size())
	    << run.err;
	// A script line that cannot be played is reported as "input line N". Without this check a
	// mistyped script could pass in a scenario that expects little to happen.
	EXPECT_EQ(run.err.find("input line"), std::string::npos) << run.err;
	// The add-on beeps exactly when its emptying commit fails.
	EXPECT_EQ(run.err.find("wellkit: beep\n") != std::string::npos,
	          s.out.find("Could not commit remove action.\n") != std::string::npos)
	    << run.err;
	// Read from the file itself, so this does not rest on what the add-on printed about its
	// removals.
	EXPECT_EQ(read_xattrs(file), s.attrs_after);

	// The tool runs without the scenario's faults; a fault such as clipboard.lock@* would
	// otherwise stop it from showing what was left.
	RunResult shown = run_clipboard_tool(env, {"show"});
	ASSERT_TRUE(shown.exited(0)) << shown.describe();
	EXPECT_EQ(shown.out, s.clipboard_after);
}

// The tests appear as SelectionEndToEnd/SelectionScenario.GivesItsTraceAttributesAndClipboard/
// followed by the scenario's name, which is what a test filter has to match.
INSTANTIATE_TEST_SUITE_P(SelectionEndToEnd, SelectionScenario, testing::ValuesIn(scenarios()),
                         scenario_name);

// Separates two kinds of trouble. A script that is at fault, by a line that cannot be played or by
// being unreadable, gives status 3; input that merely ran out, or an unknown backend name, is
// mentioned on standard error and the run still ends with 0.
TEST_F(SelectionEndToEnd, WhatTheScriptLackedIsSaidAndAFaultyScriptExitsWithThree)
{
	// The alert as the headless backend writes it, with each line of its text indented by two
	// spaces. The line holding nothing but the indent is an empty line of the alert's text and
	// must keep its two spaces.
	const std::string about_block =
	    "wellkit: alert (no title) (info, width as usual)\n"
	    "  Dupwell v001\n"
	    "  \n"
	    "  Made by Korvendal.\n"
	    "  Copies the string attributes you tick from a file to the clipboard.\n"
	    "  buttons: 0 [Oki]\n";
	const struct {
		const char* what;
		const char* addon;
		const char* ui;     // WELLKIT_UI, headless when NULL
		const char* script; // WELLKIT_INPUT's script, none when NULL
		const char* input;  // WELLKIT_INPUT itself, when not NULL
		// The whole of standard error, not a part of it, so an extra message fails the case.
		std::string err;
		int status;
		// Shows how far the script was played. In the first case "press Copy" finds no such button
		// in the Cut window, yet the two lines after it still run, so Author is gone and Comment
		// and Title remain.
		Xattrs attrs_after;
	} cases[] = {
	    {"a line that cannot be played is reported, the rest is played",
	     "Snipwell",
	     nullptr,
	     "press Copy\ntick Author\npress Cut\n",
	     nullptr,
	     "wellkit: input line 1: no button \"Copy\" in the front window\n",
	     3,
	     {kThree[1], kThree[2]}},
	    {"a script that cannot be read is reported and played as empty", "Snipwell", nullptr,
	     nullptr, "/dev/zero",
	     "wellkit: cannot read the input script \"/dev/zero\": not a regular file, a pipe or a "
	     "FIFO\n",
	     3, kThree},
	    {"without a script the window says it closes at once", "Snipwell", nullptr, nullptr,
	     nullptr,
	     "wellkit: the window \"Attribute Cut\" closes at once for lack of input (headless, and "
	     "no WELLKIT_INPUT names a script)\n",
	     0, kThree},
	    {"an alert left unanswered says which button it took", "Dupwell", nullptr, "press About\n",
	     nullptr,
	     about_block + "wellkit: for lack of input, the alert takes its first button: 0 [Oki]\n", 0,
	     kThree},
	    {"an unknown WELLKIT_UI lists the valid ones", "Snipwell", "windows",
	     "tick Author\npress Cancel\n", nullptr,
	     "wellkit: unknown WELLKIT_UI \"windows\" (the valid ones are fltk, terminal and "
	     "headless); running headless\n",
	     0, kThree},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		IsolatedEnv env(c.script != nullptr ? c.script : "");
		ASSERT_TRUE(env.ok());
		if (c.ui != nullptr)
			env.set("WELLKIT_UI", c.ui);
		// A value given for the variable wins over a script. When a case has neither, the variable
		// must be absent and not merely name an empty script, since the expected message says that
		// no WELLKIT_INPUT names one.
		if (c.input != nullptr)
			env.set("WELLKIT_INPUT", c.input);
		else if (c.script == nullptr)
			env.set("WELLKIT_INPUT", kUnsetVariable);
		const std::string file = make_subject(env, kThree);
		ASSERT_FALSE(file.empty());
		const RunResult run = run_addon(env, c.addon, {file});
		EXPECT_TRUE(run.exited(c.status)) << run.describe();
		EXPECT_EQ(run.err, c.err);
		// The window must have been opened and taken down in order in every case, also where there
		// was nothing to play.
		EXPECT_NE(run.out.find("window destructor\n"), std::string::npos) << run.out;
		EXPECT_EQ(read_xattrs(file), c.attrs_after);
	}
}

TEST_F(SelectionEndToEnd, NothingSelectedMakesTheShownFolderTheSubject)
{
	// The Copy build has four views named "about", and the script picks one by its index in the
	// window's order: 0 is the line with the file's name, 1 the About button, 2 Cancel and 3 Copy.
	// The line between the two clicks answers the alert that About opens.
	IsolatedEnv env("click about 1\nanswer 0\nclick about 2\n");
	ASSERT_TRUE(env.ok());
	// This has to be the same folder that run_addon() hands to the host as the one shown, or the
	// attribute below would sit on a folder nobody reads.
	const std::string folder = env.file("files");
	ASSERT_TRUE(make_dirs(folder));
	// Nine bytes: the eight of the text and the closing NUL that makes it read as a string.
	ASSERT_TRUE(set_xattr(folder, "Comment", std::string("a folder", 9)));

	RunResult run = run_addon(env, "Dupwell", {});
	ASSERT_TRUE(run.exited(0)) << run.describe();
	// The first status is that of finding a selected entry, which fails here because there is
	// none; the second shows that the folder could be opened in its place.
	EXPECT_EQ(fold_dumps(run.out, DumpCode::kShown), Trace("Dupwell", "B_NAME_NOT_FOUND", "B_OK")
	                                                     .lists({{"Comment", "a folder"}})
	                                                     .received("'abou'")
	                                                     .received("'canc'")
	                                                     .closed());
}

TEST_F(SelectionEndToEnd, OnlyTheFirstSelectedEntryIsTheSubject)
{
	// Each case selects its entry first and a.txt second.
	struct Case {
		const char* first;
		Trace listed; // to the reader's and the constructor's lines
	};
	const Case cases[] = {
	    {"b.txt", Trace("Snipwell").lists({{"B", "beta"}})},
	    // A selected link stands for itself, and a link carries no attributes.
	    {"link", Trace("Snipwell").listed(0)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.first);
		IsolatedEnv env("click cancel\n");
		ASSERT_TRUE(env.ok());
		ASSERT_TRUE(make_dirs(env.file("files")));
		ASSERT_TRUE(write_file(env.file("files/a.txt"), "a"));
		ASSERT_TRUE(write_file(env.file("files/b.txt"), "b"));
		// The two files carry different names and values, so the trace tells which of them was
		// read. A row for A in either case would mean that the second entry, or the link's target,
		// had been taken.
		ASSERT_TRUE(set_xattr(env.file("files/a.txt"), "A", std::string("alpha", 6)));
		ASSERT_TRUE(set_xattr(env.file("files/b.txt"), "B", std::string("beta", 5)));
		// The target is relative to the link's own folder, so the link does lead to a.txt and its
		// attribute. An empty window therefore cannot be put down to a broken link.
		ASSERT_EQ(symlink("a.txt", env.file("files/link").c_str()), 0);

		RunResult run = run_addon(
		    env, "Snipwell", {env.file(std::string("files/") + c.first), env.file("files/a.txt")});
		ASSERT_TRUE(run.exited(0)) << run.describe();
		// The case's trace is const, so a copy of it is extended with the lines that closing adds.
		EXPECT_EQ(fold_dumps(run.out, DumpCode::kShown),
		          Trace(c.listed).received("'canc'").closed());
	}
}

TEST_F(SelectionEndToEnd, SubjectThatCannotBeOpenedGivesAnEmptyWindow)
{
	// A socket is an entry, but no node can be opened on it. The transfer
	// still empties the clipboard.
	IsolatedEnv env("click cut\n");
	ASSERT_TRUE(env.ok());
	ASSERT_TRUE(make_dirs(env.file("files")));
	const std::string socket_path = env.file("files/sock");
	ASSERT_TRUE(make_socket(socket_path));
	// An earlier record and another program's field are put there first; on a clipboard that was
	// empty from the start, the emptying would leave nothing to see.
	std::vector<std::string> seed = {"set"};
	seed.insert(seed.end(), kEarlier.begin(), kEarlier.end());
	RunResult seeded = run_clipboard_tool(env, seed);
	ASSERT_TRUE(seeded.exited(0)) << seeded.describe();

	RunResult run = run_addon(env, "Snipwell", {socket_path});
	ASSERT_TRUE(run.exited(0)) << run.describe();
	// The entry is found (B_OK) but opening it fails (B_ERROR). The add-on goes on with no rows,
	// and the transfer still runs to its end without an error status.
	EXPECT_EQ(
	    fold_dumps(run.out, DumpCode::kShown),
	    Trace("Snipwell", "B_OK", "B_ERROR").listed(0).received("'cutt'").transfer().closed());
	RunResult shown = run_clipboard_tool(env, {"show"});
	ASSERT_TRUE(shown.exited(0)) << shown.describe();
	EXPECT_EQ(shown.out, "");
}

// Fixes the layout of both builds view by view. The dump is also the key to the scripts of the
// other tests, since it shows the names and the order by which they reach a view.
TEST_F(SelectionEndToEnd, EachBuildHasItsOwnTitleAndButtons)
{
	struct Case {
		const char* addon;
		const char* close; // the script line that closes the window
		const char* title;
		const char* cancel_name;
		const char* transfer_name;
		const char* transfer_label;
	};
	const Case cases[] = {
	    {"Snipwell", "click cancel", "Attribute Cut", "cancel", "cut", "Cut"},
	    // The Copy build names its Cancel and Copy buttons "about" too.
	    {"Dupwell", "click about 2", "Attribute Copy", "about", "about", "Copy"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.addon);
		// The dump has to come before the line that closes the window.
		IsolatedEnv env(std::string("dump\n") + c.close + "\n");
		ASSERT_TRUE(env.ok());
		Xattrs attrs = kThree;
		// An attribute of no bytes gets no row: the expected dump has three rows although the file
		// has four attributes.
		attrs.emplace_back("Empty", "");
		const std::string file = make_subject(env, attrs);
		ASSERT_FALSE(file.empty());

		RunResult run = run_addon(env, c.addon, {file});
		ASSERT_TRUE(run.exited(0)) << run.describe();
		// The endings that rows and buttons share. Two of them start with the quote that closes
		// the text before them, so the pieces must be joined without a quote of their own. A row
		// starts with its box enabled and its text disabled, because nothing is ticked yet.
		const std::string control = "\" value=0 enabled=0 divider=90\n";
		const std::string box = "label=\"bbb\" value=0 enabled=1\n";
		const std::string button = "\" value=0 enabled=1\n";
		// Rows stand 30 apart from 40 down, so with three of them the buttons start at 40 + 3 * 30
		// = 130 and the window is 80 + 3 * 30 = 170 high. With one row the same sum gives 110, the
		// height that the tests of the saved position expect.
		EXPECT_EQ(run.err,
		          std::string("window \"") + c.title + "\" frame=(0,0,380,170)\n" +
		              "  BView \"main\" frame=(0,0,380,170) color=(200,200,200,0)\n"
		              "    BStringView \"about\" frame=(10,10,380,30) text=\"File:        "
		              "notes.txt\"\n"
		              "    BTextControl \"attr\" frame=(10,40,330,60) label=\"Author\" text=\"Ann" +
		              control + "    BCheckBox \"aaa\" frame=(340,40,360,60) " + box +
		              "    BTextControl \"attr\" frame=(10,70,330,90) label=\"Comment\" "
		              "text=\"hello" +
		              control + "    BCheckBox \"aaa\" frame=(340,70,360,90) " + box +
		              "    BTextControl \"attr\" frame=(10,100,330,120) label=\"Title\" "
		              "text=\"Notes" +
		              control + "    BCheckBox \"aaa\" frame=(340,100,360,120) " + box +
		              "    BButton \"about\" frame=(10,130,60,150) label=\"About" + button +
		              "    BButton \"tick\" frame=(140,130,240,150) label=\"Invert Selection" +
		              button + "    BButton \"" + c.cancel_name +
		              "\" frame=(250,130,300,150) label=\"Cancel" + button + "    BButton \"" +
		              c.transfer_name + "\" frame=(310,130,360,150) label=\"" + c.transfer_label +
		              button);
	}
}

// Reads the window-location settings file: B_OK with its point, or the
// reason it could not be read.
status_t saved_location(const std::string& path, BPoint* where, uint32* what)
{
	// The file holds a flattened BMessage. Bytes that are no message end in Unflatten's error, and
	// a message without a point named "winloc" in FindPoint's; in the first case neither output is
	// set.
	std::string bytes = read_file(path);
	BMessage settings;
	status_t result = settings.Unflatten(bytes.data(), bytes.size());
	if (result != B_OK)
		return result;
	*what = settings.what;
	return settings.FindPoint("winloc", where);
}

// Three runs on one boot volume, each depending on the file the run before it left: Copy saves,
// Cut opens there and saves again, and Copy then meets a damaged file. The two add-ons share one
// settings file, so a position saved by one moves the other.
TEST_F(SelectionEndToEnd, ClosingSavesThePositionForTheNextWindowOfEither)
{
	IsolatedEnv env("move 120 80\nclose\n");
	ASSERT_TRUE(env.ok());
	const std::string file = make_subject(env, {kThree[1]});
	ASSERT_FALSE(file.empty());
	const std::string settings = settings_file(env);
	ASSERT_FALSE(settings.empty());
	RunResult saved = run_addon(env, "Dupwell", {file});
	ASSERT_TRUE(saved.exited(0)) << saved.describe();
	BPoint where;
	// Starts at 1 so that the 0 expected below must have come from the file.
	uint32 what = 1;
	ASSERT_EQ(saved_location(settings, &where, &what), B_OK);
	EXPECT_EQ(what, 0u);
	EXPECT_EQ(where, BPoint(120, 80));
	struct stat st;
	ASSERT_EQ(stat(settings.c_str(), &st), 0);
	// The mask drops the file's type and leaves the permission bits: its owner may read and write
	// it, and nobody else may.
	EXPECT_EQ(st.st_mode & 0777, 0600u);

	// The Cut window opens there; closing it by Cancel saves again.
	ASSERT_TRUE(env.set_input("dump\nclick cancel\n"));
	RunResult cut = run_addon(env, "Snipwell", {file});
	ASSERT_TRUE(cut.exited(0)) << cut.describe();
	// The saved point is the top left corner. The window is 380 wide and, with its one row, 110
	// high, so it ends at 120 + 380 = 500 and 80 + 110 = 190.
	EXPECT_NE(cut.err.find("(120,80,500,190)"), std::string::npos) << cut.err;
	ASSERT_EQ(saved_location(settings, &where, &what), B_OK);
	EXPECT_EQ(where, BPoint(120, 80));
	// Rewritten in place: the same file, not a new one.
	struct stat again;
	ASSERT_EQ(stat(settings.c_str(), &again), 0);
	// The inode stays the same only if the file was written where it is; a new file renamed over
	// it would have another.
	EXPECT_EQ(again.st_ino, st.st_ino);

	// A damaged settings file is no position: the window opens at the origin.
	ASSERT_TRUE(write_file(settings, "not a message"));
	// No line closes the window here: it closes when the script runs out, and the run still ends
	// with 0.
	ASSERT_TRUE(env.set_input("dump\n"));
	RunResult damaged = run_addon(env, "Dupwell", {file});
	ASSERT_TRUE(damaged.exited(0)) << damaged.describe();
	EXPECT_NE(damaged.err.find("(0,0,380,110)"), std::string::npos) << damaged.err;
}

// Something else in the settings file's place (a link to a file elsewhere,
// a FIFO, a device node) is neither read nor written: the window opens at
// the origin, closes as usual, and what was there stays as it was.
TEST_F(SelectionEndToEnd, ASettingsFileThatIsNoPlainFileIsLeftAlone)
{
	// A position that would be perfectly usable. If the add-on followed the link, the window would
	// open at (300,200), so the origin expected below proves something.
	BMessage elsewhere;
	ASSERT_EQ(elsewhere.AddPoint("winloc", BPoint(300, 200)), B_OK);
	std::string position(static_cast<size_t>(elsewhere.FlattenedSize()), '\0');
	ASSERT_EQ(elsewhere.Flatten(position.data(), static_cast<ssize_t>(position.size())), B_OK);
	// Each maker has to leave something at the settings path itself, since that path is looked at
	// with lstat before and after the run.
	struct Case {
		const char* what;
		// Puts something at settings; returns the path to watch, or ""
		// when it cannot be made here.
		std::function<std::string(const std::string& settings, const std::string& root)> make;
	};
	const Case cases[] = {
	    {"a link to a file elsewhere",
	     [&](const std::string& settings, const std::string& root) {
		     const std::string target = root + "/precious";
		     if (!write_file(target, position) || symlink(target.c_str(), settings.c_str()) != 0)
			     return std::string();
		     // The target is watched rather than the link, because an open that follows the link
		     // reaches the target.
		     return target;
	     }},
	    {"a FIFO",
	     [](const std::string& settings, const std::string&) {
		     // Opening a FIFO can wait for the other end, so an add-on that opened this one might
		     // hang as well as fail the check.
		     return mkfifo(settings.c_str(), 0600) == 0 ? settings : std::string();
	     }},
	    {"a device node",
	     [](const std::string& settings, const std::string&) {
		     // Making a device node takes a privilege that an ordinary user lacks; the case is
		     // then skipped with the reason.
		     return mknod(settings.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0 ? settings
		                                                                        : std::string();
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		IsolatedEnv env("dump\nmove 120 80\nclose\n");
		ASSERT_TRUE(env.ok());
		const std::string file = make_subject(env, {kThree[1]});
		ASSERT_FALSE(file.empty());
		const std::string settings = settings_file(env);
		ASSERT_FALSE(settings.empty());
		const std::string watched = c.make(settings, env.root());
		if (watched.empty()) {
			// errno still holds the reason from the failed maker, so no call that may change it
			// belongs in between. The loop goes on instead of skipping the test, because the other
			// cases can still run.
			std::printf("skipped \"%s\": cannot be made here (%s)\n", c.what, std::strerror(errno));
			continue;
		}
		struct stat before;
		// lstat looks at what stands there without following it; stat would describe the link's
		// target and miss a link that had been replaced.
		ASSERT_EQ(lstat(settings.c_str(), &before), 0);
		RunResult run;
		// The run happens inside the watch, and its result is carried out through the variable
		// captured by reference. Compared with a definite false, an empty result fails too, so a
		// run that could not be watched does not count as one that opened nothing.
		const std::optional<bool> opened =
		    opened_during(watched, [&] { run = run_addon(env, "Snipwell", {file}); });
		ASSERT_TRUE(run.exited(0)) << run.describe();
		EXPECT_EQ(opened, std::optional<bool>(false))
		    << "what stands in the settings file's place was opened";
		// The script moves the window and closes it, which would save the position over a plain
		// file. The trace must look like that of any other run.
		EXPECT_EQ(fold_dumps(run.out, DumpCode::kShown),
		          Trace("Snipwell").lists({{"Comment", "hello"}}).closed());
		EXPECT_NE(run.err.find("(0,0,380,110)"), std::string::npos) << run.err;
		struct stat after;
		ASSERT_EQ(lstat(settings.c_str(), &after), 0);
		// The same inode and mode mean that the object was neither replaced nor changed in type or
		// permissions.
		EXPECT_EQ(after.st_ino, before.st_ino);
		EXPECT_EQ(after.st_mode, before.st_mode);
		// Only the link case has contents to compare: there watched is a plain file, while reading
		// the FIFO here could wait for a writer that never comes.
		if (S_ISLNK(before.st_mode)) {
			EXPECT_EQ(read_file(watched), position);
		}
	}
}

// Each case writes the settings file by hand and reads the frame from the dump, so what is tested
// is the reading of a position, apart from the saving of it.
TEST_F(SelectionEndToEnd, SavedPointIsUsedUnchangedWhenItIsAPosition)
{
	struct Case {
		const char* what;
		BMessage settings;
		const char* frame; // the window's frame as the dump shows it
	};
	BMessage nan_point(0);
	// One bad coordinate spoils the whole point: the window opens at (0,0), not at (0,10).
	nan_point.AddPoint("winloc", BPoint(std::nanf(""), 10));
	BMessage off_screen(0);
	// Expected as it stands: -40 + 380 = 340 and 5000 + 110 = 5110, with no pull back onto the
	// screen.
	off_screen.AddPoint("winloc", BPoint(-40, 5000));
	BMessage inside(0);
	inside.AddPoint("winloc", BPoint(300, 200));
	BMessage not_a_point(0);
	// The right name with the wrong type. A lookup for a point does not accept the integer, and
	// the window falls back to the origin.
	not_a_point.AddInt32("winloc", 300);
	const Case cases[] = {
	    {"a point on the screen", inside, "(300,200,680,310)"},
	    // No test against the screen's bounds.
	    {"a point off the screen", off_screen, "(-40,5000,340,5110)"},
	    // A coordinate that is not a number is no position.
	    {"a point that is not a number", nan_point, "(0,0,380,110)"},
	    {"winloc of another type", not_a_point, "(0,0,380,110)"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		IsolatedEnv env("dump\nclick cancel\n");
		ASSERT_TRUE(env.ok());
		const std::string file = make_subject(env, {kThree[1]});
		ASSERT_FALSE(file.empty());
		// Flatten writes into the caller's buffer, so the string is given its full size first.
		std::string bytes(static_cast<size_t>(c.settings.FlattenedSize()), '\0');
		ASSERT_EQ(c.settings.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
		const std::string settings = settings_file(env);
		ASSERT_FALSE(settings.empty());
		ASSERT_TRUE(write_file(settings, bytes));

		RunResult run = run_addon(env, "Snipwell", {file});
		ASSERT_TRUE(run.exited(0)) << run.describe();
		// The dump comes first on standard error and starts with the window's own line, the one
		// that holds the frame on the screen.
		EXPECT_EQ(run.err.substr(0, run.err.find('\n')),
		          std::string("window \"Attribute Cut\" frame=") + c.frame)
		    << run.err;
	}
}

} // namespace
} // namespace wellkit::test
