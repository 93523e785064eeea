// What this process's attribute writes and removals and clipboard reads and
// commits came to, as the platform saw them: each of those calls reports
// its outcome, once, through record_platform_event (or, for an attribute
// write that succeeded, record_attribute_written), and the process's tally
// counts the successes and keeps every failure with its file, attribute and
// status. The host reads it once the add-on has returned, to tell the user
// what happened; the add-ons never see it.
//
// Cost: a clipboard read, and a write of a file counted already with the
// name after the one the same thread wrote last, is a counter of the
// thread's own, without a lock; a write of a file not known to be counted
// looks its path up under an uncontended mutex (and keeps it when it is
// new); any other success is a few counters under that mutex and, when
// the attribute name is one the tally has not met before, one string
// kept; no system call. A failure is kept in full.
//
// Passing a tally between processes: serialised() is a text of lines, each
// "KEY VALUE" with the value written by line_escaped (TextEscaping.h):
//   wellkit-outcome 1
//   counts WRITES REMOVALS READS EMPTY-READS COMMITS FILES
//   name NAME                     one a distinct attribute name written
//   failure KIND STATUS TIMES FILE  KIND: write, remove, read or commit;
//                                 STATUS and TIMES in decimal; FILE
//                                 empty for the clipboard
//   attribute NAME                the failure above's attributes, in order
// parse() reads it back and merge() adds one tally to another, so that a
// host that runs parts of a selection in processes of its own can report
// them as one (TrackerHost.h says how such a process hands its tally over).
//
// Threads: record_platform_event and process_outcome may be called from
// any thread; an OutcomeTally value is one thread's at a time.
#ifndef WELLKIT_OUTCOME_TALLY_H
#define WELLKIT_OUTCOME_TALLY_H

#include <SupportDefs.h>

#include <string>
#include <string_view>
#include <vector>

namespace wellkit {

// One call whose outcome the tally counts.
struct PlatformEvent {
	enum class Kind : uint8 {
		kAttributeWrite,   // BNode::WriteAttr
		kAttributeRemoval, // BNode::RemoveAttr
		kClipboardRead,    // BClipboard::Lock (it reads the committed contents)
		kClipboardCommit,  // BClipboard::Commit
	};
	Kind kind;
	// B_OK when the call did what it was asked; otherwise why not. A write
	// that returned a count stored the value (the host writes values
	// whole; a largest string's NUL is left off by design).
	status_t status;
	// The node's host path for an attribute event; null for the clipboard.
	const std::string* file;
	// The attribute's name for an attribute event; null for the clipboard.
	const char* name;
	// A clipboard read that found no field at all.
	bool empty;
	// An attribute write through a node whose file the tally has counted
	// already (a write through that node succeeded since it was set to
	// that file): the file is not looked up again. false when not known.
	bool file_counted = false;
};

// The one hook every counted call passes through, after the call is done.
void record_platform_event(const PlatformEvent& event);

// record_platform_event for an attribute write that succeeded, with the
// length of its name, which the writer knows already (strlen(name)): a
// write of the name the thread's front expects is then a compare of that
// many bytes.
void record_attribute_written(const std::string& file, const char* name, size_t name_length,
                              bool file_counted);

class OutcomeTally {
public:
	// Every failure of one kind, with one status, on one file, met one
	// after the other: a paste that cannot write a file fails once for each
	// attribute, and they are kept together.
	struct Failure {
		PlatformEvent::Kind kind;
		status_t status;
		std::string file;               // empty for the clipboard
		std::vector<std::string> names; // attributes, in the order tried
		uint64 times = 0;               // calls that failed so
	};

	uint64 writes = 0;      // attribute writes that stored every byte
	uint64 removals = 0;    // attributes removed
	uint64 reads = 0;       // clipboard reads that succeeded
	uint64 empty_reads = 0; // of those, the ones that found nothing
	uint64 commits = 0;     // clipboard commits that succeeded
	uint64 files = 0;       // files that took at least one write
	// The distinct attribute names written, in the order first written.
	std::vector<std::string> names;
	std::vector<Failure> failures;

	// Whether every counted call succeeded.
	bool all_succeeded() const { return failures.empty(); }

	// The failures' calls, of one kind, all told.
	uint64 failed(PlatformEvent::Kind kind) const;

	// The tally as the text described above.
	std::string serialised() const;

	// Reads a text serialised() wrote into *tally. false, with *error
	// saying which line is wrong and *tally unchanged, for any other text.
	[[nodiscard]] static bool parse(std::string_view text, OutcomeTally* tally, std::string* error);

	// Adds other's counts, names (those not yet here) and failures to this
	// one's. Files are added up: the tallies merged are taken to be of
	// disjoint selections.
	void merge(const OutcomeTally& other);
};

// A copy of what this process's calls came to so far.
OutcomeTally process_outcome();

} // namespace wellkit

#endif
