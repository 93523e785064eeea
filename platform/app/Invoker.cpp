// BInvoker: a message and the handler it is sent to.
#include "Invoker.h"

#include "Handler.h"
#include "Looper.h"
#include "Message.h"

BInvoker::BInvoker(BMessage* message, BHandler* target) : fMessage(message), fTarget(target) {}

BInvoker::~BInvoker()
{
	delete fMessage;
}

status_t BInvoker::SetMessage(BMessage* message)
{
	if (message != fMessage) {
		delete fMessage;
		fMessage = message;
	}
	return B_OK;
}

BMessage* BInvoker::Message() const
{
	return fMessage;
}

uint32 BInvoker::Command() const
{
	return fMessage != NULL ? fMessage->what : 0;
}

status_t BInvoker::SetTarget(BHandler* target)
{
	fTarget = target;
	return B_OK;
}

BHandler* BInvoker::Target() const
{
	return fTarget;
}

status_t BInvoker::Invoke(BMessage* message)
{
	BMessage* toSend = message != NULL ? message : fMessage;
	if (toSend == NULL || fTarget == NULL || fTarget->Looper() == NULL)
		return B_BAD_VALUE;
	return fTarget->Looper()->PostMessage(toSend);
}
