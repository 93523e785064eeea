// Putting a run's tally into words.
#include "RunOutcome.h"

#include <Errors.h>
#include <TextEscaping.h>

#include <cstdio>
#include <set>
#include <vector>

namespace wellkit {

namespace {

using Kind = PlatformEvent::Kind;
using Failure = OutcomeTally::Failure;

// At most this many attribute names are listed for one failure, and this
// many files in a notification's body.
constexpr size_t kNamesShown = 5;
constexpr size_t kFilesShown = 3;

// "1 attribute", "3 attributes".
std::string count_of(uint64 count, const char* noun)
{
	// Zero takes the plural too: 0 gives "0 attributes", 1 gives "1 attribute". The "s" lands at
	// the very end, so a noun of two words such as "more file" works as well.
	return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string quoted_name(const std::string& name)
{
	return "\"" + readable_text(name) + "\"";
}

// "the attribute "a"", or "3 attributes ("a", "b", "c")".
std::string attributes_of(const Failure& failure)
{
	if (failure.names.size() == 1)
		return "the attribute " + quoted_name(failure.names.front());
	std::string text = count_of(failure.names.size(), "attribute") + " (";
	for (size_t i = 0; i < failure.names.size() && i < kNamesShown; ++i)
		text += (i == 0 ? "" : ", ") + quoted_name(failure.names[i]);
	// The count in front is the full one, so with seven names the text reads "7 attributes", lists
	// the first five in the brackets and ends with ", and 2 more)".
	if (failure.names.size() > kNamesShown)
		text += ", and " + std::to_string(failure.names.size() - kNamesShown) + " more";
	return text + ")";
}

// " (3 times)" for a clipboard call that failed more than once.
std::string times_of(const Failure& failure)
{
	return failure.times == 1 ? "" : " (" + std::to_string(failure.times) + " times)";
}

std::string leaf_of(const std::string& path)
{
	const size_t slash = path.find_last_of('/');
	// A path that ends in a slash is returned whole, since cutting after the last slash would
	// leave an empty name.
	return slash == std::string::npos || slash + 1 == path.size() ? path : path.substr(slash + 1);
}

// What could not be done, naming the file as given: "could not write the
// attribute "a" onto /home/ann/notes.txt: permission denied (...)".
std::string failure_text(const Failure& failure, const std::string& file)
{
	const std::string why = ": " + status_reason(failure.status);
	switch (failure.kind) {
		case Kind::kAttributeWrite:
			return "could not write " + attributes_of(failure) + " onto " + file + why;
		case Kind::kAttributeRemoval:
			return "could not remove " + attributes_of(failure) + " from " + file + why;
		// Clipboard failures ignore `file`, so their entries may carry an empty one.
		case Kind::kClipboardRead: return "could not open the clipboard" + times_of(failure) + why;
		case Kind::kClipboardCommit:
			return "could not write to the clipboard" + times_of(failure) + why;
	}
	return why;
}

// The distinct files with failures of this kind.
size_t files_failing(const OutcomeTally& tally, Kind kind)
{
	// One file can have several entries of the same kind, so a set is needed to count it once.
	std::set<std::string> files;
	for (const Failure& failure : tally.failures) {
		if (failure.kind == kind)
			files.insert(failure.file);
	}
	return files.size();
}

// For a paste that wrote nothing and failed nothing: why not.
std::string nothing_pasted(const OutcomeTally& tally)
{
	// Both callers get here only for a paste without a failed clipboard read, which by is_paste
	// means reads is above zero. With 2 reads of which 1 was empty, the answer is that the
	// clipboard holds no attributes.
	return tally.empty_reads == tally.reads ? "the clipboard is empty"
	                                        : "the clipboard holds no attributes";
}

// The summary of a run that failed somewhere and is not a paste: what
// failed, kind by kind.
std::string failure_summary(const OutcomeTally& tally)
{
	std::string summary;
	auto add = [&](const std::string& part) { summary += summary.empty() ? part : "; " + part; };
	if (tally.failed(Kind::kClipboardRead) > 0)
		add("could not open the clipboard");
	if (tally.failed(Kind::kClipboardCommit) > 0)
		add("could not write to the clipboard");
	// A count of zero skips the part. With 2 removals and 1 write failed the summary is "could not
	// remove 2 attributes; could not write 1 attribute".
	if (uint64 n = tally.failed(Kind::kAttributeRemoval))
		add("could not remove " + count_of(n, "attribute"));
	if (uint64 n = tally.failed(Kind::kAttributeWrite))
		add("could not write " + count_of(n, "attribute"));
	return summary;
}

// text with its first letter, an ASCII one, upper case.
std::string capitalised(std::string text)
{
	if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
		text[0] = static_cast<char>(text[0] - 'a' + 'A');
	return text;
}

} // namespace

std::string status_reason(status_t status)
{
	struct Known {
		status_t status;
		const char* words;
		const char* name;
	};
	static const Known kKnown[] = {
	    {B_PERMISSION_DENIED, "permission denied", "B_PERMISSION_DENIED"},
	    {B_NOT_ALLOWED, "not allowed", "B_NOT_ALLOWED"},
	    {B_READ_ONLY_DEVICE, "the file system is read-only", "B_READ_ONLY_DEVICE"},
	    {B_DEVICE_FULL, "no room left on the file system", "B_DEVICE_FULL"},
	    {B_ENTRY_NOT_FOUND, "no such file or attribute", "B_ENTRY_NOT_FOUND"},
	    {B_NAME_TOO_LONG, "the name is too long", "B_NAME_TOO_LONG"},
	    {B_UNSUPPORTED, "the file system keeps no such attributes", "B_UNSUPPORTED"},
	    {B_NO_MEMORY, "out of memory", "B_NO_MEMORY"},
	    {B_NO_INIT, "the file is not open", "B_NO_INIT"},
	    {B_BAD_VALUE, "a value that cannot be used", "B_BAD_VALUE"},
	    {B_TIMED_OUT, "it stayed locked by another program", "B_TIMED_OUT"},
	    {B_BUSY, "another program changed it meanwhile", "B_BUSY"},
	    {B_FILE_ERROR, "a file error", "B_FILE_ERROR"},
	    {B_IS_A_DIRECTORY, "it is a folder", "B_IS_A_DIRECTORY"},
	    {B_ERROR, "it failed", "B_ERROR"},
	};
	// A status missing from the table falls through to its hexadecimal form.
	for (const Known& known : kKnown) {
		if (known.status == status)
			return std::string(known.words) + " (" + known.name + ")";
	}
	char text[32];
	// The cast prints a negative status as its bit pattern; eight digits, the words before them
	// and the NUL take 17 of the 32 bytes.
	std::snprintf(text, sizeof text, "error 0x%08x", static_cast<unsigned>(status));
	return text;
}

bool is_paste(const OutcomeTally& tally)
{
	// Failed calls count as much as successful ones: a paste that could not open the clipboard is
	// still a paste, and a Copy whose commit failed does not turn into one because it read the
	// clipboard first.
	return (tally.reads > 0 || tally.failed(Kind::kClipboardRead) > 0) && tally.commits == 0 &&
	       tally.failed(Kind::kClipboardCommit) == 0;
}

std::string outcome_report(const OutcomeTally& tally)
{
	std::string report;
	for (const Failure& failure : tally.failures)
		report += "wellkit: " + failure_text(failure, readable_text(failure.file)) + "\n";
	// A paste that wrote something without a failure adds no line, and one with failures has
	// already been explained by the loop above.
	if (is_paste(tally) && tally.all_succeeded() && tally.writes == 0)
		report += "wellkit: " + nothing_pasted(tally) + ": nothing was pasted\n";
	return report;
}

bool outcome_notification(const OutcomeTally& tally, const std::string& log, NotificationText* text)
{
	const bool paste = is_paste(tally);
	// Returning here leaves *text untouched; it is cleared only once a notification is due.
	if (!paste && tally.all_succeeded())
		return false;
	*text = NotificationText();
	const std::string written =
	    count_of(tally.names.size(), "attribute") + " onto " + count_of(tally.files, "file");
	if (paste) {
		std::vector<std::string> parts;
		if (tally.writes > 0)
			parts.push_back("pasted " + written);
		if (size_t failing = files_failing(tally, Kind::kAttributeWrite))
			parts.push_back("could not paste onto " + count_of(failing, "file"));
		// The longer wording fits only as the first part: after "pasted ..." it would contradict
		// what was just said.
		if (tally.failed(Kind::kClipboardRead) > 0)
			parts.push_back(parts.empty() ? "nothing was pasted: the clipboard could not be opened"
			                              : "could not open the clipboard");
		if (parts.empty())
			parts.push_back("nothing was pasted: " + nothing_pasted(tally));
		// Only the first part is capitalised, as in "Pasted 2 attributes onto 3 files; could not
		// paste onto 1 file".
		for (const std::string& part : parts)
			text->summary += text->summary.empty() ? capitalised(part) : "; " + part;
	} else {
		text->summary = capitalised(failure_summary(tally));
	}

	std::set<std::string> shown, hidden;
	for (const Failure& failure : tally.failures) {
		// The limit is on files, not on lines. For failures on a, b, c, d, d, a the body gets
		// lines for a, b, c and a again, then "And 1 more file." Clipboard failures with no file
		// name are listed without using up a place.
		if (!failure.file.empty() && shown.count(failure.file) == 0) {
			if (shown.size() >= kFilesShown) {
				hidden.insert(failure.file);
				continue;
			}
			shown.insert(failure.file);
		}
		const std::string line = failure_text(failure, readable_text(leaf_of(failure.file)));
		text->body += (text->body.empty() ? "" : "\n") + capitalised(line) + ".";
	}
	// A file is hidden only after others were shown, so the body already has text and the line
	// break needs no check.
	if (!hidden.empty())
		text->body += "\nAnd " + count_of(hidden.size(), "more file") + ".";
	// A paste that merely found nothing to paste gets no pointer to the log.
	if (!tally.all_succeeded() && !log.empty())
		text->body +=
		    (text->body.empty() ? "" : "\n") + std::string("Details in ") + readable_text(log);
	return true;
}

} // namespace wellkit
