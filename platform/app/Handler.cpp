// BHandler: a named receiver of messages.
#include "Handler.h"

BHandler::BHandler(const char* name) : fName(name != NULL ? name : "") {}

BHandler::~BHandler() = default;

const char* BHandler::Name() const
{
	return fName.c_str();
}

void BHandler::SetName(const char* name)
{
	fName = name != NULL ? name : "";
}

BLooper* BHandler::Looper() const
{
	return fLooper;
}

void BHandler::MessageReceived(BMessage*) {}

void BHandler::SetLooper(BLooper* looper)
{
	fLooper = looper;
}
