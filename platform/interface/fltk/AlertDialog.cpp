// The alert dialog's layout and keys.
#include "AlertDialog.h"

#include "DisplayScale.h"
#include "ScaledBoxes.h"
#include "ShownWindow.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <InterfaceDefs.h>

#include <algorithm>
#include <string>
#include <vector>

namespace wellkit {

namespace {

// The layout at scale 1; each length is drawn at the display's scale.
constexpr int kFontSize = 12;
constexpr int kSignSize = 24;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kButtonHeight = 24;
constexpr int kButtonGap = 8;
constexpr int kUsualButtonWidth = 75;
constexpr int kLabelPadding = 20;
constexpr int kTextWidth = 320;

int scaled(int length)
{
	return display_scale().length(length);
}

// The badge of each alert type that has one: its colour and its sign.
struct Badge {
	int32 type;
	uchar red, green, blue;
	const char* sign;
};
constexpr Badge kBadges[] = {
    {B_INFO_ALERT, 56, 104, 200, "i"},
    {B_IDEA_ALERT, 232, 196, 40, "!"},
    {B_WARNING_ALERT, 240, 144, 32, "!"},
    {B_STOP_ALERT, 200, 40, 40, "x"},
};

// The alert type's picture: a round badge with a sign in it; none for an
// empty alert.
class AlertIcon : public Fl_Widget {
public:
	AlertIcon(int x, int y, int32 type)
	    : Fl_Widget(x, y, scaled(kIconSize), scaled(kIconSize)), type_(type)
	{
	}

	void draw() override
	{
		const Badge* badge = nullptr;
		for (const Badge& b : kBadges) {
			if (b.type == type_)
				badge = &b;
		}
		if (badge == nullptr)
			return;
		fl_color(fl_rgb_color(badge->red, badge->green, badge->blue));
		fl_pie(x(), y(), w(), h(), 0, 360);
		fl_color(FL_WHITE);
		fl_font(FL_TIMES_BOLD, scaled(kSignSize));
		fl_draw(badge->sign, x(), y(), w(), h(), FL_ALIGN_CENTER);
	}

private:
	int32 type_;
};

int label_width(const std::string& label)
{
	fl_font(FL_HELVETICA, scaled(kFontSize));
	return static_cast<int>(fl_width(label.c_str()));
}

} // namespace

class AlertDialog::Frame : public Fl_Window {
public:
	Frame(const AlertSnapshot& alert, std::function<void(int32)> answered)
	    : Fl_Window(0, 0, 1, 1), answered_(std::move(answered)), title_(alert.title)
	{
		copy_label(title_.c_str());
		xclass("wellkit-alert");
		set_modal();
		callback([](Fl_Widget* w, void*) {
			// Escape reaches here as a shortcut once no widget took it.
			if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape)
				static_cast<Frame*>(w)->press(0);
		});

		const int margin = scaled(kMargin);
		const int icon = scaled(kIconSize);
		const int button_h = scaled(kButtonHeight);
		const int button_gap = scaled(kButtonGap);
		const int padding = scaled(kLabelPadding);

		// The message, wrapped to a fixed width.
		std::string text = literal_label(alert.text, false);
		fl_font(FL_HELVETICA, scaled(kFontSize));
		int text_w = scaled(kTextWidth);
		int text_h = 0;
		fl_measure(text.c_str(), text_w, text_h, 0);
		text_w = std::max(text_w, scaled(kTextWidth));

		std::vector<int> widths;
		int widest = 0;
		for (const std::string& b : alert.buttons)
			widest = std::max(widest, label_width(b) + padding);
		for (const std::string& b : alert.buttons) {
			int natural = label_width(b) + padding;
			switch (alert.button_width) {
				case B_WIDTH_FROM_WIDEST: widths.push_back(widest); break;
				case B_WIDTH_FROM_LABEL: widths.push_back(natural); break;
				default: widths.push_back(std::max(natural, scaled(kUsualButtonWidth))); break;
			}
		}
		int buttons_w = 0;
		for (int bw : widths)
			buttons_w += bw;
		if (!widths.empty())
			buttons_w += button_gap * static_cast<int>(widths.size() - 1);

		int text_x = margin + icon + margin;
		int width = std::max(text_x + text_w + margin, margin + buttons_w + margin);
		int body_h = std::max(text_h, icon);
		int height = margin + body_h + margin + button_h + margin;

		begin();
		new AlertIcon(margin, margin, alert.type);
		auto* message = new Fl_Box(text_x, margin, text_w, body_h);
		message->box(FL_NO_BOX);
		message->labelsize(scaled(kFontSize));
		message->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
		message->copy_label(text.c_str());

		int x = width - margin - buttons_w;
		int y = height - margin - button_h;
		for (size_t n = 0; n < alert.buttons.size(); ++n) {
			bool last = n + 1 == alert.buttons.size();
			Fl_Button* button = last ? new Fl_Return_Button(x, y, widths[n], button_h)
			                         : new Fl_Button(x, y, widths[n], button_h);
			button->labelsize(scaled(kFontSize));
			button->box(kRaisedBox);
			button->down_box(kSunkenBox);
			button->copy_label(literal_label(alert.buttons[n], true).c_str());
			// Enter is this dialog's, not the return button's own shortcut.
			button->shortcut(0);
			button->callback(
			    [](Fl_Widget* b, void* index) {
				    static_cast<Frame*>(b->window())
				        ->press(static_cast<int32>(reinterpret_cast<intptr_t>(index)));
			    },
			    reinterpret_cast<void*>(static_cast<intptr_t>(n)));
			buttons_.push_back(button);
			x += widths[n] + button_gap;
		}
		end();

		int sx, sy, sw, sh;
		Fl::screen_xywh(sx, sy, sw, sh);
		resize(sx + (sw - width) / 2, sy + sh / 4, width, height);
		size_range(width, height, width, height);
		if (!buttons_.empty())
			buttons_.back()->take_focus();
	}

	int handle(int event) override
	{
		if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && !buttons_.empty()) {
			int key = Fl::event_key();
			if (key == FL_Enter || key == FL_KP_Enter) {
				press(focused_button());
				return 1;
			}
			if (key == FL_Escape) {
				press(0);
				return 1;
			}
		}
		return Fl_Window::handle(event);
	}

	void press(int32 index)
	{
		if (!answered_)
			return;
		auto answered = std::move(answered_);
		answered_ = nullptr;
		hide();
		// The dialog is off the screen before its caller hears the answer.
		XFlush(fl_display);
		answered(index);
	}

private:
	// The button with the focus, else the last one.
	int32 focused_button() const
	{
		for (size_t n = 0; n < buttons_.size(); ++n) {
			if (Fl::focus() == buttons_[n])
				return static_cast<int32>(n);
		}
		return static_cast<int32>(buttons_.size() - 1);
	}

	std::function<void(int32)> answered_;
	std::string title_;
	std::vector<Fl_Button*> buttons_;
};

AlertDialog::AlertDialog(const AlertSnapshot& alert, std::function<void(int32)> answered)
    : frame_(new Frame(alert, std::move(answered)))
{
	frame_->show();
}

AlertDialog::~AlertDialog()
{
	// The dialog may be going away inside one of its own callbacks: FLTK
	// deletes it once the event is handled.
	frame_->hide();
	Fl::delete_widget(frame_.release());
}

} // namespace wellkit
