// The open-ahead: while an add-on works through a large selection, a
// thread of the platform's opens the entries it is going to open next,
// before it asks for them, so that BNode::SetTo(const entry_ref*) finds
// the descriptor open and, while the undo journal records the operation,
// the node's device and inode and its attribute names and (up to a bound)
// values already read. The add-on's calls give exactly what they gave
// without it: only an entry that is a file or a folder and that opens for
// reading is opened ahead (by the same look-then-open as SetTo's), and
// anything else is left to SetTo's own way.
//
// The order is learnt from the first SetTo: the selection's first ref
// goes first to last, its last last to first. The first ref SetTo is set
// to that is not the one foreseen stops the open-ahead for the rest of the
// run, and what it opened and was not taken is closed. A node taken is
// what its entry named when it was opened, at most kAhead entries before
// SetTo asked for it.
//
// Threads: start() and stop() on one thread (the host's); the nodes may
// be set from any thread, though only the first thread's SetTo calls
// take what was opened (another thread's stops the open-ahead).
#ifndef WELLKIT_OPEN_AHEAD_H
#define WELLKIT_OPEN_AHEAD_H

#include <SupportDefs.h>

#include <functional>

struct entry_ref;

namespace wellkit {

class EarlierValues;

class OpenAhead {
public:
	// Selections of fewer refs are not opened ahead.
	static constexpr int32 kLeastRefs = 32;
	// How many entries are opened ahead at most.
	static constexpr size_t kAhead = 64;

	// Fills *ref with the selection's ref `index` (0 to count - 1); false
	// when there is none. Called on the open-ahead's thread only.
	using RefAt = std::function<bool(int32 index, entry_ref* ref)>;

	// Starts opening ahead a selection of count refs, when it holds at
	// least kLeastRefs, on a thread of its own. Does nothing when it cannot
	// start one, or when an open-ahead is running.
	static void start(int32 count, RefAt ref_at);
	// Stops the open-ahead and waits for its thread: every descriptor it
	// opened and was not taken, and every one it was given to close, is
	// closed when this returns. Does nothing when none is running.
	static void stop();
	// Whether an open-ahead is running.
	static bool running();

	// For BNode (internal to the platform). What take() hands over: a
	// descriptor open for reading on the entry and, when the journal was
	// recording, the node's identity. *earlier gets what was read of its
	// attributes (EarlierValues.h), its own contents going back to the
	// open-ahead.
	struct Taken {
		int fd = -1;
		bool identified = false;
		uint64 device = 0;
		uint64 inode = 0;
	};
	// Whether the open-ahead opened the entry ref names; false when it did
	// not (not running, not foreseen, left to SetTo, or not reached yet).
	[[nodiscard]] static bool take(const entry_ref& ref, EarlierValues* earlier, Taken* taken);
	// Hands a descriptor that take() gave over to be closed on the
	// open-ahead's thread; false when it cannot take it (the caller
	// closes it).
	[[nodiscard]] static bool close_later(int fd);
};

} // namespace wellkit

#endif
