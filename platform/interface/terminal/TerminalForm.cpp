// Snapshots of windows and their drawing as text forms.
#include "TerminalForm.h"

#include <Button.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <ShownGlyphs.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include <algorithm>
#include <cmath>

namespace wellkit {

namespace {

// Turns a window's tree of views into a flat list of items, then draws that list as rows of text.
// snapshot_form walks the live views and copies what it needs, so draw_form can work later from
// the copy alone. draw_form hands the copy to a FormDrawer, which groups the items into bands,
// places them on lines, picks the lines that fit and writes them to the ScreenBuffer. Layout and
// drawing both go through draw_item, so measured and drawn widths agree.
constexpr char kFormKeys[] = "Tab/arrows: move  Space: tick  Enter: press  Esc or Ctrl-C: close";

// `x` and `y` are the parent's origin in the window. Passing `left` and `top` down adds up nested
// offsets: a child at 10 inside a view at 20 is recorded at 30. A view is pushed before its
// children, which gives the tree order the player moves the focus in.
void snapshot_view(BView* view, float x, float y, Form& form)
{
	const BRect frame = view->Frame();
	const float left = x + frame.left;
	const float top = y + frame.top;
	FormItem item{FormItem::Kind::kText, view, "", "", 0, true, false, left, top, x + frame.right,
	              y + frame.bottom,      0};
	bool shown = true;
	if (auto* control = dynamic_cast<BControl*>(view)) {
		item.label = control->Label();
		item.value = control->Value();
		item.enabled = control->IsEnabled();
		item.navigable = item.enabled && (view->Flags() & B_NAVIGABLE) != 0;
		if (auto* text = dynamic_cast<BTextControl*>(view)) {
			item.kind = FormItem::Kind::kTextControl;
			item.text = text->Text();
			item.divider = text->Divider();
		} else if (dynamic_cast<BCheckBox*>(view) != nullptr) {
			item.kind = FormItem::Kind::kCheckBox;
		} else if (dynamic_cast<BButton*>(view) != nullptr) {
			item.kind = FormItem::Kind::kButton;
		} else {
			// Other kinds of control appear as plain text. They leave the Tab order because
			// draw_item gives a kText item neither reverse video nor a cursor.
			item.text = item.label;
			item.navigable = false;
		}
	} else if (auto* string_view = dynamic_cast<BStringView*>(view)) {
		item.text = string_view->Text();
	} else if (auto* text_view = dynamic_cast<BTextView*>(view)) {
		item.text = text_view->Text();
	} else {
		shown = false;
	}
	if (shown)
		form.items.push_back(item);
	for (int32 i = 0; i < view->CountChildren(); i++)
		snapshot_view(view->ChildAt(i), left, top, form);
}

// Compares addresses only and never dereferences `wanted`, so it may name a view that is already
// gone.
BView* find_in(BView* view, const void* wanted)
{
	if (view == wanted)
		return view;
	for (int32 i = 0; i < view->CountChildren(); i++) {
		if (BView* found = find_in(view->ChildAt(i), wanted))
			return found;
	}
	return nullptr;
}

// The visible part of a field `width` cells wide that shows `text` with the
// cursor at character `cursor`: it scrolls so that the cursor stays inside.
std::string field_window(const std::string& text, size_t cursor, int width, int* cursor_cell)
{
	const std::vector<std::string> glyphs = shown_glyphs(text);
	size_t first = 0;
	// With width 6 and cursor 8, `first` is 3: characters 3 to 8 show and the cursor is in cell 5,
	// the last one. A cursor up to 5 leaves the text unscrolled. The caller keeps `width` at 6 or
	// more.
	if (cursor >= static_cast<size_t>(width))
		first = cursor - static_cast<size_t>(width) + 1;
	std::string out;
	for (size_t i = first; i < glyphs.size() && i < first + static_cast<size_t>(width); i++)
		out += glyphs[i];
	*cursor_cell = static_cast<int>(cursor - first);
	return out;
}

// The number of characters before byte `cursor` of `text`, counted as the
// screen shows them (a line end is two cells).
size_t shown_cursor(const std::string& text, size_t cursor)
{
	// The prefix is split by the same shown_glyphs() as in field_window(), so the count is a valid
	// index into its glyphs, unlike the byte offset.
	return shown_glyphs(text.substr(0, cursor)).size();
}

class FormDrawer {
public:
	FormDrawer(const Form& form, const void* focus, const LineEditor& editor, ScreenBuffer& screen)
	    : form_(form), focus_(focus), editor_(editor), screen_(screen)
	{
		// On 80 columns there is room for 78 cells. A window 420 pixels wide needs 60 and keeps 7
		// pixels a cell; one of 700 would need 100, so a cell grows to about 9 pixels. The floor
		// of 10 keeps the divisor positive on a tiny terminal.
		const float needed = form.width / kCellWidth;
		const float room = static_cast<float>(std::max(screen.columns() - 2, 10));
		cell_ = needed > room ? form.width / room : kCellWidth;
	}

	void draw()
	{
		screen_.put(0, 0, form_.title.empty() ? "(untitled window)" : form_.title,
		            ScreenBuffer::kBold);
		const int rule = std::min(screen_.columns(), cells(form_.width) + 2);
		screen_.fill(1, 0, std::max(rule, shown_width(form_.title)), '-');
		const std::vector<Line> lines = layout();
		// Rows between the rule and the keys' line; the line of the focused
		// item is kept in view when there are more lines than rows.
		const int room = std::max(screen_.rows() - 4, 1);
		int first = 0;
		for (size_t l = 0; l < lines.size(); l++) {
			for (const Placed& placed : lines[l]) {
				if (placed.item->view == focus_ && static_cast<int>(l) >= room)
					first = static_cast<int>(l) - room + 1;
			}
		}
		for (int l = first; l < static_cast<int>(lines.size()) && l - first < room; l++) {
			for (const Placed& placed : lines[static_cast<size_t>(l)])
				draw_item(screen_, *placed.item, 2 + l - first, placed.column);
		}
		screen_.put(screen_.rows() - 1, 0, kFormKeys, ScreenBuffer::kDim);
	}

private:
	int cells(float pixels) const { return static_cast<int>(std::lround(pixels / cell_)); }

	std::vector<std::vector<const FormItem*>> make_bands() const
	{
		std::vector<const FormItem*> order;
		for (const FormItem& item : form_.items)
			order.push_back(&item);
		// Bands are built in one pass that tests only the newest band, so the items must come in
		// order of their tops. The stable sort keeps tree order among equal tops.
		std::stable_sort(order.begin(), order.end(),
		                 [](const FormItem* a, const FormItem* b) { return a->top < b->top; });
		std::vector<std::vector<const FormItem*>> bands;
		float band_top = 0;
		float band_bottom = 0;
		for (const FormItem* item : order) {
			const float middle = (item->top + item->bottom) / 2;
			// After a first view from 10 to 30, one from 14 to 34 (middle 24) joins, while one
			// from 28 to 48 (middle 38) opens a new band. Joining items do not widen the band.
			if (bands.empty() || middle < band_top || middle > band_bottom) {
				bands.emplace_back();
				band_top = item->top;
				band_bottom = item->bottom;
			}
			bands.back().push_back(item);
		}
		for (auto& band : bands) {
			std::stable_sort(band.begin(), band.end(), [](const FormItem* a, const FormItem* b) {
				return a->left < b->left;
			});
		}
		return bands;
	}

	struct Placed {
		const FormItem* item;
		int column;
	};
	using Line = std::vector<Placed>;

	// The bands as lines of the screen. A band's items stand at the
	// columns of their left edges; a band too wide for the screen has them
	// one blank apart instead, going on on the next line where the screen
	// ends.
	std::vector<Line> layout() const
	{
		std::vector<Line> lines;
		// A throwaway buffer for measuring: only the end column draw_item returns matters, and a
		// cursor it sets stays off the real screen.
		ScreenBuffer scratch(1, 1);
		for (const std::vector<const FormItem*>& band : make_bands()) {
			Line line;
			int end = 0;
			for (const FormItem* item : band) {
				// The left edge decides, unless the previous item reaches too far: 70 pixels at 7
				// a cell gives column 11, but column 15 if that item ended at 14.
				const int column = std::max(1 + cells(item->left), end > 0 ? end + 1 : 1);
				line.push_back(Placed{item, column});
				end = draw_item(scratch, *item, 0, column);
			}
			if (end <= screen_.columns()) {
				lines.push_back(line);
				continue;
			}
			Line wrapped;
			int column = 1;
			for (const FormItem* item : band) {
				const int width = draw_item(scratch, *item, 0, 0);
				// An item wider than the whole screen still gets a line of its own; without the
				// empty check, a blank line would be pushed before it.
				if (!wrapped.empty() && column + width > screen_.columns()) {
					lines.push_back(wrapped);
					wrapped.clear();
					column = 1;
				}
				wrapped.push_back(Placed{item, column});
				column += width + 1;
			}
			lines.push_back(wrapped);
		}
		return lines;
	}

	// Draws one item on `screen` from `column` on; returns the column
	// after it.
	int draw_item(ScreenBuffer& screen, const FormItem& item, int row, int column) const
	{
		const bool focused = item.view == focus_ && item.navigable;
		const uint8_t look = !item.enabled ? ScreenBuffer::kDim : ScreenBuffer::kPlain;
		const uint8_t focus_look = focused ? ScreenBuffer::kReverse : ScreenBuffer::kPlain;
		switch (item.kind) {
			case FormItem::Kind::kText: return screen.put(row, column, item.text, look);
			case FormItem::Kind::kCheckBox: {
				const std::string box = item.value == B_CONTROL_ON ? "[x]" : "[ ]";
				int end = screen.put(row, column, box, look | focus_look);
				if (focused)
					screen.set_cursor(row, column + 1);
				if (item.right - item.left >= kLabelledBoxWidth && !item.label.empty())
					end = screen.put(row, end + 1, item.label, look);
				return end;
			}
			case FormItem::Kind::kButton: {
				if (focused)
					screen.set_cursor(row, column + 2);
				return screen.put(row, column, "< " + item.label + " >", look | focus_look);
			}
			case FormItem::Kind::kTextControl: {
				int end = column;
				if (!item.label.empty())
					end = screen.put(row, column, item.label, look) + 1;
				// The field starts at the divider, or one blank after a label that runs past it.
				end = std::max(end, column + cells(item.divider));
				// The 2 cells are the brackets: 210 pixels with a divider at 70 leave 20 cells, so
				// 18 for text.
				const int width = std::max(cells(item.right - item.left - item.divider) - 2, 6);
				// The editor can be ahead of the snapshot while posted edits have yet to reach the
				// window, so the focused field shows the editor's text.
				const std::string& text = focused ? editor_.text() : item.text;
				const size_t cursor = focused ? shown_cursor(text, editor_.cursor()) : 0;
				int cursor_cell = 0;
				const std::string shown = field_window(text, cursor, width, &cursor_cell);
				screen.put(row, end, "[", look);
				// Filled before the text goes in, so that the focus look covers the whole field
				// and not just its characters.
				screen.fill(row, end + 1, width, ' ', look | focus_look);
				screen.put(row, end + 1, shown, look | focus_look);
				if (focused)
					screen.set_cursor(row, end + 1 + cursor_cell);
				return screen.put(row, end + 1 + width, "]", look);
			}
		}
		return column;
	}

	const Form& form_;
	const void* focus_;
	const LineEditor& editor_;
	ScreenBuffer& screen_;
	float cell_;
};

} // namespace

Form snapshot_form(BWindow* window)
{
	Form form;
	form.window = window;
	form.title = window->Title();
	form.width = window->Bounds().Width();
	for (int32 i = 0; i < window->CountChildren(); i++)
		snapshot_view(window->ChildAt(i), 0, 0, form);
	return form;
}

// A view can leave between the snapshot and a posted action, so callers must handle NULL, as the
// player's actions do.
BView* find_form_view(BWindow* window, const void* view)
{
	for (int32 i = 0; i < window->CountChildren(); i++) {
		if (BView* found = find_in(window->ChildAt(i), view))
			return found;
	}
	return nullptr;
}

void draw_form(const Form& form, const void* focus, const LineEditor& editor, ScreenBuffer& screen)
{
	FormDrawer(form, focus, editor, screen).draw();
}

} // namespace wellkit
