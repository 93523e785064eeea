// BView: resizing modes, the view tree and the window's top view.
#include <InterfaceDefs.h>
#include <StringView.h>
#include <View.h>
#include <Window.h>

#include <gtest/gtest.h>

namespace {

TEST(ViewTest, ResizingModeConstantsHaveThePlatformValues)
{
	EXPECT_EQ(B_FOLLOW_LEFT + B_FOLLOW_TOP, 0x1212u);
	EXPECT_EQ(B_FOLLOW_ALL_SIDES, 0x1234u);
	EXPECT_EQ(B_FOLLOW_NONE, 0u);
	EXPECT_EQ(B_WILL_DRAW + B_NAVIGABLE, 0x22000000u);
	EXPECT_EQ(B_NOT_ZOOMABLE + B_NOT_RESIZABLE, 0x42u);
}

struct FollowCase {
	const char* what;
	uint32 mode;
	BRect after; // child frame after the parent grew by (+50, +20)
};

TEST(ViewTest, ChildrenFollowTheirParentByResizingMode)
{
	const FollowCase cases[] = {
	    {"left top", B_FOLLOW_LEFT | B_FOLLOW_TOP, BRect(10, 10, 30, 40)},
	    {"none acts as left top", B_FOLLOW_NONE, BRect(10, 10, 30, 40)},
	    {"all sides", B_FOLLOW_ALL_SIDES, BRect(10, 10, 80, 60)},
	    {"right bottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(60, 30, 80, 60)},
	    {"left right, top", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, BRect(10, 10, 80, 40)},
	};
	for (const FollowCase& c : cases) {
		SCOPED_TRACE(c.what);
		BView parent(BRect(0, 0, 100, 100), "parent", B_FOLLOW_ALL_SIDES, 0);
		BView* child = new BView(BRect(10, 10, 30, 40), "child", c.mode, 0);
		BView* grandchild = new BView(BRect(0, 0, 20, 30), "grandchild", B_FOLLOW_ALL_SIDES, 0);
		child->AddChild(grandchild);
		parent.AddChild(child);
		parent.ResizeBy(50, 20);
		EXPECT_EQ(parent.Frame(), BRect(0, 0, 150, 120));
		EXPECT_EQ(child->Frame(), c.after);
		// A follow-all-sides grandchild fills its parent as before.
		EXPECT_EQ(grandchild->Frame(), child->Bounds());
	}
}

TEST(ViewTest, TreeKeepsTheOrderAddedAndFindsByName)
{
	BView root(BRect(0, 0, 100, 100), "root", B_FOLLOW_ALL_SIDES, 0);
	BView* a = new BView(BRect(0, 0, 10, 10), "a", B_FOLLOW_NONE, 0);
	BView* b = new BStringView(BRect(0, 0, 10, 10), "b", "text", B_FOLLOW_NONE, 0);
	BView* inner = new BView(BRect(0, 0, 5, 5), "b", B_FOLLOW_NONE, 0);
	root.AddChild(a);
	root.AddChild(b);
	a->AddChild(inner);
	root.AddChild(a); // already has a parent: ignored
	ASSERT_EQ(root.CountChildren(), 2);
	EXPECT_EQ(root.ChildAt(0), a);
	EXPECT_EQ(root.ChildAt(1), b);
	EXPECT_EQ(root.ChildAt(2), nullptr);
	EXPECT_EQ(root.ChildAt(-1), nullptr);
	EXPECT_EQ(inner->Parent(), a);
	// Tree order: a's subtree comes before b.
	EXPECT_EQ(root.FindView("b"), inner);
	EXPECT_EQ(root.FindView("missing"), nullptr);
	EXPECT_EQ(root.FindView(nullptr), nullptr);

	EXPECT_TRUE(root.RemoveChild(a));
	EXPECT_FALSE(root.RemoveChild(a));
	EXPECT_EQ(a->Parent(), nullptr);
	EXPECT_EQ(root.FindView("b"), b);
	delete a; // the caller owns a removed view, and a still owns inner
}

TEST(ViewTest, ViewColourKeepsAlpha)
{
	BView view(BRect(0, 0, 10, 10), "v", B_FOLLOW_NONE, 0);
	view.SetViewColor(200, 200, 200, 0);
	EXPECT_EQ(view.ViewColor(), (rgb_color{200, 200, 200, 0}));
	view.SetViewColor(1, 2, 3);
	EXPECT_EQ(view.ViewColor(), (rgb_color{1, 2, 3, 255}));
}

TEST(ViewTest, MainViewFollowsTheWindowWhenItIsResized)
{
	BWindow* window = new BWindow(BRect(0, 0, 400, 400), "Resize", B_TITLED_WINDOW,
	                              B_NOT_ZOOMABLE | B_NOT_RESIZABLE);
	BView* main = new BView(BRect(0, 0, 400, 400), "main", B_FOLLOW_ALL_SIDES, B_NAVIGABLE);
	BView* label = new BView(BRect(10, 10, 380, 30), "label", B_FOLLOW_LEFT | B_FOLLOW_TOP, 0);
	main->AddChild(label);
	window->AddChild(main);
	EXPECT_EQ(main->Window(), window);
	EXPECT_EQ(label->Window(), window);
	window->ResizeTo(380, 170);
	EXPECT_EQ(window->Frame(), BRect(0, 0, 380, 170));
	EXPECT_EQ(window->Bounds(), BRect(0, 0, 380, 170));
	EXPECT_EQ(main->Frame(), BRect(0, 0, 380, 170));
	EXPECT_EQ(label->Frame(), BRect(10, 10, 380, 30));
	window->MoveTo(300, 200);
	EXPECT_EQ(window->Frame(), BRect(300, 200, 680, 370));
	EXPECT_EQ(main->Frame(), BRect(0, 0, 380, 170)) << "views keep window coordinates";
	EXPECT_EQ(window->FindView("label"), label);
	window->Quit(); // never shown: deleted at once, with its views
}

} // namespace
