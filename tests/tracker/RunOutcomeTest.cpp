// What a run's tally comes to in words: the host's lines on standard error
// and the notification of a run from a menu, for tallies a run can leave.
#include <gtest/gtest.h>

#include <Errors.h>

#include <string>
#include <vector>

#include "RunOutcome.h"

namespace wellkit {
namespace {

using Kind = PlatformEvent::Kind;
using Failure = OutcomeTally::Failure;

// Feeds hand-built OutcomeTally values to outcome_report and outcome_notification and compares the
// complete text each one gives, so a change of wording, punctuation or line end shows up as a
// failure. The tallies are plain data filled in here; no clipboard, file or add-on is touched. One
// table holds both views of a tally, because the standard error text carries full paths while the
// notification carries leaf names and a closing line that points to the log. A second test checks
// status_reason by itself, whose phrases end the failure lines in the table.
const char kLog[] = "/home/ann/.local/state/wellkit/Dropwell.log";

// A paste's tally: reads as many as files, writes as counted.
OutcomeTally paste(uint64 writes, uint64 files, std::vector<std::string> names,
                   std::vector<Failure> failures = {})
{
	// The number of reads is 2 whatever the other arguments are; a case that needs another number
	// sets it afterwards, as the locked clipboard does with 0.
	OutcomeTally tally;
	tally.reads = 2;
	tally.writes = writes;
	tally.files = files;
	tally.names = std::move(names);
	tally.failures = std::move(failures);
	return tally;
}

// Stands for one file that refused each of the given names once, so the count of failures equals
// the count of names: {"a", "b"} gives 2.
Failure write_failure(const std::string& file, std::vector<std::string> names,
                      status_t status = B_PERMISSION_DENIED)
{
	// Taken before names is moved into the result. The braces are evaluated from left to right, so
	// calling size() in the last place would look at a vector already moved from.
	const uint64 times = names.size();
	return {Kind::kAttributeWrite, status, file, std::move(names), times};
}

TEST(RunOutcomeTest, SaysWhatHappenedFromTheTally)
{
	// Compared with the 2 reads that paste() sets, 2 empty ones mean that no read found anything,
	// which is worded as an empty clipboard.
	OutcomeTally empty = paste(0, 0, {});
	empty.empty_reads = 2;
	OutcomeTally other_content = paste(0, 0, {});
	// Only 1 of the 2 reads was empty, so the clipboard held something, yet no attribute was
	// written: this is worded as holding no attributes.
	other_content.empty_reads = 1;
	// Built without paste(), since a copy has commits and no files. With no failures it must give
	// neither a report nor a notification, unlike a good paste, which is announced.
	OutcomeTally copied;
	copied.reads = 1;
	copied.commits = 3;
	OutcomeTally copy_failed = copied;
	// One failure record that stands for 2 failed commits; its count comes out as "(2 times)". The
	// 3 commits kept from the good copy must not hide it.
	copy_failed.failures = {{Kind::kClipboardCommit, B_DEVICE_FULL, "", {}, 2}};
	// Starts from the good copy, not from the failed one, so the removal is the only failure to be
	// told.
	OutcomeTally cut_failed = copied;
	cut_failed.removals = 1;
	// The summary says "2 attributes" after the failed names, not 1 after the removals set above.
	cut_failed.failures = {
	    {Kind::kAttributeRemoval, B_READ_ONLY_DEVICE, "/r/subject", {"a", "b"}, 2}};
	OutcomeTally locked = paste(0, 0, {});
	// With no read done and 3 failed tries, the summary says that nothing was pasted because the
	// clipboard could not be opened, rather than that it was empty.
	locked.reads = 0;
	locked.failures = {{Kind::kClipboardRead, B_TIMED_OUT, "", {}, 3}};
	OutcomeTally partly_locked = paste(2, 1, {"a", "b"});
	// A failure that happened once is worded without a count. As one file did get its attributes,
	// the summary tells both halves, joined by a semicolon.
	partly_locked.failures = {{Kind::kClipboardRead, B_ERROR, "", {}, 1}};
	// Two more than are spelled out: five names are quoted and the rest become "and 2 more".
	std::vector<std::string> seven = {"n1", "n2", "n3", "n4", "n5", "n6", "n7"};

	// Each row pairs a tally with all the texts expected from it. The summary and body are
	// compared only where a notification is due, so the quiet rows leave them empty.
	const struct {
		const char* what;
		OutcomeTally tally;
		// One line for each failure, with none left out: five refused files give five lines.
		std::string report; // standard error
		bool notified;      // whether a notification is due
		std::string summary;
		// Names at most three files here: with five refused, three get a line and "And 2 more
		// files." stands for the others. It stays empty when there is no failure, and then the log
		// is not mentioned either.
		std::string body;
	} cases[] = {
	    {"a good paste", paste(12, 4, {"a", "b", "c"}), "", true,
	     "Pasted 3 attributes onto 4 files", ""},
	    {"one pair onto one file", paste(1, 1, {"a"}), "", true, "Pasted 1 attribute onto 1 file",
	     ""},
	    {"a paste with one file refused",
	     paste(2, 1, {"a", "b"}, {write_failure("/h/locked", {"a", "b"})}),
	     "wellkit: could not write 2 attributes (\"a\", \"b\") onto /h/locked: permission denied "
	     "(B_PERMISSION_DENIED)\n",
	     true, "Pasted 2 attributes onto 1 file; could not paste onto 1 file",
	     "Could not write 2 attributes (\"a\", \"b\") onto locked: permission denied "
	     "(B_PERMISSION_DENIED).\nDetails in " +
	         std::string(kLog)},
	    {"every file refused",
	     paste(0, 0, {}, {write_failure("/h/x", {"a"}), write_failure("/h/y", {"a"})}),
	     "wellkit: could not write the attribute \"a\" onto /h/x: permission denied "
	     "(B_PERMISSION_DENIED)\nwellkit: could not write the attribute \"a\" onto /h/y: "
	     "permission denied (B_PERMISSION_DENIED)\n",
	     true, "Could not paste onto 2 files",
	     "Could not write the attribute \"a\" onto x: permission denied (B_PERMISSION_DENIED).\n"
	     "Could not write the attribute \"a\" onto y: permission denied (B_PERMISSION_DENIED).\n"
	     "Details in " +
	         std::string(kLog)},
	    {"many names, many files: a few are named",
	     paste(0, 0, {},
	           {write_failure("/h/1", seven, B_READ_ONLY_DEVICE), write_failure("/h/2", {"a"}),
	            write_failure("/h/3", {"a"}), write_failure("/h/4", {"a"}),
	            write_failure("/h/5", {"a"})}),
	     "wellkit: could not write 7 attributes (\"n1\", \"n2\", \"n3\", \"n4\", \"n5\", and 2 "
	     "more) onto /h/1: the file system is read-only (B_READ_ONLY_DEVICE)\n"
	     "wellkit: could not write the attribute \"a\" onto /h/2: permission denied "
	     "(B_PERMISSION_DENIED)\n"
	     "wellkit: could not write the attribute \"a\" onto /h/3: permission denied "
	     "(B_PERMISSION_DENIED)\n"
	     "wellkit: could not write the attribute \"a\" onto /h/4: permission denied "
	     "(B_PERMISSION_DENIED)\n"
	     "wellkit: could not write the attribute \"a\" onto /h/5: permission denied "
	     "(B_PERMISSION_DENIED)\n",
	     true, "Could not paste onto 5 files",
	     "Could not write 7 attributes (\"n1\", \"n2\", \"n3\", \"n4\", \"n5\", and 2 more) onto "
	     "1: "
	     "the file system is read-only (B_READ_ONLY_DEVICE).\n"
	     "Could not write the attribute \"a\" onto 2: permission denied (B_PERMISSION_DENIED).\n"
	     "Could not write the attribute \"a\" onto 3: permission denied (B_PERMISSION_DENIED).\n"
	     "And 2 more files.\nDetails in " +
	         std::string(kLog)},
	    {"a name that would speak to the terminal is written out",
	     paste(0, 0, {}, {write_failure("/h/\x1b]2;x\x07", {"t\x1b"})}),
	     "wellkit: could not write the attribute \"t\\x1b\" onto /h/\\x1b]2;x\\x07: permission "
	     "denied (B_PERMISSION_DENIED)\n",
	     true, "Could not paste onto 1 file",
	     "Could not write the attribute \"t\\x1b\" onto \\x1b]2;x\\x07: permission denied "
	     "(B_PERMISSION_DENIED).\nDetails in " +
	         std::string(kLog)},
	    {"an empty clipboard", empty, "wellkit: the clipboard is empty: nothing was pasted\n", true,
	     "Nothing was pasted: the clipboard is empty", ""},
	    {"a clipboard of something else", other_content,
	     "wellkit: the clipboard holds no attributes: nothing was pasted\n", true,
	     "Nothing was pasted: the clipboard holds no attributes", ""},
	    {"a clipboard that stays locked", locked,
	     "wellkit: could not open the clipboard (3 times): it stayed locked by another program "
	     "(B_TIMED_OUT)\n",
	     true, "Nothing was pasted: the clipboard could not be opened",
	     "Could not open the clipboard (3 times): it stayed locked by another program "
	     "(B_TIMED_OUT).\nDetails in " +
	         std::string(kLog)},
	    {"a paste that could not open the clipboard for one file", partly_locked,
	     "wellkit: could not open the clipboard: it failed (B_ERROR)\n", true,
	     "Pasted 2 attributes onto 1 file; could not open the clipboard",
	     "Could not open the clipboard: it failed (B_ERROR).\nDetails in " + std::string(kLog)},
	    {"a good copy is quiet", copied, "", false, "", ""},
	    {"a copy whose commits failed", copy_failed,
	     "wellkit: could not write to the clipboard (2 times): no room left on the file system "
	     "(B_DEVICE_FULL)\n",
	     true, "Could not write to the clipboard",
	     "Could not write to the clipboard (2 times): no room left on the file system "
	     "(B_DEVICE_FULL).\nDetails in " +
	         std::string(kLog)},
	    {"a cut whose removals failed", cut_failed,
	     "wellkit: could not remove 2 attributes (\"a\", \"b\") from /r/subject: the file system "
	     "is read-only (B_READ_ONLY_DEVICE)\n",
	     true, "Could not remove 2 attributes",
	     "Could not remove 2 attributes (\"a\", \"b\") from subject: the file system is read-only "
	     "(B_READ_ONLY_DEVICE).\nDetails in " +
	         std::string(kLog)},
	    {"a run that touched nothing", OutcomeTally(), "", false, "", ""},
	};
	for (const auto& c : cases) {
		// The checks below do not stop the loop, so the row's name is attached to tell which case
		// a failure belongs to.
		SCOPED_TRACE(c.what);
		EXPECT_EQ(outcome_report(c.tally), c.report);
		NotificationText text;
		// The returned flag is checked first, because the text is looked at only when a
		// notification is due.
		EXPECT_EQ(outcome_notification(c.tally, kLog, &text), c.notified);
		if (c.notified) {
			EXPECT_EQ(text.summary, c.summary);
			EXPECT_EQ(text.body, c.body);
		}
	}
}

// A known status gives a phrase followed by the constant's name in brackets; one without a phrase
// must still be identifiable by its number.
TEST(RunOutcomeTest, NamesEveryStatusItKnowsAndShowsTheOthers)
{
	EXPECT_EQ(status_reason(B_PERMISSION_DENIED), "permission denied (B_PERMISSION_DENIED)");
	EXPECT_EQ(status_reason(B_UNSUPPORTED),
	          "the file system keeps no such attributes (B_UNSUPPORTED)");
	// The value has its top bit set and is negative as a status_t, so the expected text also pins
	// that it is printed as unsigned hexadecimal digits, without a sign.
	EXPECT_EQ(status_reason(static_cast<status_t>(0x80001234)), "error 0x80001234");
}

} // namespace
} // namespace wellkit
