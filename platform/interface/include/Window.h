// BWindow: a looper with a tree of views, shown on screen by the Interface
// Kit's backend. Its frame is the content area in screen coordinates.
//
// Threads: the window is built hidden on any thread; from the first Show on
// its own thread handles its messages with the window locked. Any other
// thread that touches the window or its views must hold its lock. Show,
// Hide, MoveTo and ResizeTo take the lock themselves, so they also work
// while the caller already holds it.
//
// Lifetime: Quit ends the window's thread and deletes the window there;
// the close box posts B_QUIT_REQUESTED, which ends in Quit when
// QuitRequested agrees.
#ifndef _WINDOW_H
#define _WINDOW_H

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

#include <string>

class BView;

class BWindow : public BLooper {
public:
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
	        uint32 workspace = B_CURRENT_WORKSPACE);
	// Tells the backend the window is gone, then deletes the view tree.
	virtual ~BWindow();

	// The title; never NULL.
	const char* Title() const;
	void SetTitle(const char* title);
	window_type Type() const;
	uint32 Flags() const;
	uint32 Workspaces() const;

	// Puts the content area's left-top corner at `where` on the screen.
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	// Changes the content area's width and height; views added to the
	// window follow by their resizing modes.
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);
	BRect Frame() const;
	BRect Bounds() const;

	// The window's own views: appended to its top view, which it owns.
	void AddChild(BView* child);
	bool RemoveChild(BView* child);
	BView* ChildAt(int32 index) const;
	int32 CountChildren() const;
	// The first view named `name` in tree order, or NULL.
	BView* FindView(const char* name) const;

	// Show and Hide nest: a window starts hidden; each Hide must be undone
	// by a Show. The first Show starts the window's thread (Run).
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const;

	// On the window's thread or from another one: see BLooper::Quit. The
	// backend stops showing the window first.
	virtual void Quit() override;
	// Dispatches like BLooper, then lets the backend pick up the changes.
	virtual void DispatchMessage(BMessage* message, BHandler* handler) override;

protected:
	// For BAlert: a window that the backend does not show as a window of
	// its own; the alert reaches it through UiDriver::run_alert.
	struct AlertWindow {};
	BWindow(AlertWindow, BRect frame, const char* title, window_type type, uint32 flags);

private:
	friend class BView;
	void init();

	std::string fTitle;
	window_type fType;
	uint32 fFlags;
	uint32 fWorkspaces;
	BRect fFrame;
	BView* fTopView;
	int32 fShowLevel = 1;
	bool fShownOnce = false;
	// False for alerts: the backend hears nothing of their views.
	bool fReported = true;
};

#endif
