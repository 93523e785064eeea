// Thunar's custom actions file (uca.xml) as text: expat checks that it is
// well-formed XML and gives the byte position of every <action>, so the
// actions this program owns can be added, replaced or taken out while
// every other byte of the file (the user's actions, comments, unknown
// elements, the layout) stays exactly as it was.
//
// Threads: an object is used by one thread at a time.
#ifndef WELLKIT_THUNAR_ACTIONS_H
#define WELLKIT_THUNAR_ACTIONS_H

#include <SupportDefs.h>

#include <string>
#include <vector>

namespace wellkit {

class ThunarActions {
public:
	// One action to own: its unique id and its whole <action> element.
	struct Owned {
		std::string unique_id;
		std::string element;
	};

	// The file written when there is none yet.
	static const char kEmptyFile[];

	// Reads text, which must be well-formed UTF-8 XML whose root element
	// is <actions> and whose document type, if any, declares no entities
	// (an external one is not read). B_OK; or B_BAD_VALUE with the reason
	// and its line in *error ("line N: ..."), or B_NO_MEMORY, and the
	// object then holds nothing.
	[[nodiscard]] status_t parse(const std::string& text, std::string* error);

	// The unique ids of the actions in the file, in order (empty for an
	// action without one).
	std::vector<std::string> unique_ids() const;

	// The file's text with the actions whose unique id starts with
	// `prefix` replaced by `owned`: an owned action whose id is already
	// there takes the place of the first action with that id (the blanks
	// that share that action's lines staying as they are), the others
	// are added at the end of <actions>, and every other action with the
	// prefix is taken out. With `owned` empty this removes ours. Text
	// that is not ours is kept byte for byte; when nothing changes the
	// result equals the text that was parsed.
	std::string merged(const std::string& prefix, const std::vector<Owned>& owned) const;

private:
	struct Action {
		// The element's bytes, and the span to replace: the element's
		// whole lines when only blanks share them, else the element.
		size_t begin = 0, end = 0;
		size_t span_begin = 0, span_end = 0;
		bool whole_lines = false;
		std::string unique_id;
	};

	std::string text_;
	std::vector<Action> actions_;
	// Where new actions go: the start of the line of "</actions>" when
	// only blanks precede it there, else the "</actions>" itself. For a
	// root written as "<actions/>", the range of that tag, whose "/>" a
	// merge that adds actions turns into ">" and the closing tag after
	// them.
	size_t insert_at_ = 0;
	bool insert_line_ = false;
	bool empty_root_ = false;
	size_t empty_root_end_ = 0;
};

} // namespace wellkit

#endif
