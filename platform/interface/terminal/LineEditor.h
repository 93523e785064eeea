// The text of a focused text field as the user edits it: the text and a
// cursor (a byte offset that always sits on a UTF-8 character boundary).
#ifndef WELLKIT_LINE_EDITOR_H
#define WELLKIT_LINE_EDITOR_H

#include "KeyDecoder.h"

#include <string>

namespace wellkit {

class LineEditor {
public:
	// Starts over with `text`, the cursor at its end.
	void reset(const std::string& text);

	// Applies a line-editing key: characters are inserted at the cursor;
	// Backspace, Delete, Left, Right, Home, End, Ctrl-K, Ctrl-U and Ctrl-W
	// work as in a shell. Returns true when the text changed. Other keys
	// change nothing.
	bool apply(const Key& key);

	const std::string& text() const { return text_; }
	size_t cursor() const { return cursor_; }
	// The cursor as a count of characters from the start.
	size_t cursor_column() const;

private:
	size_t previous(size_t at) const;
	size_t next(size_t at) const;

	std::string text_;
	size_t cursor_ = 0;
};

} // namespace wellkit

#endif
