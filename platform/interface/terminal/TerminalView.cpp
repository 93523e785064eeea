// A window rendered as text for a user at a terminal.
#include "TerminalView.h"

#include <Button.h>
#include <CheckBox.h>
#include <Control.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace wellkit {

namespace {

// Keeps a text on one output row; characters other than line end and tab pass through unchanged.
// The text must not be NULL.
std::string printable(const char* text)
{
	std::string out;
	for (const char* p = text; *p != '\0'; p++) {
		if (*p == '\n')
			out += "\\n";
		else if (*p == '\t')
			out += "\\t";
		else
			out += *p;
	}
	return out;
}

struct Piece {
	bool box;
	float left;
	std::string text;
};

struct Row {
	long top;
	std::vector<Piece> pieces;
};

// Works in two steps: visit() walks the tree and collects pieces into rows, then text() sorts and
// joins them. Buttons never enter a row; they gather in one string that text() puts last.
class Renderer {
public:
	explicit Renderer(ShownControls* controls) : controls_(controls) {}

	void visit(BView* view, float x, float y)
	{
		const std::string name = view->Name();
		// Every view counts, even one that shows nothing, and before its children: the second view
		// of a name gets index 1.
		const ViewRef ref{name, seen_[name]++};
		const BRect frame = view->Frame();
		// A frame is relative to the parent, so offsets add up on the way down: a child at 5 in a
		// parent at 10 lies at 15.
		const float left = x + frame.left;
		const float top = y + frame.top;
		add(view, ref, left, top, frame.Width());
		for (int32 i = 0; i < view->CountChildren(); i++)
			visit(view->ChildAt(i), left, top);
	}

	std::string text(BWindow* window) const
	{
		std::string out =
		    window->Title()[0] != '\0' ? printable(window->Title()) : "(untitled window)";
		out += "\n";
		std::vector<Row> rows = rows_;
		std::stable_sort(rows.begin(), rows.end(),
		                 [](const Row& a, const Row& b) { return a.top < b.top; });
		for (Row& row : rows) {
			// The sort is stable, so pieces with the same left edge stay in tree order.
			std::stable_sort(row.pieces.begin(), row.pieces.end(),
			                 [](const Piece& a, const Piece& b) {
				                 if (a.box != b.box)
					                 return a.box;
				                 return a.left < b.left;
			                 });
			std::string line;
			for (const Piece& piece : row.pieces) {
				if (!line.empty())
					line += "  ";
				line += piece.text;
			}
			out += "  " + line + "\n";
		}
		if (!buttons_.empty())
			out += "  buttons:" + buttons_ + "\n";
		return out;
	}

private:
	// Text controls, check boxes and buttons are BControls too, so the general BControl case must
	// come after them or it would take them all.
	void add(BView* view, const ViewRef& ref, float left, float top, float width)
	{
		if (auto* text = dynamic_cast<BTextControl*>(view)) {
			std::string piece = text->Label()[0] != '\0' ? printable(text->Label()) + ": " : "";
			piece += printable(text->Text());
			piece += "  (" + ref.name + " " + std::to_string(ref.index) +
			         (text->IsEnabled() ? ")" : ", read-only)");
			place(false, left, top, piece);
		} else if (auto* box = dynamic_cast<BCheckBox*>(view)) {
			// The number is the list's size before this box is appended, so the first box is 0 and
			// each number is its index in boxes.
			std::string piece = std::to_string(controls_->boxes.size()) +
			                    (box->Value() == B_CONTROL_ON ? " [x]" : " [ ]");
			if (width >= kLabelledBoxWidth && box->Label()[0] != '\0')
				piece += std::string(" ") + printable(box->Label());
			if (!box->IsEnabled())
				piece += " (off)";
			controls_->boxes.push_back(ref);
			place(true, left, top, piece);
		} else if (auto* button = dynamic_cast<BButton*>(view)) {
			buttons_ += " [" + printable(button->Label()) + "]";
			if (!button->IsEnabled())
				buttons_ += " (off)";
			// Keeps the label as the button has it, while the shown line has it escaped.
			controls_->buttons.push_back(ShownControls::Button{button->Label(), ref});
		} else if (auto* control = dynamic_cast<BControl*>(view)) {
			place(false, left, top,
			      printable(control->Label()) + " = " + std::to_string(control->Value()));
		} else if (auto* string_view = dynamic_cast<BStringView*>(view)) {
			place(false, left, top, printable(string_view->Text()));
		} else if (auto* text_view = dynamic_cast<BTextView*>(view)) {
			place(false, left, top, printable(text_view->Text()));
		}
	}

	void place(bool box, float left, float top, const std::string& text)
	{
		// Rounding lets nearly equal edges share a row: 9.6 and 10.4 both give 10, while 10.5
		// gives 11.
		const long key = std::lround(top);
		auto it =
		    std::find_if(rows_.begin(), rows_.end(), [key](const Row& r) { return r.top == key; });
		if (it == rows_.end()) {
			rows_.push_back(Row{key, {}});
			// push_back may move the rows and invalidate the iterator, so it is taken afresh.
			it = rows_.end() - 1;
		}
		it->pieces.push_back(Piece{box, left, text});
	}

	ShownControls* controls_;
	std::map<std::string, int32> seen_;
	std::vector<Row> rows_;
	std::string buttons_;
};

} // namespace

// Clears what an earlier call left in controls, so numbers and buttons refer to this rendering
// only.
std::string render_window(BWindow* window, ShownControls* controls)
{
	*controls = ShownControls();
	Renderer renderer(controls);
	for (int32 i = 0; i < window->CountChildren(); i++)
		renderer.visit(window->ChildAt(i), 0, 0);
	return renderer.text(window);
}

} // namespace wellkit
