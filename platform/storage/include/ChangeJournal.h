// The undo journal: while the host runs an add-on, every attribute write
// and removal through BNode is recorded, before it is made, with the value
// the attribute held (or that it had none) and the value the change
// leaves, so that `wellkit undo` can take the operation back exactly.
//
// The journal is a folder of files, one for each operation a process ran
// (see JournalFiles.h for the format), private to the user (0700, files
// 0600) and opened without following links. A record reaches the file
// before its change is made and stays there when the process is killed,
// so a journal never lacks a change that was made; a change whose record
// could not be written is refused. The file is synced once, when the
// operation ends. At most kMaxOperations operations are kept, and their
// files together at most kMaxBytes, the oldest dropped first; the
// operation just written is always kept, whatever its size.
//
// Threads: begin() and end() on one thread (the host's main thread); the
// changes they bracket may come from any thread.
#ifndef WELLKIT_CHANGE_JOURNAL_H
#define WELLKIT_CHANGE_JOURNAL_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace wellkit {

class ChangeJournal {
public:
	static constexpr size_t kMaxOperations = 20;
	static constexpr uint64 kMaxBytes = uint64(64) << 20;

	// Starts journalling one operation of `addon` in `folder` (made, with
	// its parent, when missing). The operation's file is made at its first
	// change, so an operation that changes nothing leaves none. Fails, with
	// a sentence in *reason and nothing journalled, when the folder cannot
	// be made or opened, is a symbolic link, belongs to another user or can
	// be written by others; the caller should then change nothing.
	[[nodiscard]] static status_t begin(const std::string& folder, const std::string& addon,
	                                    std::string* reason);

	// For an operation whose changes are made by processes forked from
	// this one (each selection slice in a process of its own): takes the
	// operation's number now, making this process's file of it, so that
	// every joined process adds to the same operation. Call after begin()
	// and before forking; B_OK when nothing is being journalled. Fails, with
	// *reason, when the file cannot be made: nothing should run then.
	[[nodiscard]] static status_t share(std::string* reason);

	// In a process forked after share(): this process's changes go to a
	// file of their own, part `part` (1, 2, ...) of the shared operation,
	// made at its first change; the parent's file is left to the parent.
	// end() in each process ends its own part; an undo takes back every
	// part of the operation together.
	static void join(uint32 part);

	struct Outcome {
		// Changes recorded and made.
		size_t changes = 0;
		// Changes refused because the journal could not record them.
		size_t refused = 0;
		// Why the journal failed (B_OK: it did not), in a sentence.
		status_t failure = B_OK;
		std::string reason;
	};

	// Ends the operation begun: its file gets its end record, is cut to its
	// length and synced, or is removed when nothing was changed; then the
	// oldest operations beyond the bounds are dropped (by the process that
	// began the operation: a joined process leaves that to it). Without an
	// operation begun, returns an empty outcome.
	static Outcome end();
};

// One operation as the journal holds it.
struct JournalOperation {
	uint64 operation = 0;
	std::string addon;
	int64 started_seconds = 0;
	// Taken back by an undo.
	bool undone = false;
	// Its process ended it; false when the process was killed or is still
	// running.
	bool ended = false;
	// A process still holds it open: it is running.
	bool running = false;
	size_t files = 0;
	// The attributes it changed, each counted once a file.
	size_t pairs = 0;
	// The first files it changed, in order (at most kFirstFiles).
	static constexpr size_t kFirstFiles = 3;
	std::vector<std::string> first_files;
	uint64 bytes = 0;
	// Not empty when a file of it cannot be read: what is wrong with it.
	std::string damage;
};

// The operations the journal in `folder` holds, oldest first. A missing
// folder holds none. Fails with a sentence in *reason when the folder
// cannot be used (see ChangeJournal::begin); a damaged file is listed with
// its damage.
[[nodiscard]] status_t list_journal(const std::string& folder,
                                    std::vector<JournalOperation>* operations, std::string* reason);

struct UndoResult {
	JournalOperation operation;
	// Attributes that hold their earlier value again (or are gone again,
	// where there was none), on how many files.
	size_t restored = 0;
	size_t files = 0;
	// Attributes left as they are, and why.
	struct Left {
		std::string path;
		std::string name; // empty when the whole file was left
		std::string why;
	};
	std::vector<Left> left;
};

// Takes back the newest operation not yet undone: each attribute that
// still holds what the operation left gets its earlier value back, or is
// removed where there was none; one that holds something else, and a file
// that is gone, was replaced or cannot be written, is left as it is and
// listed in result->left. The operation is then marked undone, so the next
// call takes the one before. B_OK with *result filled (also when some were
// left); B_ENTRY_NOT_FOUND when there is nothing to undo; any other
// failure, with a sentence in *reason and no attribute changed, when the
// folder cannot be used, the operation is still running, or one of its
// files is damaged, a link or another user's.
[[nodiscard]] status_t undo_last_operation(const std::string& folder, UndoResult* result,
                                           std::string* reason);

} // namespace wellkit

#endif
