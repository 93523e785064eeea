// The FLTK widgets of one kit window and how snapshots update them.
#include "ShownWindow.h"

#include "DisplayScale.h"
#include "FitText.h"
#include "Placement.h"
#include "ScaledBoxes.h"
#include "WindowManager.h"

#include <ShownGlyphs.h>

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace wellkit {

namespace {

// The kit's plain font is about 12 pixels high: rows of 21 pixels hold it.
constexpr int kFontSize = 12;

// The font size on the screen.
int font_size()
{
	return display_scale().length(kFontSize);
}

Fl_Color fl_color_of(const rgb_color& c)
{
	return fl_rgb_color(c.red, c.green, c.blue);
}

// How long a newly shown or moved window waits for the window manager to
// put it where it was asked and to publish its frame extents, before the
// place it has is taken as final.
constexpr double kPlacingSeconds = 1.0;

// One line labels: drawn as they are (no symbol or shortcut escapes), cut
// to whole characters with an ellipsis where they do not fit.
constexpr Fl_Labeltype kFittedLabel = FL_FREE_LABELTYPE;

// A widget whose label may be cut: told, while it draws, whether it was.
class LabelHost {
public:
	virtual ~LabelHost() = default;
	virtual void label_cut(bool cut, const char* whole) = 0;
};

// The widget drawing now, for the label type's drawing function.
LabelHost* g_drawing = nullptr;

int text_width(const std::string& text)
{
	return static_cast<int>(std::ceil(fl_width(text.c_str(), static_cast<int>(text.size()))));
}

void draw_fitted(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align)
{
	if (label->value == nullptr)
		return;
	fl_font(label->font, label->size);
	fl_color(label->color);
	FittedText fitted = fit_text(label->value, w, text_width);
	if (g_drawing != nullptr)
		g_drawing->label_cut(fitted.cut, label->value);
	if (fitted.shown.empty())
		return;
	int width = text_width(fitted.shown);
	int left = x + (w - width) / 2;
	if ((align & FL_ALIGN_LEFT) != 0)
		left = x;
	else if ((align & FL_ALIGN_RIGHT) != 0)
		left = x + w - width;
	int baseline = y + (h - fl_height()) / 2 + fl_height() - fl_descent();
	fl_draw(fitted.shown.c_str(), static_cast<int>(fitted.shown.size()), left, baseline);
}

void measure_fitted(const Fl_Label* label, int& w, int& h)
{
	fl_font(label->font, label->size);
	w = label->value != nullptr ? text_width(label->value) : 0;
	h = fl_height();
}

void use_fitted_labels()
{
	static bool set = false;
	if (!set) {
		Fl::set_labeltype(kFittedLabel, draw_fitted, measure_fitted);
		set = true;
	}
}

// A widget of FLTK's kind `Base` with a fitted label: the label shows on
// one line, control characters as the terminal form shows them, and a
// label that is cut has its whole text as the tooltip.
template <typename Base> class Fitted : public Base, public LabelHost {
public:
	Fitted() : Base(0, 0, 1, 1)
	{
		use_fitted_labels();
		this->labeltype(kFittedLabel);
		// An '&' in the label is a character, not the mark of a key that
		// presses the button.
		this->clear_flag(Fl_Widget::SHORTCUT_LABEL);
	}

	void draw() override
	{
		LabelHost* outer = g_drawing;
		g_drawing = this;
		Base::draw();
		g_drawing = outer;
	}

	void label_cut(bool cut, const char* whole) override
	{
		std::string tip = cut ? literal_label(whole, false) : std::string();
		if (tip == tip_)
			return;
		tip_ = tip;
		if (cut)
			this->copy_tooltip(tip_.c_str());
		else
			this->tooltip(nullptr);
	}

private:
	std::string tip_;
};

// Enter or keypad Enter, with no modifier that Space would not take either.
bool plain_enter()
{
	const int key = Fl::event_key();
	return (key == FL_Enter || key == FL_KP_Enter) &&
	       (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0;
}

// A push button with the scale's edges that Enter presses, as Space does,
// while it has the focus.
class PushButton : public Fl_Button {
public:
	PushButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h)
	{
		box(kRaisedBox);
		down_box(kSunkenBox);
	}

	int handle(int event) override
	{
		if (event == FL_KEYBOARD && Fl::focus() == this && plain_enter()) {
			do_callback();
			return 1;
		}
		return Fl_Button::handle(event);
	}
};

// A check box drawn at the scale: the square's inside is as high as at
// scale 1 within FLTK's edges, the label's font; its edges, its distance
// from the left edge and the tick's stroke grow with the scale. The
// label, if any fits, follows the square.
class TickBox : public Fl_Check_Button {
public:
	TickBox(int x, int y, int w, int h) : Fl_Check_Button(x, y, w, h) { down_box(kSunkenBox); }

	void draw() override
	{
		const DisplayScale& scale = display_scale();
		draw_box();
		const int side = labelsize() + 2 * (Fl::box_dx(down_box()) - Fl::box_dx(FL_DOWN_BOX));
		const int gap = scale.length(kGap);
		const int left = x() + Fl::box_dx(box()) + gap;
		const int top = y() + (h() - side) / 2;
		draw_box(down_box(), left, top, side, side, FL_BACKGROUND2_COLOR);
		if (value()) {
			fl_color(active_r() ? selection_color() : fl_inactive(selection_color()));
			// Clear of the square's edges, which grow with the scale too.
			const int inset = Fl::box_dx(down_box()) + scale.length(kTickGap);
			const int stroke = scale.length(kTickStroke);
			const int inner = side - 2 * inset;
			fl_line_style(FL_SOLID | FL_CAP_FLAT | FL_JOIN_MITER, stroke);
			fl_line(left + inset, top + inset + inner / 2, left + inset + inner / 3,
			        top + inset + inner * 5 / 6, left + side - inset, top + inset + inner / 6);
			fl_line_style(0);
		}
		const int label_left = left + side + gap;
		draw_label(label_left, y(), x() + w() - label_left, h());
		if (Fl::focus() == this)
			draw_focus();
	}

private:
	// At scale 1: the square starts 2 pixels in, the tick keeps 1 pixel
	// from the square's edges and is 2 pixels thick.
	static constexpr int kGap = 2;
	static constexpr int kTickGap = 1;
	static constexpr int kTickStroke = 2;
};

// A one-line text field that reports each edit and Enter.
class EditField : public Fl_Input {
public:
	EditField(std::function<void(const std::string&)> edited, std::function<void()> entered)
	    : Fl_Input(0, 0, 1, 1), edited_(std::move(edited)), entered_(std::move(entered))
	{
		box(kSunkenBox);
		textsize(font_size());
		when(FL_WHEN_NEVER);
	}

	// Shows `text` without reporting it as an edit.
	void show_text(const std::string& text)
	{
		value(text.c_str(), static_cast<int>(text.size()));
		last_ = text;
		// A text too long for the field shows from its start, unless the
		// user is editing it.
		if (Fl::focus() != this)
			position(0, 0);
	}

	// A text wider than the field has the whole of it as the tooltip.
	void draw() override
	{
		Fl_Input::draw();
		fl_font(textfont(), textsize());
		const int room = w() - Fl::box_dw(box());
		const bool cut = fl_width(value(), size()) > room;
		std::string tip = cut ? literal_label(shown_line(std::string(value(), size())), false) : "";
		if (tip == tip_)
			return;
		tip_ = tip;
		if (cut)
			copy_tooltip(tip_.c_str());
		else
			tooltip(nullptr);
	}

	int handle(int event) override
	{
		if (event == FL_KEYBOARD &&
		    (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter)) {
			entered_();
			return 1;
		}
		int used = Fl_Input::handle(event);
		std::string now(value(), static_cast<size_t>(size()));
		if (now != last_) {
			last_ = now;
			edited_(now);
		}
		return used;
	}

private:
	std::function<void(const std::string&)> edited_;
	std::function<void()> entered_;
	std::string last_;
	std::string tip_;
};

} // namespace

std::string literal_label(const std::string& label, bool shortcut_marks)
{
	std::string out;
	out.reserve(label.size());
	for (char c : label) {
		out += c;
		if (c == '@' || (shortcut_marks && c == '&'))
			out += c;
	}
	return out;
}

// The top-level FLTK window: a scrolling area the size of the window,
// holding one group of the kit window's full size with the views' widgets.
// Where the window manager puts the window is reported to the owner; the
// close box and Escape ask the kit to close the window.
class ShownWindow::Frame : public Fl_Window {
public:
	explicit Frame(ShownWindow* owner) : Fl_Window(0, 0, 1, 1), owner_(owner)
	{
		scroll = new Fl_Scroll(0, 0, 1, 1);
		scroll->box(FL_FLAT_BOX);
		// The keyboard moves through the kit's controls only.
		scroll->scrollbar.visible_focus(0);
		scroll->hscrollbar.visible_focus(0);
		content = new Fl_Group(0, 0, 1, 1);
		content->box(FL_NO_BOX);
		content->resizable(nullptr);
		content->end();
		scroll->end();
		end();
		resizable(nullptr);
		xclass("wellkit");
		callback(&Frame::on_close, owner);
	}

	void resize(int x, int y, int w, int h) override
	{
		Fl_Window::resize(x, y, w, h);
		if (!applying && shown())
			owner_->configured(x, y);
	}

	// Scrolls as little as needed to show the focused control whole (or
	// its top-left part, when it is larger than the area shown).
	void show_focus()
	{
		Fl_Widget* focus = Fl::focus();
		if (focus == nullptr || !focus->inside(content))
			return;
		const int view_w = scroll->w() - (scroll->scrollbar.visible() ? scroll->scrollbar.w() : 0);
		const int view_h =
		    scroll->h() - (scroll->hscrollbar.visible() ? scroll->hscrollbar.h() : 0);
		// Where the control is in the content.
		const int left = focus->x() - content->x();
		const int top = focus->y() - content->y();
		int x = scroll->xposition();
		int y = scroll->yposition();
		if (left + focus->w() > x + view_w)
			x = left + focus->w() - view_w;
		if (left < x)
			x = left;
		if (top + focus->h() > y + view_h)
			y = top + focus->h() - view_h;
		if (top < y)
			y = top;
		if (x != scroll->xposition() || y != scroll->yposition())
			scroll->scroll_to(x, y);
	}

	bool applying = false;
	Fl_Scroll* scroll;
	Fl_Group* content;

private:
	static void on_close(Fl_Widget*, void* owner)
	{
		static_cast<ShownWindow*>(owner)->deliver(UserAction::Kind::kClose, 0);
	}

	ShownWindow* owner_;
};

struct ShownWindow::Mirror {
	ShownWindow* owner = nullptr;
	uint64_t id = 0;
	uint64_t parent = 0;
	ViewKind kind = ViewKind::kPlain;
	Fl_Widget* root = nullptr;
	// Where the children of a plain view go.
	Fl_Group* group = nullptr;
	Fl_Box* label_box = nullptr;
	EditField* input = nullptr;
	Fl_Button* button = nullptr;
	// The state last shown, to change only what changed.
	ViewSnapshot shown;
	bool fresh = true;
	// Edits sent to the kit and not yet answered by edit_done. While some
	// are on their way, a snapshot's text may be older than what the user
	// sees and is not shown.
	int pending_edits = 0;
};

ShownWindow::ShownWindow(uint64_t id, InputSink* sink)
    : id_(id), sink_(sink), frame_(new Frame(this))
{
	Fl::add_check(&ShownWindow::check_focus, this);
}

ShownWindow::~ShownWindow()
{
	Fl::remove_check(&ShownWindow::check_focus, this);
	Fl::remove_timeout(&ShownWindow::placing_over, this);
	frame_->hide();
	// Deleting the window deletes every widget in it.
	mirrors_.clear();
	frame_.reset();
}

unsigned long ShownWindow::xid() const
{
	return frame_->shown() ? static_cast<unsigned long>(fl_xid(frame_.get())) : 0;
}

bool ShownWindow::shown() const
{
	return frame_->shown();
}

void ShownWindow::redraw_now()
{
	Fl::flush();
}

void ShownWindow::deliver(UserAction::Kind kind, uint64_t view, std::string text)
{
	UserAction action;
	action.kind = kind;
	action.view = view;
	action.text = std::move(text);
	sink_->deliver(id_, std::move(action));
}

void ShownWindow::check_focus(void* data)
{
	// Tab may have moved the focus out of the part shown.
	auto* self = static_cast<ShownWindow*>(data);
	if (Fl::focus() == self->last_focus_)
		return;
	self->last_focus_ = Fl::focus();
	self->frame_->show_focus();
}

void ShownWindow::report_position(int x, int y)
{
	if (x == at_x_ && y == at_y_)
		return;
	at_x_ = x;
	at_y_ = y;
	const DisplayScale& scale = display_scale();
	applied_.x = scale.to_kit(x);
	applied_.y = scale.to_kit(y);
	UserAction action;
	action.kind = UserAction::Kind::kMove;
	action.x = applied_.x;
	action.y = applied_.y;
	sink_->deliver(id_, std::move(action));
}

void ShownWindow::configured(int x, int y)
{
	// While the window manager has not yet put the window where it was
	// asked, the places it passes through are no moves of the user's.
	if (placing_) {
		if (x != placed_.x || y != placed_.y)
			return;
		placing_ = false;
	}
	report_position(x, y);
}

void ShownWindow::place()
{
	Frame& frame = *frame_;
	const bool managed = window_manager_runs();
	FrameExtents extents;
	bool exact = !managed;
	if (managed) {
		extents = known_extents();
		FrameExtents published;
		if (frame.shown() && published_extents(fl_xid(&frame), &published)) {
			extents = published;
			known_extents() = published;
			exact = true;
		}
	}
	const DisplayScale& scale = display_scale();
	PixelRect asked;
	asked.x = scale.to_device(requested_x_);
	asked.y = scale.to_device(requested_y_);
	asked.w = scale.length(applied_.w);
	asked.h = scale.length(applied_.h);
	Placement p =
	    place_window(asked, extents, work_area_at(asked.x, asked.y), Fl::scrollbar_size());
	placed_ = p.visible;
	placed_with_ = extents;

	frame.applying = true;
	frame.resize(placed_.x, placed_.y, placed_.w, placed_.h);
	// The user neither resizes nor zooms the window: the kit has no way to
	// hear of a size it did not set.
	frame.size_range(placed_.w, placed_.h, placed_.w, placed_.h);
	frame.scroll->resize(0, 0, placed_.w, placed_.h);
	frame.content->resize(frame.content->x(), frame.content->y(), asked.w, asked.h);
	frame.applying = false;

	if (!frame.shown())
		return;
	// FLTK keeps a titled window's assumed border on the screen when it
	// first maps it (a window at the origin lands at 1, 20), and a window
	// manager may pass it through other places: the content belongs at
	// the place worked out here.
	XMoveWindow(fl_display, fl_xid(&frame), placed_.x, placed_.y);
	XFlush(fl_display);
	waiting_extents_ = managed && !exact;
	if (!managed) {
		// Nobody else moves the window: it is there now.
		placing_ = false;
		report_position(placed_.x, placed_.y);
		return;
	}
	placing_ = true;
	Fl::remove_timeout(&ShownWindow::placing_over, this);
	Fl::add_timeout(kPlacingSeconds, &ShownWindow::placing_over, this);
}

void ShownWindow::placing_over(void* data)
{
	auto* self = static_cast<ShownWindow*>(data);
	self->waiting_extents_ = false;
	if (!self->placing_ || !self->frame_->shown())
		return;
	self->placing_ = false;
	// The window manager did not put the window where it was asked: the
	// place it has is the window's.
	Window child;
	int x = 0, y = 0;
	XTranslateCoordinates(fl_display, fl_xid(self->frame_.get()), RootWindow(fl_display, fl_screen),
	                      0, 0, &x, &y, &child);
	self->report_position(x, y);
}

void ShownWindow::extents_changed()
{
	FrameExtents published;
	if (!frame_->shown() || !published_extents(fl_xid(frame_.get()), &published))
		return;
	known_extents() = published;
	waiting_extents_ = false;
	// A window still where it was put is put again with the real extents;
	// one the user has moved stays.
	const bool untouched = placing_ || (frame_->x() == placed_.x && frame_->y() == placed_.y);
	if (published != placed_with_ && untouched)
		place();
}

bool ShownWindow::settled() const
{
	return !placing_ && !waiting_extents_;
}

void ShownWindow::apply(const WindowSnapshot& snapshot)
{
	Frame& frame = *frame_;
	if (snapshot.title != title_) {
		title_ = snapshot.title;
		frame.copy_label(title_.c_str());
	}
	PixelRect want = snapshot.frame;
	want.w = std::max(want.w, 1);
	want.h = std::max(want.h, 1);
	bool replace = false;
	if (want != applied_ || first_) {
		// A position the kit asks for, not one it heard from here.
		if (want.x != applied_.x || want.y != applied_.y || first_) {
			requested_x_ = want.x;
			requested_y_ = want.y;
			at_x_ = display_scale().to_device(want.x);
			at_y_ = display_scale().to_device(want.y);
		}
		applied_ = want;
		first_ = false;
		replace = true;
	}
	if (replace && !frame.shown())
		place();

	remove_missing(snapshot);
	for (const ViewSnapshot& view : snapshot.views) {
		auto& slot = mirrors_[view.id];
		if (!slot) {
			slot = std::make_unique<Mirror>();
			make_widget(view, slot.get());
		}
		update_widget(view, slot.get());
	}

	if (snapshot.visible && !frame.shown()) {
		place();
		frame.applying = true;
		frame.show();
		frame.applying = false;
		// The frame extents arrive as a property change.
		XWindowAttributes attributes;
		if (XGetWindowAttributes(fl_display, fl_xid(&frame), &attributes) != 0)
			XSelectInput(fl_display, fl_xid(&frame),
			             attributes.your_event_mask | PropertyChangeMask);
		place();
	} else if (!snapshot.visible && frame.shown()) {
		Fl::remove_timeout(&ShownWindow::placing_over, this);
		placing_ = false;
		waiting_extents_ = false;
		frame.hide();
	} else if (replace && frame.shown())
		place();
	frame.redraw();
}

void ShownWindow::remove_missing(const WindowSnapshot& snapshot)
{
	std::set<uint64_t> present;
	for (const ViewSnapshot& view : snapshot.views)
		present.insert(view.id);
	std::set<uint64_t> gone;
	for (const auto& [id, mirror] : mirrors_) {
		if (present.count(id) == 0)
			gone.insert(id);
	}
	for (uint64_t id : gone) {
		Mirror& mirror = *mirrors_[id];
		// A view whose parent goes too is deleted with the parent's group.
		if (gone.count(mirror.parent) == 0) {
			if (Fl_Group* parent = mirror.root->parent())
				parent->remove(mirror.root);
			delete mirror.root;
		}
	}
	for (uint64_t id : gone)
		mirrors_.erase(id);
}

void ShownWindow::make_widget(const ViewSnapshot& view, Mirror* mirror)
{
	mirror->owner = this;
	mirror->id = view.id;
	mirror->parent = view.parent;
	mirror->kind = view.kind;
	Fl_Group* parent = frame_->content;
	if (view.parent != 0) {
		auto it = mirrors_.find(view.parent);
		if (it != mirrors_.end() && it->second->group != nullptr)
			parent = it->second->group;
	}
	Fl_Group::current(nullptr);
	uint64_t id = view.id;
	switch (view.kind) {
		case ViewKind::kPlain: {
			auto* group = new Fl_Group(0, 0, 1, 1);
			group->end();
			group->box(FL_FLAT_BOX);
			group->resizable(nullptr);
			mirror->group = group;
			mirror->root = group;
			break;
		}
		case ViewKind::kStringView: {
			auto* box = new Fitted<Fl_Box>;
			box->box(FL_NO_BOX);
			box->labelsize(font_size());
			box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
			mirror->label_box = box;
			mirror->root = box;
			break;
		}
		case ViewKind::kTextView: {
			auto* box = new Fl_Box(0, 0, 1, 1);
			box->box(FL_NO_BOX);
			box->labelsize(font_size());
			box->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP | FL_ALIGN_TOP |
			           FL_ALIGN_WRAP);
			mirror->label_box = box;
			mirror->root = box;
			break;
		}
		case ViewKind::kTextControl: {
			auto* group = new Fl_Group(0, 0, 1, 1);
			group->box(FL_NO_BOX);
			group->resizable(nullptr);
			auto* label = new Fitted<Fl_Box>;
			label->box(FL_NO_BOX);
			label->labelsize(font_size());
			label->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
			auto* input = new EditField(
			    [this, id, mirror](const std::string& text) {
				    ++mirror->pending_edits;
				    deliver(UserAction::Kind::kType, id, text);
			    },
			    [this, id] { deliver(UserAction::Kind::kEnter, id); });
			group->end();
			mirror->label_box = label;
			mirror->input = input;
			mirror->root = group;
			break;
		}
		case ViewKind::kCheckBox:
		case ViewKind::kButton: {
			Fl_Button* button;
			if (view.kind == ViewKind::kCheckBox) {
				button = new Fitted<TickBox>;
				button->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
			} else {
				button = new Fitted<PushButton>;
				button->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
			}
			button->labelsize(font_size());
			button->callback(&ShownWindow::on_click, mirror);
			mirror->button = button;
			mirror->root = button;
			break;
		}
	}
	parent->add(mirror->root);
}

void ShownWindow::on_click(Fl_Widget* widget, void* data)
{
	auto* mirror = static_cast<Mirror*>(data);
	// FLTK has flipped a check box already; the kit decides its value and
	// the next snapshot shows it.
	if (mirror->kind == ViewKind::kCheckBox)
		static_cast<Fl_Button*>(widget)->value(mirror->shown.value != 0);
	mirror->owner->deliver(UserAction::Kind::kClick, mirror->id);
}

void ShownWindow::update_widget(const ViewSnapshot& view, Mirror* mirror)
{
	const ViewSnapshot& old = mirror->shown;
	const bool fresh = mirror->fresh;
	const PixelRect& f = view.frame;

	if (fresh || f != old.frame || view.divider != old.divider) {
		// The content group moves as the window scrolls; the frames are
		// in its coordinates.
		const DisplayScale& scale = display_scale();
		const PixelRect d = scale.to_device(f);
		const int x = frame_->content->x() + d.x;
		const int y = frame_->content->y() + d.y;
		mirror->root->resize(x, y, d.w, d.h);
		if (mirror->kind == ViewKind::kTextControl) {
			const int divider = scale.to_device(f.x + std::clamp(view.divider, 0, f.w)) - d.x;
			mirror->label_box->resize(x, y, divider, d.h);
			mirror->input->resize(x + divider, y, d.w - divider, d.h);
		}
	}
	if (mirror->group != nullptr && (fresh || view.color != old.color))
		mirror->group->color(fl_color_of(view.color));

	switch (mirror->kind) {
		case ViewKind::kPlain: break;
		case ViewKind::kStringView:
			if (fresh || view.text != old.text)
				mirror->label_box->copy_label(shown_line(view.text).c_str());
			break;
		case ViewKind::kTextView:
			if (fresh || view.text != old.text)
				mirror->label_box->copy_label(literal_label(view.text, false).c_str());
			break;
		case ViewKind::kTextControl:
			if (fresh || view.label != old.label)
				mirror->label_box->copy_label(shown_line(view.label).c_str());
			if (mirror->pending_edits == 0 && (fresh || view.text != mirror->input->value()))
				mirror->input->show_text(view.text);
			break;
		case ViewKind::kCheckBox:
		case ViewKind::kButton:
			if (fresh || view.label != old.label)
				mirror->button->copy_label(shown_line(view.label).c_str());
			if (mirror->kind == ViewKind::kCheckBox)
				mirror->button->value(view.value != 0);
			break;
	}

	if (mirror->kind != ViewKind::kPlain && (fresh || view.enabled != old.enabled)) {
		if (view.enabled)
			mirror->root->activate();
		else
			mirror->root->deactivate();
	}
	Fl_Widget* focusable =
	    mirror->input != nullptr ? static_cast<Fl_Widget*>(mirror->input) : mirror->button;
	if (focusable != nullptr)
		focusable->visible_focus(view.navigable ? 1 : 0);

	mirror->shown = view;
	mirror->fresh = false;
}

void ShownWindow::edit_done(uint64_t view, const std::string& kit_text)
{
	auto it = mirrors_.find(view);
	if (it == mirrors_.end() || it->second->input == nullptr)
		return;
	Mirror& mirror = *it->second;
	if (mirror.pending_edits > 0)
		--mirror.pending_edits;
	mirror.shown.text = kit_text;
	// The kit refused an edit (its control was disabled meanwhile) or
	// changed the text itself: show what it holds.
	if (mirror.pending_edits == 0 && kit_text != mirror.input->value()) {
		mirror.input->show_text(kit_text);
		frame_->redraw();
	}
}

} // namespace wellkit
