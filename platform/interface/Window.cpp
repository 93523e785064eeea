// BWindow: a looper with a view tree, reported to the backend.
#include "Window.h"

#include "UiDriver.h"
#include "View.h"

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
    : BLooper(title), fTitle(title != NULL ? title : ""), fType(type), fFlags(flags),
      fWorkspaces(workspace), fFrame(frame), fTopView(NULL)
{
	init();
	wellkit::ui_driver().window_created(this);
}

BWindow::BWindow(AlertWindow, BRect frame, const char* title, window_type type, uint32 flags)
    : BLooper(title), fTitle(title != NULL ? title : ""), fType(type), fFlags(flags),
      fWorkspaces(B_CURRENT_WORKSPACE), fFrame(frame), fTopView(NULL), fReported(false)
{
	init();
}

void BWindow::init()
{
	fTopView = new BView(BRect(0, 0, fFrame.Width(), fFrame.Height()), "", B_FOLLOW_ALL_SIDES, 0);
	fTopView->fWindow = this;
}

BWindow::~BWindow()
{
	if (fReported)
		wellkit::ui_driver().window_destroyed(this);
	// The backend has let go of the window: the views leave it quietly.
	fReported = false;
	delete fTopView;
}

const char* BWindow::Title() const
{
	return fTitle.c_str();
}

void BWindow::SetTitle(const char* title)
{
	fTitle = title != NULL ? title : "";
	SetName(fTitle.c_str());
	if (fReported)
		wellkit::ui_driver().window_changed(this);
}

window_type BWindow::Type() const
{
	return fType;
}

uint32 BWindow::Flags() const
{
	return fFlags;
}

uint32 BWindow::Workspaces() const
{
	return fWorkspaces;
}

void BWindow::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BWindow::MoveTo(float x, float y)
{
	Lock();
	fFrame.OffsetTo(x, y);
	if (fReported)
		wellkit::ui_driver().window_changed(this);
	Unlock();
}

void BWindow::MoveBy(float dx, float dy)
{
	Lock();
	MoveTo(fFrame.left + dx, fFrame.top + dy);
	Unlock();
}

void BWindow::ResizeTo(float width, float height)
{
	Lock();
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	fTopView->ResizeTo(width, height);
	if (fReported)
		wellkit::ui_driver().window_changed(this);
	Unlock();
}

void BWindow::ResizeBy(float dx, float dy)
{
	Lock();
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
	Unlock();
}

BRect BWindow::Frame() const
{
	return fFrame;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::AddChild(BView* child)
{
	fTopView->AddChild(child);
}

bool BWindow::RemoveChild(BView* child)
{
	return fTopView->RemoveChild(child);
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView* BWindow::FindView(const char* name) const
{
	return fTopView->FindView(name);
}

void BWindow::Show()
{
	Lock();
	if (--fShowLevel == 0) {
		// The thread starts before the backend hears of the window, so that
		// input the backend sends at once finds a running loop.
		if (!fShownOnce) {
			fShownOnce = true;
			Run();
		}
		if (fReported)
			wellkit::ui_driver().window_shown(this);
	}
	Unlock();
}

void BWindow::Hide()
{
	Lock();
	if (++fShowLevel == 1 && fReported)
		wellkit::ui_driver().window_hidden(this);
	Unlock();
}

bool BWindow::IsHidden() const
{
	return fShowLevel > 0;
}

void BWindow::Quit()
{
	Lock();
	if (fShowLevel <= 0) {
		fShowLevel = 1;
		if (fReported)
			wellkit::ui_driver().window_hidden(this);
	}
	Unlock();
	BLooper::Quit();
}

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	BLooper::DispatchMessage(message, handler);
	// A window that quit on its own thread is deleted only after this
	// returns, so it is still whole here.
	if (fReported)
		wellkit::ui_driver().flush(this);
}
