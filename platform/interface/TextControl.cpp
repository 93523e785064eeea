// BTextControl: a label and an editable line of text.
#include "TextControl.h"

// Adds editable text and a divider, initially at half the frame's width, to a control. Both
// setters report through StateChanged without comparing values, and neither sends the control's
// message; user_enter does that through Invoke.
BTextControl::BTextControl(BRect frame, const char* name, const char* label, const char* text,
                           BMessage* message, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags), fText(text != NULL ? text : ""),
      fDivider(frame.Width() / 2)
{
}

BTextControl::~BTextControl() = default;

const char* BTextControl::Text() const
{
	return fText.c_str();
}

void BTextControl::SetText(const char* text)
{
	fText = text != NULL ? text : "";
	StateChanged();
}

void BTextControl::SetDivider(float position)
{
	fDivider = position;
	StateChanged();
}

float BTextControl::Divider() const
{
	return fDivider;
}
