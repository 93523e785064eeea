// BTextControl: a label and a one-line editable text. The divider is the
// distance from the control's left edge at which the editable part begins.
// Pressing Enter sends the control's message.
#ifndef _TEXT_CONTROL_H
#define _TEXT_CONTROL_H

#include <Control.h>

#include <string>

class BTextControl : public BControl {
public:
	BTextControl(BRect frame, const char* name, const char* label, const char* text,
	             BMessage* message, uint32 resizingMode, uint32 flags);
	virtual ~BTextControl();

	// The editable text; never NULL.
	const char* Text() const;
	// Replaces the text; nothing is sent. NULL stands for the empty text.
	virtual void SetText(const char* text);

	// The divider starts at half the control's width.
	void SetDivider(float position);
	float Divider() const;

private:
	std::string fText;
	float fDivider;
};

#endif
