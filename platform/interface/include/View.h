// BView: a rectangle of a window, in a tree of views. A view's frame is in
// its parent's coordinates; its bounds are its own (left-top at 0, 0).
//
// Threads: once a view belongs to a window, it is used only with the
// window locked (from the window's thread while it handles a message, or
// by a thread holding the window's lock). Before that, only its creator
// uses it.
//
// Ownership: a view owns its children and deletes them with itself; a
// window owns the views added to it.
#ifndef _VIEW_H
#define _VIEW_H

#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

#include <vector>

class BWindow;

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	// Leaves the parent it still has, then deletes every child.
	virtual ~BView();

	BRect Frame() const;
	BRect Bounds() const;
	uint32 ResizingMode() const;
	uint32 Flags() const;

	// Appends `child` (which must have no parent) to the children, in the
	// order added; the view then owns it. A NULL child or one that already
	// has a parent is ignored.
	void AddChild(BView* child);
	// Detaches `child`; the caller owns it again. False if it is not a
	// child of this view.
	bool RemoveChild(BView* child);
	// The child at `index` in the order added, or NULL.
	BView* ChildAt(int32 index) const;
	int32 CountChildren() const;
	BView* Parent() const;
	// The window the view's tree belongs to, or NULL.
	BWindow* Window() const;
	// The first view named `name` in this view's subtree (children first,
	// in tree order; the view itself is not searched), or NULL.
	BView* FindView(const char* name) const;

	void SetViewColor(rgb_color color);
	void SetViewColor(uint8 red, uint8 green, uint8 blue, uint8 alpha = 255);
	rgb_color ViewColor() const;

	// Move the frame's left-top corner, in the parent's coordinates.
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void MoveBy(float dx, float dy);
	// Change the frame's width and height (right minus left, bottom minus
	// top). Children follow by their resizing modes.
	void ResizeTo(float width, float height);
	void ResizeBy(float dx, float dy);

protected:
	// Tells the backend that the view's visible state changed. Derived
	// classes call it after changing a label, a text, a value or the like.
	void StateChanged();

private:
	friend class BWindow;

	void set_window(BWindow* window);
	void follow_parent(float dx, float dy);
	[[nodiscard]] BView* find_view(const char* name) const;

	BRect fFrame;
	uint32 fResizingMode;
	uint32 fFlags;
	rgb_color fViewColor;
	BView* fParent = NULL;
	BWindow* fWindow = NULL;
	std::vector<BView*> fChildren;
};

#endif
