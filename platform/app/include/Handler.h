// BHandler: an object that receives messages. A handler belongs to at most
// one looper, which calls MessageReceived on its own thread with itself
// locked.
#ifndef _HANDLER_H
#define _HANDLER_H

#include <Archivable.h>
#include <SupportDefs.h>

#include <string>

class BLooper;
class BMessage;

class BHandler : public BArchivable {
public:
	explicit BHandler(const char* name = NULL);
	virtual ~BHandler();

	// The handler's name; never NULL ("" when it was given none).
	const char* Name() const;
	void SetName(const char* name);

	// The looper the handler belongs to, or NULL.
	BLooper* Looper() const;

	// Called by the looper for each message aimed at this handler. The
	// default does nothing: unknown codes are dropped.
	virtual void MessageReceived(BMessage* message);

protected:
	friend class BLooper;
	void SetLooper(BLooper* looper);

private:
	std::string fName;
	BLooper* fLooper = NULL;
};

#endif
