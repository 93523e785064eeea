// BView: frames, the view tree and resizing by the resizing modes.
#include "View.h"

#include "UiDriver.h"
#include "Window.h"

#include <algorithm>
#include <cstring>

namespace {

// The parent edge one of the view's edges follows, from its 4-bit field.
uint32 rule_field(uint32 mode, int shift)
{
	// With shift 8, mode 0x1234 becomes 0x12, and the mask leaves 2.
	return (mode >> shift) & 0xf;
}

} // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : BHandler(name), fFrame(frame), fResizingMode(resizingMode),
      fFlags(flags), fViewColor{255, 255, 255, 255}
{
}

BView::~BView()
{
	// Leaving the parent first takes this view off the parent's list, so the parent cannot delete
	// it a second time.
	if (fParent != NULL)
		fParent->RemoveChild(this);
	for (BView* child : fChildren) {
		// With fParent cleared, the child's destructor skips RemoveChild, which would otherwise
		// erase from fChildren while this loop walks it.
		child->fParent = NULL;
		child->fWindow = NULL;
		delete child;
	}
}

BRect BView::Frame() const
{
	return fFrame;
}

BRect BView::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

uint32 BView::ResizingMode() const
{
	return fResizingMode;
}

uint32 BView::Flags() const
{
	return fFlags;
}

void BView::AddChild(BView* child)
{
	// A child that already has a parent is ignored, not moved; it must be removed from the old one
	// first.
	if (child == NULL || child->fParent != NULL || child == this)
		return;
	child->fParent = this;
	fChildren.push_back(child);
	child->set_window(fWindow);
}

bool BView::RemoveChild(BView* child)
{
	auto it = std::find(fChildren.begin(), fChildren.end(), child);
	if (it == fChildren.end())
		return false;
	// Reported before the links are cut, so the backend can still reach the child's parent and
	// window during the call.
	if (fWindow != NULL && fWindow->fReported)
		wellkit::ui_driver().view_removed(child);
	fChildren.erase(it);
	child->fParent = NULL;
	// A null window silences StateChanged for the whole subtree. The child is not deleted; the
	// caller has it to delete or add again.
	child->set_window(NULL);
	return true;
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || static_cast<size_t>(index) >= fChildren.size())
		return NULL;
	return fChildren[index];
}

int32 BView::CountChildren() const
{
	return static_cast<int32>(fChildren.size());
}

BView* BView::Parent() const
{
	return fParent;
}

BWindow* BView::Window() const
{
	return fWindow;
}

BView* BView::FindView(const char* name) const
{
	if (name == NULL)
		return NULL;
	return find_view(name);
}

BView* BView::find_view(const char* name) const
{
	// Depth first: a child is tested, then its subtree, then the next sibling, so the first match
	// in that order wins. The view the search starts from is not tested.
	for (BView* child : fChildren) {
		if (strcmp(child->Name(), name) == 0)
			return child;
		if (BView* found = child->find_view(name))
			return found;
	}
	return NULL;
}

void BView::SetViewColor(rgb_color color)
{
	fViewColor = color;
	StateChanged();
}

void BView::SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha)
{
	SetViewColor(rgb_color{red, green, blue, alpha});
}

rgb_color BView::ViewColor() const
{
	return fViewColor;
}

void BView::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BView::MoveTo(float x, float y)
{
	fFrame.OffsetTo(x, y);
	StateChanged();
}

void BView::MoveBy(float dx, float dy)
{
	MoveTo(fFrame.left + dx, fFrame.top + dy);
}

void BView::ResizeTo(float width, float height)
{
	// The change must be taken from the old frame before it is overwritten: going from width 100
	// to 130 gives the children dx 30.
	const float dx = width - fFrame.Width();
	const float dy = height - fFrame.Height();
	fFrame.right = fFrame.left + width;
	fFrame.bottom = fFrame.top + height;
	if (dx != 0 || dy != 0)
		for (BView* child : fChildren)
			child->follow_parent(dx, dy);
	StateChanged();
}

void BView::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

// The parent grew by (dx, dy): each edge that keeps its distance to the
// parent's right or bottom edge moves with it; edges that follow the left
// or top edge stay.
void BView::follow_parent(float dx, float dy)
{
	BRect frame = fFrame;
	// If left 10 and right 50 both follow the parent's right edge, dx 20 gives 30 and 70: the view
	// moves. If only the right edge follows, it becomes 10 to 70: the view stretches.
	if (rule_field(fResizingMode, 8) == _VIEW_RIGHT_)
		frame.left += dx;
	if (rule_field(fResizingMode, 0) == _VIEW_RIGHT_)
		frame.right += dx;
	if (rule_field(fResizingMode, 12) == _VIEW_BOTTOM_)
		frame.top += dy;
	if (rule_field(fResizingMode, 4) == _VIEW_BOTTOM_)
		frame.bottom += dy;
	if (frame == fFrame)
		return;
	// OffsetTo keeps the old size, so ResizeTo can still work out how far this view's own children
	// must follow. ResizeTo also reports a change of position alone.
	fFrame.OffsetTo(frame.left, frame.top);
	ResizeTo(frame.Width(), frame.Height());
}

void BView::StateChanged()
{
	// Views outside a window, or in one with fReported false such as an alert's, change without
	// the backend hearing of it.
	if (fWindow != NULL && fWindow->fReported)
		wellkit::ui_driver().view_changed(this);
}

void BView::set_window(BWindow* window)
{
	// Set before StateChanged, which reads it; a parent is therefore reported before its children.
	fWindow = window;
	StateChanged();
	for (BView* child : fChildren)
		child->set_window(window);
}
