// BControl: label, value, enabled state and the message a control sends.
#include "Control.h"

#include "Looper.h"
#include "Message.h"
#include "Window.h"

namespace {

// Sets `field` to `value`; whether that changed it.
template <typename T> bool changed(T& field, T value)
{
	if (field == value)
		return false;
	field = value;
	return true;
}

} // namespace

// Keeps a control's label, value and enabled state, and posts its message on request. A setter
// stores the new state and calls StateChanged; none of them sends the message, which goes out only
// through Invoke.
BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
                   uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags), BInvoker(message), fLabel(label != NULL ? label : "")
{
}

BControl::~BControl() = default;

const char* BControl::Label() const
{
	return fLabel.c_str();
}

void BControl::SetLabel(const char* label)
{
	fLabel = label != NULL ? label : "";
	StateChanged();
}

int32 BControl::Value() const
{
	return fValue;
}

void BControl::SetValue(int32 value)
{
	if (changed(fValue, value))
		StateChanged();
}

bool BControl::IsEnabled() const
{
	return fEnabled;
}

void BControl::SetEnabled(bool enabled)
{
	if (changed(fEnabled, enabled))
		StateChanged();
}

status_t BControl::Invoke(BMessage* message)
{
	// A message passed in wins over the control's own; with neither, nothing is posted.
	BMessage* toSend = message != NULL ? message : Message();
	if (toSend == NULL)
		return B_BAD_VALUE;
	BHandler* target = Target();
	// Without a target the control's own window gets the message, so an untargeted control outside
	// a window fails here.
	BLooper* looper = target != NULL ? target->Looper() : Window();
	if (looper == NULL)
		return B_BAD_VALUE;
	return looper->PostMessage(toSend);
}
