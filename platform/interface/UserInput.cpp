// The effect of the user's clicks, typing and window drags on the kit.
#include "UserInput.h"

#include "AppDefs.h"
#include "Button.h"
#include "CheckBox.h"
#include "TextControl.h"
#include "Window.h"

#include <atomic>

namespace wellkit {

namespace {

// Turns user actions into changes on views and windows: each function checks its target, then
// changes it directly or posts a message. This separate flag is atomic, so threads can set and
// read it without a window lock; nothing here clears it.
std::atomic<bool> script_fell_short{false};

} // namespace

status_t user_click(BView* view)
{
	if (BCheckBox* box = dynamic_cast<BCheckBox*>(view)) {
		// A click on a disabled control is not an error: it returns B_OK and changes nothing.
		if (!box->IsEnabled())
			return B_OK;
		// The value flips before Invoke, so it is already new when the message is posted.
		box->SetValue(box->Value() == B_CONTROL_ON ? B_CONTROL_OFF : B_CONTROL_ON);
		// A box without a message only flips.
		if (box->Message() != NULL)
			return box->Invoke();
		return B_OK;
	}
	if (BButton* button = dynamic_cast<BButton*>(view)) {
		if (!button->IsEnabled() || button->Message() == NULL)
			return B_OK;
		return button->Invoke();
	}
	return B_BAD_TYPE;
}

status_t user_type(BView* view, const char* text)
{
	BTextControl* control = dynamic_cast<BTextControl*>(view);
	if (control == NULL)
		return B_BAD_TYPE;
	// Typing replaces the whole text and sends nothing; user_enter sends the message.
	if (control->IsEnabled())
		control->SetText(text);
	return B_OK;
}

status_t user_enter(BView* view)
{
	BTextControl* control = dynamic_cast<BTextControl*>(view);
	if (control == NULL)
		return B_BAD_TYPE;
	if (!control->IsEnabled() || control->Message() == NULL)
		return B_OK;
	return control->Invoke();
}

status_t user_close(BWindow* window)
{
	if (window == NULL)
		return B_BAD_VALUE;
	if ((window->Flags() & B_NOT_CLOSABLE) != 0)
		return B_NOT_ALLOWED;
	// This only queues the request; the window is not deleted here.
	return window->PostMessage(B_QUIT_REQUESTED);
}

status_t user_move(BWindow* window, BPoint where)
{
	if (window == NULL)
		return B_BAD_VALUE;
	if ((window->Flags() & B_NOT_MOVABLE) != 0)
		return B_NOT_ALLOWED;
	window->MoveTo(where);
	return B_OK;
}

bool input_script_fell_short()
{
	return script_fell_short.load();
}

void note_input_script_fell_short()
{
	script_fell_short.store(true);
}

} // namespace wellkit
