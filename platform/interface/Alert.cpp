// BAlert: a message with up to three buttons, run modally by the backend.
#include "Alert.h"

#include "Button.h"
#include "LooperActivity.h"
#include "TextView.h"
#include "UiDriver.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr float kAlertWidth = 310;
constexpr float kAlertHeight = 100;
constexpr float kButtonHeight = 24;
constexpr float kSpacing = 10;

float label_width(const char* label)
{
	// A rough stand-in for the width of the label in the alert's font.
	return 7.0f * static_cast<float>(strlen(label)) + 20.0f;
}

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0, const char* button1,
               const char* button2, button_width width, alert_type type)
    : BWindow(AlertWindow(), BRect(100, 100, 100 + kAlertWidth, 100 + kAlertHeight), title,
              B_MODAL_WINDOW, B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_CLOSABLE),
      fTextView(NULL), fAlertType(type), fButtonWidth(width)
{
	fTextView =
	    new BTextView(BRect(kSpacing, kSpacing, kAlertWidth - kSpacing, 60), "_tv_",
	                  BRect(0, 0, kAlertWidth - 2 * kSpacing, 50), B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	fTextView->SetText(text);
	AddChild(fTextView);

	const char* labels[] = {button0, button1, button2};
	std::vector<const char*> present;
	for (const char* label : labels) {
		if (label == NULL)
			break;
		present.push_back(label);
	}
	float widest = 75;
	for (const char* label : present)
		widest = std::max(widest, label_width(label));
	// Buttons sit in a row at the bottom, the last one at the right edge.
	float right = kAlertWidth - kSpacing;
	std::vector<BRect> frames(present.size());
	for (size_t i = present.size(); i-- > 0;) {
		float w = 75;
		if (width == B_WIDTH_FROM_WIDEST)
			w = widest;
		else if (width == B_WIDTH_FROM_LABEL)
			w = label_width(present[i]);
		frames[i] = BRect(right - w, kAlertHeight - kSpacing - kButtonHeight, right,
		                  kAlertHeight - kSpacing);
		right -= w + kSpacing;
	}
	for (size_t i = 0; i < present.size(); i++) {
		char name[8] = "_b0_";
		name[2] = static_cast<char>('0' + i);
		BButton* button = new BButton(frames[i], name, present[i], NULL,
		                              B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
		fButtons.push_back(button);
		AddChild(button);
	}
}

BAlert::~BAlert() = default;

int32 BAlert::Go()
{
	int32 index = -1;
	if (!fButtons.empty()) {
		// The thread's looper, if any, waits here and counts as not busy.
		wellkit::LooperActivity::ModalWait wait;
		index = wellkit::ui_driver().run_alert(this);
		if (index < 0 || index >= CountButtons())
			index = 0;
	}
	// The alert's own loop never ran: Quit deletes it at once.
	Quit();
	return index;
}

int32 BAlert::CountButtons() const
{
	return static_cast<int32>(fButtons.size());
}

BButton* BAlert::ButtonAt(int32 index) const
{
	if (index < 0 || index >= CountButtons())
		return NULL;
	return fButtons[index];
}

BTextView* BAlert::TextView() const
{
	return fTextView;
}

alert_type BAlert::AlertType() const
{
	return fAlertType;
}

button_width BAlert::ButtonWidth() const
{
	return fButtonWidth;
}
