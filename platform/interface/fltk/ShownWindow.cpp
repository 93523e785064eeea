// The FLTK widgets of one kit window and how snapshots update them.
#include "ShownWindow.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <set>

namespace wellkit {

namespace {

// The kit's plain font is about 12 pixels high: rows of 21 pixels hold it.
constexpr int kFontSize = 12;

Fl_Color fl_color_of(const rgb_color& c)
{
	return fl_rgb_color(c.red, c.green, c.blue);
}

// A one-line text field that reports each edit and Enter.
class EditField : public Fl_Input {
public:
	EditField(std::function<void(const std::string&)> edited, std::function<void()> entered)
	    : Fl_Input(0, 0, 1, 1), edited_(std::move(edited)), entered_(std::move(entered))
	{
		textsize(kFontSize);
		when(FL_WHEN_NEVER);
	}

	// Shows `text` without reporting it as an edit.
	void show_text(const std::string& text)
	{
		value(text.c_str(), static_cast<int>(text.size()));
		last_ = text;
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

// The top-level FLTK window. A window manager that moves it is reported to
// the kit; the close box is too. Escape, which FLTK takes as a close
// request, closes nothing: the kit's windows close only by their close box.
class ShownWindow::Frame : public Fl_Window {
public:
	explicit Frame(ShownWindow* owner) : Fl_Window(0, 0, 1, 1), owner_(owner)
	{
		end();
		resizable(nullptr);
		xclass("wellkit");
		callback(&Frame::on_close, owner);
	}

	void resize(int x, int y, int w, int h) override
	{
		Fl_Window::resize(x, y, w, h);
		if (!applying && shown())
			owner_->moved_by_user(x, y);
	}

	bool applying = false;

private:
	static void on_close(Fl_Widget*, void* owner)
	{
		if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
			return;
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
}

ShownWindow::~ShownWindow()
{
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

void ShownWindow::moved_by_user(int x, int y)
{
	if (x == applied_.x && y == applied_.y)
		return;
	applied_.x = x;
	applied_.y = y;
	UserAction action;
	action.kind = UserAction::Kind::kMove;
	action.x = x;
	action.y = y;
	sink_->deliver(id_, std::move(action));
}

void ShownWindow::apply(const WindowSnapshot& snapshot)
{
	Frame& frame = *frame_;
	frame.applying = true;
	if (snapshot.title != title_) {
		title_ = snapshot.title;
		frame.copy_label(title_.c_str());
	}
	PixelRect want = snapshot.frame;
	want.w = std::max(want.w, 1);
	want.h = std::max(want.h, 1);
	if (want != applied_ || !frame.shown()) {
		applied_ = want;
		frame.resize(want.x, want.y, want.w, want.h);
		// The user neither resizes nor zooms the window: the kit has no
		// way to hear of a size it did not set.
		frame.size_range(want.w, want.h, want.w, want.h);
	}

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
		frame.show();
		// FLTK keeps a titled window's assumed border on the screen when
		// it first maps it (a window at the origin lands at 1, 20); the
		// content belongs exactly at the frame.
		XMoveWindow(fl_display, fl_xid(&frame), want.x, want.y);
	} else if (!snapshot.visible && frame.shown())
		frame.hide();
	frame.redraw();
	frame.applying = false;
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
	Fl_Group* parent = frame_.get();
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
		case ViewKind::kStringView:
		case ViewKind::kTextView: {
			auto* box = new Fl_Box(0, 0, 1, 1);
			box->box(FL_NO_BOX);
			box->labelsize(kFontSize);
			Fl_Align align = FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP;
			if (view.kind == ViewKind::kTextView)
				align |= FL_ALIGN_TOP | FL_ALIGN_WRAP;
			box->align(align);
			mirror->label_box = box;
			mirror->root = box;
			break;
		}
		case ViewKind::kTextControl: {
			auto* group = new Fl_Group(0, 0, 1, 1);
			group->box(FL_NO_BOX);
			group->resizable(nullptr);
			auto* label = new Fl_Box(0, 0, 1, 1);
			label->box(FL_NO_BOX);
			label->labelsize(kFontSize);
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
				button = new Fl_Check_Button(0, 0, 1, 1);
				button->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
			} else {
				button = new Fl_Button(0, 0, 1, 1);
				button->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
			}
			button->labelsize(kFontSize);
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
		mirror->root->resize(f.x, f.y, f.w, f.h);
		if (mirror->kind == ViewKind::kTextControl) {
			int divider = std::clamp(view.divider, 0, f.w);
			mirror->label_box->resize(f.x, f.y, divider, f.h);
			mirror->input->resize(f.x + divider, f.y, f.w - divider, f.h);
		}
	}
	if (mirror->group != nullptr && (fresh || view.color != old.color))
		mirror->group->color(fl_color_of(view.color));

	switch (mirror->kind) {
		case ViewKind::kPlain: break;
		case ViewKind::kStringView:
		case ViewKind::kTextView:
			if (fresh || view.text != old.text)
				mirror->label_box->copy_label(literal_label(view.text, false).c_str());
			break;
		case ViewKind::kTextControl:
			if (fresh || view.label != old.label)
				mirror->label_box->copy_label(literal_label(view.label, false).c_str());
			if (mirror->pending_edits == 0 && (fresh || view.text != mirror->input->value()))
				mirror->input->show_text(view.text);
			break;
		case ViewKind::kCheckBox:
		case ViewKind::kButton:
			if (fresh || view.label != old.label)
				mirror->button->copy_label(literal_label(view.label, true).c_str());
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
