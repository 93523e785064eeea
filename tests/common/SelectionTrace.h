// The Cut and Copy add-ons through the host: the subject file most of their
// scenarios start from, and the one builder of the standard output they
// write.
#ifndef WELLKIT_TEST_SELECTION_TRACE_H
#define WELLKIT_TEST_SELECTION_TRACE_H

#include <string>
#include <utility>
#include <vector>

#include "IsolatedEnv.h"
#include "Xattr.h"

namespace wellkit::test {

// The three string attributes most scenarios start from, in listing order:
// Author "Ann", Comment "hello" and Title "Notes", each with its NUL.
extern const Xattrs kThree;

// Makes env's folder files/ and in it the subject notes.txt, holding
// "some text\n" and these attributes. Its path, or an empty string on
// failure.
std::string make_subject(const IsolatedEnv& env, const Xattrs& attributes);

// The standard output of one run of the Cut (Snipwell) or the Copy
// (Dupwell) add-on, written piece by piece in the order the add-on writes
// it, for a test to compare with the run's folded output. The two differ
// only where the builder says so (transfer, moved, unticked).
//
//   SelectionTrace("Dupwell").three().received("0").received("'copy'")
//       .transfer().moved("Author", "Ann").unticked().unticked().closed()
class SelectionTrace {
public:
	// Starts with the reports of a run whose subject opens.
	explicit SelectionTrace(const std::string& addon);
	// Starts with the reports of a run whose message lookup of the
	// selected entry and whose opening of the subject's node gave these
	// statuses ("B_OK" in the usual run).
	SelectionTrace(const std::string& addon, const std::string& find_ref,
	               const std::string& node_set_to);

	// The reader's and the window constructor's lines for kThree.
	SelectionTrace& three();
	// The same for these string attributes, in listing order, each read
	// whole with its NUL.
	SelectionTrace& lists(const std::vector<std::pair<std::string, std::string>>& attributes);
	// The reader's lines for one string attribute, `size` bytes read.
	SelectionTrace& read(const std::string& name, const std::string& value, int size);
	// The counts of the lists the window gets, and its constructor.
	SelectionTrace& listed(int count);
	// One pair the window lists or transfers, or one pair of a Cut.
	SelectionTrace& pair(const std::string& name, const std::string& value);
	// One message the window received, with its dump as fold_dumps shows
	// it: "<dump CODE>", or "<dump>" when `code` is empty.
	SelectionTrace& received(const std::string& code = "");
	// The start of the transfer: "copy()" or "cut()".
	SelectionTrace& transfer();
	// One ticked row transferred: its pair, and for the Copy the line that
	// it went to the clipboard.
	SelectionTrace& moved(const std::string& name, const std::string& value);
	// One row left unticked in the transfer.
	SelectionTrace& unticked();
	// Any other line or lines, as they are.
	SelectionTrace& line(const std::string& text);

	// The trace so far, then the window's end.
	std::string closed() const;

private:
	bool copy_;
	std::string out_;
};

// The run every form of the Copy window is worked through: on kThree,
// Author and Title ticked in that order, Title's text changed to "Fresh
// notes", then Copy. Its standard output, dumps as "<dump CODE>".
std::string fresh_notes_copied();

// Another run both the headless and the on-screen Copy window are worked
// through: on kThree, Author ticked, the selection inverted, Comment's text
// changed to "edited", then Copy.
std::string edited_after_invert_copied();

} // namespace wellkit::test

#endif
