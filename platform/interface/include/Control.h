// BControl: a view the user operates, with a label, a value, an enabled
// state and a message that Invoke sends.
//
// The control owns its message. Its target is its window unless SetTarget
// names another handler.
#ifndef _CONTROL_H
#define _CONTROL_H

#include <Invoker.h>
#include <View.h>

#include <string>

class BMessage;

class BControl : public BView, public BInvoker {
public:
	// Takes ownership of `message` (which may be NULL). A control starts
	// enabled with the value B_CONTROL_OFF.
	BControl(BRect frame, const char* name, const char* label, BMessage* message,
	         uint32 resizingMode, uint32 flags);
	virtual ~BControl();

	// The label; never NULL.
	const char* Label() const;
	virtual void SetLabel(const char* label);

	int32 Value() const;
	// Changes the value only; nothing is sent.
	virtual void SetValue(int32 value);

	bool IsEnabled() const;
	virtual void SetEnabled(bool enabled);

	// Posts a copy of `message`, or of the control's own message when NULL,
	// to the target's looper (the window's when no target was set).
	// B_BAD_VALUE without a message or when the control is in no window.
	virtual status_t Invoke(BMessage* message = NULL) override;

private:
	std::string fLabel;
	int32 fValue = 0;
	bool fEnabled = true;
};

#endif
