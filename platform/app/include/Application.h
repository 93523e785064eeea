// BApplication: the application object. Making it sets be_app and makes the
// system clipboard be_clipboard; deleting it undoes both. One application
// object exists at a time.
//
// Threads: construct and delete it on one thread (normally the main
// thread), while no other thread uses be_clipboard. GetAppInfo may be
// called from any thread. Run borrows the calling thread for the message
// loop.
#ifndef _APPLICATION_H
#define _APPLICATION_H

#include <Looper.h>
#include <Roster.h>
#include <SupportDefs.h>

#include <atomic>
#include <string>

class BApplication : public BLooper {
public:
	// signature: the application's MIME signature, such as
	// "application/x-vnd.Korvendal-Snipwell"; cut to fit app_info. When an
	// application object already exists this one is a programming error:
	// a line on standard error says so, and the new object stays inert
	// (be_app and be_clipboard keep the first one's).
	explicit BApplication(const char* signature);
	virtual ~BApplication();

	// Fills *info: the signature, the team (process id), the calling
	// thread, and the ref of the executable as it was started (the path
	// given to execve, made absolute against the folder current when the
	// object was made; a symbolic link is not followed). B_BAD_VALUE for a
	// NULL info; the ref's status when it cannot be made (the other members
	// are filled all the same).
	status_t GetAppInfo(app_info* info) const;

	// Runs the message loop on the calling thread until Quit; returns the
	// calling thread's id.
	virtual thread_id Run();
	// Ends a running loop (from the loop's thread at once, from another
	// thread by posting B_QUIT_REQUESTED). The object is never deleted by
	// Quit: its owner deletes it.
	virtual void Quit();

private:
	std::string fSignature;
	std::string fExecutablePath;
	bool fActive;
	std::atomic<bool> fRunning;
	std::atomic<thread_id> fLoopThread;
};

// The application object, or NULL when there is none.
extern BApplication* be_app;

#endif
