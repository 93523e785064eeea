// BInvoker: holds a message and a target and sends one to the other.
#ifndef _INVOKER_H
#define _INVOKER_H

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BInvoker {
public:
	// Takes ownership of `message` (which may be NULL).
	explicit BInvoker(BMessage* message = NULL, BHandler* target = NULL);
	virtual ~BInvoker();

	BInvoker(const BInvoker&) = delete;
	BInvoker& operator=(const BInvoker&) = delete;

	// Replaces the message, deleting the old one; takes ownership.
	virtual status_t SetMessage(BMessage* message);
	BMessage* Message() const;
	// The message's code, or 0 without a message.
	uint32 Command() const;

	// The handler the message goes to; its looper must be set when Invoke
	// runs. NULL means the derived class's default target.
	virtual status_t SetTarget(BHandler* target);
	BHandler* Target() const;

	// Posts a copy of `message`, or of the invoker's own message when NULL,
	// to the target's looper. B_BAD_VALUE without a message, B_BAD_VALUE
	// without a target that belongs to a looper.
	virtual status_t Invoke(BMessage* message = NULL);

private:
	BMessage* fMessage;
	BHandler* fTarget;
};

#endif
