// The Copy add-on's window on a private Xvfb: the host runs Dupwell over a
// fixture file with the on-screen backend, the test finds the window by its
// title, clicks and types as a user would, and compares standard output
// (message dumps by shape), the clipboard and the saved position with what
// the headless runs give. The direct launch's offer alert is answered with
// Enter. The same window on a small desktop under a window manager
// (openbox) keeps its title bar on the screen and scrolls when it is
// taller than the screen; Enter presses its focused button as Space does.
// On a desktop of 192 dpi it is drawn twice as large, and saves the same
// position as at 96 dpi.
#include <gtest/gtest.h>

#include <Message.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BuiltPaths.h"
#include "ClipboardFixture.h"
#include "Dumps.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "SelectionTrace.h"
#include "TempDir.h"
#include "XServer.h"

namespace wellkit::test {
namespace {

namespace fs = std::filesystem;

const char kTitle[] = "Attribute Copy";
const char kSettings[] = "/boot/home/config/settings/Korvendal-Dupwell";

// Everything up to the shown window, for a subject holding kThree.
SelectionTrace opening()
{
	return SelectionTrace("Dupwell").three();
}

// Points of the Copy window with three rows, in its own coordinates: the
// centres of the check boxes, of the editable parts of the text controls
// (right of the divider at 90) and of the buttons (n = 3).
struct Point {
	int x;
	int y;
};
Point check_box(int row)
{
	return {350, 50 + 30 * row};
}
Point text_field(int row)
{
	return {215, 50 + 30 * row};
}
const Point kAbout = {35, 140};
const Point kInvert = {190, 140};
const Point kCancel = {275, 140};
const Point kCopy = {335, 140};

class CopyWindow : public testing::Test {
protected:
	void SetUp() override
	{
		WELLKIT_SKIP_IF_MISSING(gui_tools_missing());
		if (managed_)
			WELLKIT_SKIP_IF_MISSING(window_manager_missing());
		WELLKIT_SKIP_UNLESS_BUILT(kHost, "Dupwell");
		server_ = std::make_unique<XServer>(screen_width_, screen_height_);
		ASSERT_TRUE(server_->ok()) << server_->error();
		// Published before the window manager starts, as a session does.
		if (!resources_.empty()) {
			ASSERT_TRUE(server_->publish_resources(resources_));
		}
		if (managed_) {
			ASSERT_TRUE(make_dirs(env_.file("wm-home")));
			ASSERT_TRUE(server_->start_window_manager(env_.file("wm-home")))
			    << "openbox did not start";
		}
		client_ = std::make_unique<XClient>(server_->display());
		ASSERT_TRUE(client_->ok());
		ASSERT_TRUE(env_.ok());
		env_.set("WELLKIT_UI", "fltk");
		env_.set("DISPLAY", server_->display());
		// The scale comes from the test's desktop alone.
		for (const char* name : {"WELLKIT_SCALE", "GDK_SCALE", "QT_SCALE_FACTOR"})
			env_.set(name, kUnsetVariable);
		ASSERT_TRUE(make_dirs(env_.boot_path("/boot/home/config/settings")));
		subject_ = make_subject(env_, kThree);
		ASSERT_FALSE(subject_.empty());
	}

	// Starts the host with Dupwell on the subject file, in the background.
	std::future<RunResult> start_copy()
	{
		std::vector<std::string> argv = host_command(env_.file("files"), "Dupwell", {subject_});
		std::map<std::string, std::string> vars = env_.env();
		return std::async(std::launch::async, [argv, vars] { return run_process(argv, vars); });
	}

	// Finds the window; its content's left-top corner is then `origin_`.
	void find()
	{
		xid_ = find_window(server_->display(), kTitle);
		ASSERT_NE(xid_, 0u) << "no window titled " << kTitle;
		ASSERT_TRUE(client_->settle(xid_));
		Geometry g = geometry_of(server_->display(), xid_);
		origin_ = {g.x, g.y};
	}

	void click(Point p)
	{
		ASSERT_TRUE(click_at(server_->display(), origin_.x + p.x, origin_.y + p.y));
	}

	static RunResult finish(std::future<RunResult>& run)
	{
		EXPECT_EQ(run.wait_for(std::chrono::seconds(90)), std::future_status::ready);
		return run.get();
	}

	std::string clipboard() const { return run_clipboard_tool(env_, {"show"}).out; }

	// The saved window position, or a message saying why there is none.
	void write_position(BPoint where)
	{
		BMessage saved;
		ASSERT_EQ(saved.AddPoint("winloc", where), B_OK);
		std::string bytes(static_cast<size_t>(saved.FlattenedSize()), '\0');
		ASSERT_EQ(saved.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
		ASSERT_TRUE(write_file(env_.boot_path(kSettings), bytes));
	}
	bool read_position(BPoint* where) const
	{
		std::string bytes = read_file(env_.boot_path(kSettings));
		BMessage saved;
		return saved.Unflatten(bytes.data()) == B_OK && saved.FindPoint("winloc", where) == B_OK;
	}

	int screen_width_ = 1280;
	int screen_height_ = 1024;
	bool managed_ = false;
	// The screen's resource database, as xrdb sets it; "" for none.
	std::string resources_;
	std::unique_ptr<XServer> server_;
	std::unique_ptr<XClient> client_;
	IsolatedEnv env_;
	std::string subject_;
	unsigned long xid_ = 0;
	Point origin_ = {0, 0};
};

// One thing the user does: a click at a point of the window, keys by
// their X names, or text typed.
struct Action {
	enum class Kind { kClick, kKeys, kType } kind;
	Point at;
	std::string text;
};
Action click_on(Point p)
{
	return {Action::Kind::kClick, p, ""};
}
Action keys(const std::string& names)
{
	return {Action::Kind::kKeys, {0, 0}, names};
}
Action typed(const std::string& text)
{
	return {Action::Kind::kType, {0, 0}, text};
}

TEST_F(CopyWindow, OpensAtTheSavedPlaceWithTheSizeOfItsRows)
{
	BMessage saved;
	ASSERT_EQ(saved.AddPoint("winloc", BPoint(300, 200)), B_OK);
	std::string bytes(static_cast<size_t>(saved.FlattenedSize()), '\0');
	ASSERT_EQ(saved.Flatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
	ASSERT_TRUE(write_file(env_.boot_path(kSettings), bytes));

	auto run = start_copy();
	find();
	// 380 x 170 wide and high, both inclusive: 381 x 171 pixels.
	EXPECT_EQ(geometry_of(server_->display(), xid_), (Geometry{300, 200, 381, 171}));
	// The main view's colour shows between the rows and the buttons.
	EXPECT_EQ(client_->pixel(xid_, 5, 125), 0xc8c8c8);
	click(kCancel);

	RunResult result = finish(run);
	EXPECT_TRUE(result.exited(0)) << result.describe();
	EXPECT_EQ(fold_dumps(result.out, DumpCode::kShown), opening().received("'canc'").closed());
}

TEST_F(CopyWindow, ClicksAndTypingGiveTheHeadlessTraceAndClipboard)
{
	struct Scenario {
		const char* title;
		std::vector<Action> actions;
		std::string out;
		std::string clipboard_after;
	};
	const Scenario scenarios[] = {
	    {"copy of two rows, one edited",
	     {click_on(check_box(0)), click_on(check_box(2)), click_on(text_field(2)), keys("ctrl+a"),
	      typed("Fresh notes"), click_on(kCopy)},
	     fresh_notes_copied(),
	     shown_record({"Author", "Title"}, {"Ann", "Fresh notes"})},
	    {"invert selection, then an edit of a row it turned on",
	     {click_on(check_box(0)), click_on(kInvert), click_on(text_field(1)), keys("ctrl+a"),
	      typed("edited"), click_on(kCopy)},
	     edited_after_invert_copied(),
	     shown_record({"Comment", "Title"}, {"edited", "Notes"})},
	    {"a box ticked twice, Enter in a text, Cancel",
	     {click_on(check_box(1)), click_on(check_box(1)), click_on(check_box(0)),
	      click_on(text_field(0)), keys("Return"), click_on(text_field(2)), typed("ignored"),
	      click_on(kCancel)},
	     opening()
	         .received("1")
	         .received("1")
	         .received("0")
	         .received("'blah'")
	         .received("'canc'")
	         .closed(),
	     // Cancel leaves the clipboard as the copy before it left it.
	     shown_record({"Comment", "Title"}, {"edited", "Notes"})},
	};
	for (const Scenario& s : scenarios) {
		SCOPED_TRACE(s.title);
		auto run = start_copy();
		find();
		for (const Action& a : s.actions) {
			switch (a.kind) {
				case Action::Kind::kClick: click(a.at); break;
				case Action::Kind::kKeys:
					ASSERT_TRUE(xdotool(server_->display(), {"key", a.text}));
					break;
				case Action::Kind::kType:
					ASSERT_TRUE(xdotool(server_->display(), {"type", "--delay", "20", a.text}));
					break;
			}
			// A click that ends the window leaves nobody to answer.
			if (a.kind != Action::Kind::kClick || (a.at.x != kCopy.x && a.at.x != kCancel.x)) {
				ASSERT_TRUE(client_->settle(xid_));
			}
		}
		RunResult result = finish(run);
		EXPECT_TRUE(result.exited(0)) << result.describe();
		EXPECT_EQ(fold_dumps(result.out, DumpCode::kShown), s.out);
		EXPECT_EQ(clipboard(), s.clipboard_after);
	}
}

TEST_F(CopyWindow, CloseBoxSavesThePositionAndTheNextWindowOpensThere)
{
	auto first = start_copy();
	find();
	EXPECT_EQ(origin_.x, 0);
	EXPECT_EQ(origin_.y, 0);
	// Moved as a window manager would move it, then closed by its close box.
	ASSERT_TRUE(
	    xdotool(server_->display(), {"windowmove", "--sync", std::to_string(xid_), "120", "80"}));
	ASSERT_TRUE(client_->settle(xid_));
	ASSERT_TRUE(client_->send_close_request(xid_));
	RunResult closed = finish(first);
	EXPECT_TRUE(closed.exited(0)) << closed.describe();
	EXPECT_EQ(fold_dumps(closed.out, DumpCode::kShown), opening().closed());
	EXPECT_TRUE(fs::exists(env_.boot_path(kSettings)));

	auto second = start_copy();
	find();
	EXPECT_EQ(origin_.x, 120);
	EXPECT_EQ(origin_.y, 80);
	click(kCancel);
	RunResult cancelled = finish(second);
	EXPECT_TRUE(cancelled.exited(0)) << cancelled.describe();
}

// Without a window manager a window has no frame around it: one saved off
// the screen comes back whole into its corner, and that is then saved.
TEST_F(CopyWindow, AWindowSavedOffTheScreenOpensOnItAndIsSavedWhereItWas)
{
	const BPoint far[] = {BPoint(5000, 5000), BPoint(1e30f, 1e30f)};
	for (BPoint where : far) {
		SCOPED_TRACE(where.x);
		write_position(where);
		auto run = start_copy();
		find();
		EXPECT_EQ(geometry_of(server_->display(), xid_),
		          (Geometry{1280 - 381, 1024 - 171, 381, 171}));
		ASSERT_TRUE(client_->send_close_request(xid_));
		RunResult closed = finish(run);
		EXPECT_TRUE(closed.exited(0)) << closed.describe();
		BPoint saved;
		ASSERT_TRUE(read_position(&saved));
		EXPECT_EQ(saved, BPoint(1280 - 381, 1024 - 171));
	}
}

TEST_F(CopyWindow, OfferOfADirectLaunchAnsweredByEnterMovesTheAddOn)
{
	const std::string start = env_.file("elsewhere/Dupwell");
	ASSERT_TRUE(make_dirs(env_.file("elsewhere")));
	fs::copy_file(addon_path("Dupwell"), start);
	fs::permissions(start, fs::perms::owner_all);
	std::map<std::string, std::string> vars = env_.env();
	auto run = std::async(std::launch::async, [start, vars] { return run_process({start}, vars); });

	const std::string& display = server_->display();
	unsigned long offer = find_window(display, "Dupwell");
	ASSERT_NE(offer, 0u) << "no offer alert";
	client_->watch(offer);
	ASSERT_TRUE(xdotool(display, {"windowfocus", "--sync", std::to_string(offer)}));
	ASSERT_TRUE(xdotool(display, {"key", "Return"}));
	ASSERT_TRUE(client_->wait_gone(offer));
	// Then the about alert, which has no title.
	unsigned long about = find_window_of_class(display, "wellkit-alert");
	ASSERT_NE(about, 0u) << "no about alert";
	ASSERT_TRUE(xdotool(display, {"windowfocus", "--sync", std::to_string(about)}));
	ASSERT_TRUE(xdotool(display, {"key", "Return"}));

	RunResult result = finish(run);
	EXPECT_TRUE(result.exited(0)) << result.describe();
	EXPECT_EQ(result.out, "\nDupwell -- main()\n"
	                      "addon_is_at_home():my_app_entry.SetTo()B_OK \n"
	                      "addon_is_at_home():my_app_path.SetTo()B_OK \n" +
	                          env_.file("elsewhere") + "/\n");
	EXPECT_FALSE(fs::exists(start));
	EXPECT_TRUE(fs::exists(env_.tracker_addons() + "/Dupwell"));
}

// A 1024 x 768 desktop under openbox, which draws a title bar and a border
// around each window and publishes their sizes.
class CopyWindowOnADesktop : public CopyWindow {
protected:
	CopyWindowOnADesktop()
	{
		screen_width_ = 1024;
		screen_height_ = 768;
		managed_ = true;
	}

	// Finds the window; `shown_` is then where its content is on the
	// screen and `extents_` the frame around it.
	void find_managed()
	{
		xid_ = find_window(server_->display(), kTitle);
		ASSERT_NE(xid_, 0u) << "no window titled " << kTitle << "; openbox said:\n"
		                    << read_file(env_.file("wm-home/openbox.log"));
		ASSERT_TRUE(client_->settle(xid_));
		shown_ = client_->on_screen(xid_);
		origin_ = {shown_.x, shown_.y};
		ASSERT_TRUE(client_->frame_extents(xid_, &extents_)) << "openbox published no extents";
	}

	// The whole frame, title bar included, lies on the screen.
	void expect_frame_on_screen() const
	{
		EXPECT_GE(shown_.x - extents_.left, 0);
		EXPECT_GE(shown_.y - extents_.top, 0);
		EXPECT_LE(shown_.x + shown_.width + extents_.right, screen_width_);
		EXPECT_LE(shown_.y + shown_.height + extents_.bottom, screen_height_);
	}

	Geometry shown_;
	XClient::Extents extents_;
};

TEST_F(CopyWindowOnADesktop, TheTitleBarStaysOnTheScreenAndTheSavedPlaceIsTheRealOne)
{
	struct Case {
		const char* title;
		bool saved;
		BPoint where;
	};
	const Case cases[] = {
	    {"no saved position: the origin", false, BPoint(0, 0)},
	    {"the origin", true, BPoint(0, 0)},
	    {"inside the screen", true, BPoint(300, 200)},
	    {"off the screen", true, BPoint(5000, 5000)},
	    {"above and left of the screen", true, BPoint(-400, -300)},
	    {"so far that the frame loses its size", true, BPoint(1e30f, 1e30f)},
	    {"beyond any pixel coordinate", true, BPoint(3e9f, 3e9f)},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		if (c.saved)
			write_position(c.where);
		else
			fs::remove(env_.boot_path(kSettings));
		auto run = start_copy();
		ASSERT_NO_FATAL_FAILURE(find_managed());
		EXPECT_EQ(shown_.width, 381);
		EXPECT_EQ(shown_.height, 171);
		expect_frame_on_screen();
		if (c.saved && c.where.x == 300) {
			// A place where the whole window fits is kept.
			EXPECT_EQ(shown_.x, 300);
			EXPECT_EQ(shown_.y, 200);
		}
		// The main view's colour shows between the rows and the buttons:
		// the content is drawn where the window is.
		EXPECT_EQ(client_->pixel(xid_, 5, 125), 0xc8c8c8);
		ASSERT_TRUE(client_->send_close_request(xid_));
		RunResult closed = finish(run);
		EXPECT_TRUE(closed.exited(0)) << closed.describe();
		EXPECT_EQ(fold_dumps(closed.out, DumpCode::kShown), opening().closed());
		BPoint saved;
		ASSERT_TRUE(read_position(&saved));
		EXPECT_EQ(saved.x, static_cast<float>(shown_.x));
		EXPECT_EQ(saved.y, static_cast<float>(shown_.y));
	}
}

// Keys on a focused control, as a user tabs to it: Enter and keypad Enter
// press a button as Space does, and on a check box Enter does nothing
// (Space ticks it), as in the terminal form.
TEST_F(CopyWindowOnADesktop, EnterPressesTheFocusedButtonAsSpaceDoes)
{
	const std::string copied = opening()
	                               .received("0")
	                               .received("'copy'")
	                               .transfer()
	                               .moved("Author", "Ann")
	                               .unticked()
	                               .unticked()
	                               .closed();
	const std::string cancelled = opening().received("0").received("'canc'").closed();
	// The click that ticks row 0 gives its box the focus; Tab then goes
	// through the other two boxes, About and Invert Selection to Cancel
	// and, once more, to Copy.
	const std::vector<std::string> to_cancel(5, "Tab");
	const std::vector<std::string> to_copy(6, "Tab");
	auto then = [](std::vector<std::string> keys, const std::string& key) {
		keys.push_back(key);
		return keys;
	};
	std::vector<std::string> on_the_box_first = {"Return"};
	on_the_box_first.insert(on_the_box_first.end(), to_copy.begin(), to_copy.end());
	struct Case {
		const char* title;
		std::vector<std::string> keys;
		std::string out;
	};
	const Case cases[] = {
	    {"Space on Copy", then(to_copy, "space"), copied},
	    {"Enter on Copy", then(to_copy, "Return"), copied},
	    {"keypad Enter on Copy", then(to_copy, "KP_Enter"), copied},
	    {"Space on Cancel", then(to_cancel, "space"), cancelled},
	    {"Enter on Cancel", then(to_cancel, "Return"), cancelled},
	    {"keypad Enter on Cancel", then(to_cancel, "KP_Enter"), cancelled},
	    {"Enter on the ticked box leaves it ticked, then Enter on Copy",
	     then(on_the_box_first, "Return"), copied},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		auto run = start_copy();
		ASSERT_NO_FATAL_FAILURE(find_managed());
		click(check_box(0));
		ASSERT_TRUE(client_->settle(xid_));
		std::vector<std::string> args = {"key", "--delay", "20"};
		args.insert(args.end(), c.keys.begin(), c.keys.end());
		ASSERT_TRUE(xdotool(server_->display(), args));
		RunResult result = finish(run);
		EXPECT_TRUE(result.exited(0)) << result.describe();
		EXPECT_EQ(fold_dumps(result.out, DumpCode::kShown), c.out);
	}
	EXPECT_EQ(clipboard(), shown_record({"Author"}, {"Ann"}));
}

// A 2560 x 1600 screen of 192 dpi under openbox, set up as GNOME and
// Plasma set up a desktop at scale 2: Xft.dpi in the resource database.
class CopyWindowOnADenseDesktop : public CopyWindowOnADesktop {
protected:
	CopyWindowOnADenseDesktop()
	{
		screen_width_ = 2560;
		screen_height_ = 1600;
		resources_ = "Xft.dpi:\t192\n";
	}

	// The box around the dark pixels (text, dark edges) of a rectangle of
	// the window, in its own coordinates; `found` is false when there are
	// none.
	struct Ink {
		bool found = false;
		int left = 0;
		int top = 0;
		int right = 0;
		int bottom = 0;
	};
	Ink ink(int x, int y, int width, int height)
	{
		Ink out;
		std::vector<long> colours = client_->pixels(xid_, x, y, width, height);
		EXPECT_FALSE(colours.empty()) << "the rectangle is not inside the window";
		for (size_t i = 0; i < colours.size(); ++i) {
			const long c = colours[i];
			if (((c >> 16) & 0xff) >= 0x60 || ((c >> 8) & 0xff) >= 0x60 || (c & 0xff) >= 0x60)
				continue;
			const int px = x + static_cast<int>(i % static_cast<size_t>(width));
			const int py = y + static_cast<int>(i / static_cast<size_t>(width));
			if (!out.found)
				out = {true, px, py, px, py};
			out.left = std::min(out.left, px);
			out.right = std::max(out.right, px);
			out.top = std::min(out.top, py);
			out.bottom = std::max(out.bottom, py);
		}
		return out;
	}
};

TEST_F(CopyWindowOnADenseDesktop, TheWindowIsDrawnAtTheScaleAndSavesThePlatformsPosition)
{
	struct Case {
		const char* title;
		const char* wellkit_scale;
		const char* gdk_scale;
		double scale;
		std::string message;
	};
	const Case cases[] = {
	    {"WELLKIT_SCALE=1: the size on a 96-dpi screen", "1", nullptr, 1, ""},
	    {"Xft.dpi 192", nullptr, nullptr, 2, ""},
	    {"GDK_SCALE=2 beside Xft.dpi 192: twice, not four times", nullptr, "2", 2, ""},
	    {"WELLKIT_SCALE=1.5", "1.5", nullptr, 1.5, ""},
	    {"a WELLKIT_SCALE that is no scale: the desktop's, with a message", "twice", nullptr, 2,
	     "wellkit: WELLKIT_SCALE \"twice\" is not a scale (a number from 0.5 to 4, such as 2 or "
	     "1.5); drawing at the desktop's scale, 2\n"},
	};
	// The height of "File:" at scale 1, from the first case.
	int file_height = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		env_.set("WELLKIT_SCALE", c.wellkit_scale != nullptr ? c.wellkit_scale : kUnsetVariable);
		env_.set("GDK_SCALE", c.gdk_scale != nullptr ? c.gdk_scale : kUnsetVariable);
		write_position(BPoint(300, 200));
		auto run = start_copy();
		ASSERT_NO_FATAL_FAILURE(find_managed());
		auto px = [&](double kit) { return static_cast<int>(std::lround(kit * c.scale)); };
		// 381 x 171 pixels at (300, 200) at scale 1.
		EXPECT_EQ(shown_.x, px(300));
		EXPECT_EQ(shown_.y, px(200));
		EXPECT_EQ(shown_.width, px(381));
		EXPECT_EQ(shown_.height, px(171));
		expect_frame_on_screen();
		EXPECT_EQ(client_->pixel(xid_, px(5), px(125)), 0xc8c8c8);

		// The text grows with the scale: "File:" in the label at (10, 10).
		Ink file = ink(px(10), px(10), px(40), px(21));
		ASSERT_TRUE(file.found) << "no text in the file label";
		if (c.scale == 1)
			file_height = file.bottom - file.top + 1;
		else
			EXPECT_NEAR(file.bottom - file.top + 1, c.scale * file_height, 2);
		// The edges of row 0's field are FLTK's two pixels times the scale in
		// whole pixels: from its top edge down to where its inside begins.
		const long inside = client_->pixel(xid_, px(215), px(50));
		int edge_rows = 0;
		while (edge_rows < px(10) && client_->pixel(xid_, px(215), px(40) + edge_rows) != inside)
			++edge_rows;
		EXPECT_EQ(edge_rows, 2 * std::max(1L, std::lround(c.scale)));
		// The Copy button's label shows whole, clear of the button's edges
		// (FLTK's bevel, 2 pixels at any scale): not cut off by them.
		const int edge = 2;
		const int left = px(310) + edge, top = px(130) + edge;
		const int right = px(361) - 1 - edge, bottom = px(151) - 1 - edge;
		Ink label = ink(left, top, right - left + 1, bottom - top + 1);
		ASSERT_TRUE(label.found) << "no label on the Copy button";
		EXPECT_GT(label.left, left);
		EXPECT_GT(label.top, top);
		EXPECT_LT(label.right, right);
		EXPECT_LT(label.bottom, bottom);

		ASSERT_TRUE(client_->send_close_request(xid_));
		RunResult closed = finish(run);
		EXPECT_TRUE(closed.exited(0)) << closed.describe();
		EXPECT_EQ(fold_dumps(closed.out, DumpCode::kShown), opening().closed());
		EXPECT_EQ(closed.err, c.message);
		BPoint saved;
		ASSERT_TRUE(read_position(&saved));
		EXPECT_EQ(saved, BPoint(300, 200));
	}
}

// The work area is in the screen's pixels: a window saved off it comes
// back whole onto it at twice the size, and saves where it then is, in the
// platform's pixels.
TEST_F(CopyWindowOnADenseDesktop, AWindowSavedOffTheScreenOpensWholeOnIt)
{
	const BPoint far[] = {BPoint(5000, 5000), BPoint(-400, -300), BPoint(1e30f, 1e30f)};
	for (BPoint where : far) {
		SCOPED_TRACE(where.x);
		write_position(where);
		auto run = start_copy();
		ASSERT_NO_FATAL_FAILURE(find_managed());
		EXPECT_EQ(shown_.width, 762);
		EXPECT_EQ(shown_.height, 342);
		expect_frame_on_screen();
		ASSERT_TRUE(client_->send_close_request(xid_));
		RunResult closed = finish(run);
		EXPECT_TRUE(closed.exited(0)) << closed.describe();
		BPoint saved;
		ASSERT_TRUE(read_position(&saved));
		EXPECT_EQ(saved.x, std::round(shown_.x / 2.0f));
		EXPECT_EQ(saved.y, std::round(shown_.y / 2.0f));
	}
}

// The same density without a window manager: where the user moves the
// window is saved in the platform's pixels, the next window opens there,
// and clicks land on the controls where they are drawn.
class CopyWindowAtTwiceTheDensity : public CopyWindow {
protected:
	CopyWindowAtTwiceTheDensity()
	{
		screen_width_ = 2560;
		screen_height_ = 1600;
		resources_ = "Xft.dpi:\t192\n";
	}

	static Point twice(Point p) { return {2 * p.x, 2 * p.y}; }
};

TEST_F(CopyWindowAtTwiceTheDensity, AMoveIsSavedInThePlatformsPixelsAndClicksFindTheControls)
{
	auto first = start_copy();
	find();
	EXPECT_EQ(geometry_of(server_->display(), xid_).width, 762);
	ASSERT_TRUE(
	    xdotool(server_->display(), {"windowmove", "--sync", std::to_string(xid_), "240", "160"}));
	ASSERT_TRUE(client_->settle(xid_));
	ASSERT_TRUE(client_->send_close_request(xid_));
	RunResult closed = finish(first);
	EXPECT_TRUE(closed.exited(0)) << closed.describe();
	BPoint saved;
	ASSERT_TRUE(read_position(&saved));
	EXPECT_EQ(saved, BPoint(120, 80));

	auto second = start_copy();
	find();
	EXPECT_EQ(origin_.x, 240);
	EXPECT_EQ(origin_.y, 160);
	click(twice(check_box(2)));
	ASSERT_TRUE(client_->settle(xid_));
	click(twice(kCopy));
	RunResult copied = finish(second);
	EXPECT_TRUE(copied.exited(0)) << copied.describe();
	EXPECT_EQ(fold_dumps(copied.out, DumpCode::kShown), opening()
	                                                        .received("2")
	                                                        .received("'copy'")
	                                                        .transfer()
	                                                        .unticked()
	                                                        .unticked()
	                                                        .moved("Title", "Notes")
	                                                        .closed());
	EXPECT_EQ(clipboard(), shown_record({"Title"}, {"Notes"}));
}

// 45 rows make the Copy window 1431 pixels high; its buttons are at 1390
// to 1410.
class TallCopyWindow : public CopyWindowOnADesktop {
protected:
	void SetUp() override
	{
		CopyWindowOnADesktop::SetUp();
		if (IsSkipped() || HasFatalFailure())
			return;
		Xattrs rows;
		for (int i = 1; i <= kRows; ++i) {
			std::string value = "Value " + std::to_string(i);
			rows.emplace_back(row_name(i), value + '\0');
			rows_.emplace_back(row_name(i), value);
		}
		fs::remove(subject_);
		subject_ = make_subject(env_, rows);
		ASSERT_FALSE(subject_.empty());
	}

	static std::string row_name(int i)
	{
		char name[8];
		snprintf(name, sizeof name, "Row%02d", i);
		return name;
	}

	// Standard output up to the shown window.
	SelectionTrace shown() const { return SelectionTrace("Dupwell").lists(rows_); }

	// Adds what a copy of the one ticked row `ticked` (1 to 45) writes.
	static SelectionTrace& copy_of(SelectionTrace& trace, int ticked)
	{
		trace.transfer();
		for (int i = 1; i <= kRows; ++i) {
			if (i == ticked)
				trace.moved(row_name(i), "Value " + std::to_string(ticked));
			else
				trace.unticked();
		}
		return trace;
	}

	// The window is shown smaller than its content, with a vertical scroll
	// bar beside the content's full width and no horizontal one.
	void expect_scrolling()
	{
		expect_frame_on_screen();
		EXPECT_GT(shown_.width, 381);
		EXPECT_LT(shown_.height, kHeight);
	}

	static constexpr int kRows = 45;
	static constexpr int kHeight = 1431;
	const Point kCopyButton = {335, 1400};
	std::vector<std::pair<std::string, std::string>> rows_; // names and values, no NUL
};

TEST_F(TallCopyWindow, TheWheelReachesTheLastRowAndTheCopyButton)
{
	auto run = start_copy();
	ASSERT_NO_FATAL_FAILURE(find_managed());
	expect_scrolling();

	// The wheel, far enough down to reach the end.
	ASSERT_TRUE(xdotool(server_->display(), {"mousemove", std::to_string(shown_.x + 200),
	                                         std::to_string(shown_.y + shown_.height / 2), "click",
	                                         "--repeat", "100", "--delay", "5", "5"}));
	ASSERT_TRUE(client_->settle(xid_));
	// Scrolled to the end, the window's last row of pixels is the
	// content's last.
	const int scrolled = kHeight - shown_.height;
	auto at = [&](Point p) { return Point{p.x, p.y - scrolled}; };
	click(at(check_box(kRows - 1)));
	ASSERT_TRUE(client_->settle(xid_));
	click(at(kCopyButton));

	RunResult result = finish(run);
	EXPECT_TRUE(result.exited(0)) << result.describe();
	SelectionTrace expected = shown().received("44").received("'copy'");
	EXPECT_EQ(fold_dumps(result.out, DumpCode::kShown), copy_of(expected, 45).closed());
	EXPECT_EQ(clipboard(), shown_record({"Row45"}, {"Value 45"}));
}

TEST_F(TallCopyWindow, TabScrollsTheFocusedButtonIntoView)
{
	auto run = start_copy();
	ASSERT_NO_FATAL_FAILURE(find_managed());
	expect_scrolling();

	// The first row's box, then Tab through the other 44 boxes, About,
	// Invert Selection and Cancel to Copy.
	click(check_box(0));
	std::vector<std::string> tabs = {"key", "--delay", "10"};
	tabs.insert(tabs.end(), kRows + 3, "Tab");
	ASSERT_TRUE(xdotool(server_->display(), tabs));
	ASSERT_TRUE(client_->settle(xid_));
	// Scrolled just far enough to show Copy whole: its bottom edge (1410)
	// is the window's last row of pixels.
	const int scrolled = 1411 - shown_.height;
	click({kCopyButton.x, kCopyButton.y - scrolled});

	RunResult result = finish(run);
	EXPECT_TRUE(result.exited(0)) << result.describe();
	SelectionTrace expected = shown().received("0").received("'copy'");
	EXPECT_EQ(fold_dumps(result.out, DumpCode::kShown), copy_of(expected, 1).closed());
	EXPECT_EQ(clipboard(), shown_record({"Row01"}, {"Value 1"}));
}

} // namespace
} // namespace wellkit::test
