// The on-screen backend in this process, on a private Xvfb: real windows
// at their frames, real clicks and keys through xdotool, the close box as
// a window manager sends it, modal alerts and the bell.
#include <gtest/gtest.h>

#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <Message.h>
#include <OS.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>
#include <Window.h>

#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Needs.h"
#include "XServer.h"

namespace wellkit::test {
namespace {

XServer* g_server = nullptr;

// Starts the server before anything asks for the backend, which is chosen
// once for the process from DISPLAY and WELLKIT_UI.
class ServerEnvironment : public testing::Environment {
public:
	void SetUp() override
	{
		if (!gui_tools_missing().empty())
			return;
		server_ = std::make_unique<XServer>();
		if (!server_->ok())
			return;
		setenv("DISPLAY", server_->display().c_str(), 1);
		setenv("WELLKIT_UI", "fltk", 1);
		// Drawn at scale 1, whatever the desktop running the tests says.
		setenv("WELLKIT_SCALE", "1", 1);
		g_server = server_.get();
	}

private:
	std::unique_ptr<XServer> server_;
};

testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new ServerEnvironment);

// What a probe window received, kept outside it: the window deletes
// itself when it quits.
struct Log {
	std::mutex mutex;
	std::vector<uint32> codes;
	bool off_thread = false;
	int quit_requests = 0;

	std::vector<uint32> seen()
	{
		std::lock_guard<std::mutex> lock(mutex);
		return codes;
	}
};

// A small copy of the selection window's layout, 381 x 171 pixels:
//   row 0: a disabled text control and its check box (what 0)
//   row 1: an enabled text control ('blah') and its check box (what 1)
//   About ('abou'), a disabled button ('gone'), Invert ('sall')
class ProbeWindow : public BWindow {
public:
	explicit ProbeWindow(Log& log)
	    : BWindow(BRect(0, 0, 400, 400), "Probe window", B_TITLED_WINDOW,
	              B_NOT_ZOOMABLE | B_NOT_RESIZABLE),
	      log_(log)
	{
		BView* main = new BView(BRect(0, 0, 400, 400), "main", B_FOLLOW_ALL_SIDES, B_NAVIGABLE);
		main->SetViewColor(200, 200, 200, 0);
		main->AddChild(new BStringView(BRect(10, 10, 380, 30), "about", "File:        probe",
		                               B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW));
		for (int i = 0; i < 2; ++i) {
			float top = 40 + 30 * i;
			auto* text = new BTextControl(BRect(10, top, 330, top + 20), "attr", "Name", "Value",
			                              new BMessage('blah'), B_FOLLOW_LEFT | B_FOLLOW_TOP,
			                              B_WILL_DRAW | B_NAVIGABLE);
			text->SetDivider(90);
			text->SetEnabled(i == 1);
			auto* box = new BCheckBox(BRect(340, top, 360, top + 20), "aaa", "bbb",
			                          new BMessage(static_cast<uint32>(i)),
			                          B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
			main->AddChild(text);
			main->AddChild(box);
			texts[i] = text;
			boxes[i] = box;
		}
		const uint32 flags = B_WILL_DRAW | B_NAVIGABLE;
		main->AddChild(new BButton(BRect(10, 100, 60, 120), "about", "About", new BMessage('abou'),
		                           B_FOLLOW_LEFT | B_FOLLOW_TOP, flags));
		auto* gone = new BButton(BRect(70, 100, 130, 120), "gone", "Gone", new BMessage('gone'),
		                         B_FOLLOW_LEFT | B_FOLLOW_TOP, flags);
		gone->SetEnabled(false);
		main->AddChild(gone);
		main->AddChild(new BButton(BRect(140, 100, 240, 120), "tick", "Invert Selection",
		                           new BMessage('sall'), B_FOLLOW_LEFT | B_FOLLOW_TOP, flags));
		AddChild(main);
		ResizeTo(380, 170);
	}

	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(log_.mutex);
		log_.codes.push_back(message->what);
		if (find_thread(NULL) != Thread())
			log_.off_thread = true;
	}

	bool QuitRequested() override
	{
		std::lock_guard<std::mutex> lock(log_.mutex);
		++log_.quit_requests;
		return true;
	}

	BTextControl* texts[2] = {};
	BCheckBox* boxes[2] = {};

private:
	Log& log_;
};

class FltkBackend : public testing::Test {
protected:
	void SetUp() override
	{
		WELLKIT_SKIP_IF_MISSING(gui_tools_missing());
		ASSERT_NE(g_server, nullptr) << "Xvfb did not start";
		display_ = g_server->display();
		client_ = std::make_unique<XClient>(display_);
		ASSERT_TRUE(client_->ok());
	}

	void TearDown() override
	{
		if (window_ != nullptr) {
			thread_id thread = window_->Thread();
			window_->Lock();
			window_->Quit();
			wait_for_thread(thread, nullptr);
		}
		// The next test looks for a window of the same title.
		if (xid_ != 0) {
			EXPECT_TRUE(client_->wait_gone(xid_));
		}
	}

	// Opens the probe window at (x, y) and finds it on the screen.
	void open(float x, float y)
	{
		window_ = new ProbeWindow(log_);
		window_->MoveTo(x, y);
		window_->Show();
		xid_ = find_window(display_, "Probe window");
		ASSERT_NE(xid_, 0u) << "the window did not appear";
		ASSERT_TRUE(client_->settle(xid_));
		origin_x_ = static_cast<int>(x);
		origin_y_ = static_cast<int>(y);
	}

public:
	// Input at a point of the window, and keys to the focused window.
	void click(int x, int y) { ASSERT_TRUE(click_at(display_, origin_x_ + x, origin_y_ + y)); }
	void keys(const std::vector<std::string>& names)
	{
		std::vector<std::string> args = {"key", "--delay", "20"};
		args.insert(args.end(), names.begin(), names.end());
		ASSERT_TRUE(xdotool(display_, args));
	}
	void type(const std::string& text)
	{
		ASSERT_TRUE(xdotool(display_, {"type", "--delay", "20", text}));
	}
	void settle() { ASSERT_TRUE(client_->settle(xid_)); }

protected:
	template <typename Read> auto locked(Read read)
	{
		window_->Lock();
		auto value = read();
		window_->Unlock();
		return value;
	}

	std::string display_;
	std::unique_ptr<XClient> client_;
	Log log_;
	ProbeWindow* window_ = nullptr;
	unsigned long xid_ = 0;
	int origin_x_ = 0;
	int origin_y_ = 0;
};

TEST_F(FltkBackend, ContentAreaSitsAtTheFrameWithItsInclusiveSize)
{
	open(0, 0);
	// The frame (0, 0, 380, 170) covers 381 x 171 pixels.
	EXPECT_EQ(geometry_of(display_, xid_), (Geometry{0, 0, 381, 171}));

	window_->MoveTo(300, 200);
	settle();
	EXPECT_EQ(geometry_of(display_, xid_), (Geometry{300, 200, 381, 171}));

	// The main view's colour fills the content, corners included.
	for (auto [px, py] : {std::pair{0, 0}, {5, 90}, {380, 170}, {200, 150}})
		EXPECT_EQ(client_->pixel(xid_, px, py), 0xc8c8c8) << px << ", " << py;
}

// A check box 21 pixels wide has no room for its label "bbb" beside the
// box: nothing is drawn there, not a clipped first letter.
TEST_F(FltkBackend, ALabelWithNoRoomDrawsNothingBesideTheCheckBox)
{
	open(0, 0);
	// Row 1's box (340 to 360, 70 to 90) has no focus frame; its square
	// ends at column 354.
	for (int x = 356; x <= 360; ++x) {
		for (int y = 72; y <= 88; ++y)
			EXPECT_EQ(client_->pixel(xid_, x, y), 0xc8c8c8) << x << ", " << y;
	}
}

// A change to a hidden window reaches the screen with the window's showing.
TEST_F(FltkBackend, AWindowMovedAndSizedWhileHiddenShowsAsItWasLeft)
{
	open(0, 0);
	window_->Hide();
	ASSERT_TRUE(client_->wait_gone(xid_));
	window_->MoveTo(250, 150);
	window_->ResizeTo(300, 140);
	window_->Show();
	xid_ = find_window(display_, "Probe window");
	ASSERT_NE(xid_, 0u) << "the window did not appear again";
	settle();
	EXPECT_EQ(geometry_of(display_, xid_), (Geometry{250, 150, 301, 141}));
}

TEST_F(FltkBackend, ClicksAndKeysReachTheWindowThreadAsMessages)
{
	open(300, 200);
	struct Step {
		const char* what;
		std::function<void(FltkBackend&)> act;
		std::vector<uint32> codes_after; // every message so far
		int32 box0;
		int32 box1;
	};
	const Step steps[] = {
	    {"tick row 0", [](FltkBackend& t) { t.click(350, 50); }, {0}, 1, 0},
	    {"tick row 1", [](FltkBackend& t) { t.click(350, 80); }, {0, 1}, 1, 1},
	    {"untick row 0", [](FltkBackend& t) { t.click(350, 50); }, {0, 1, 0}, 0, 1},
	    {"About", [](FltkBackend& t) { t.click(35, 110); }, {0, 1, 0, 'abou'}, 0, 1},
	    {"disabled button", [](FltkBackend& t) { t.click(100, 110); }, {0, 1, 0, 'abou'}, 0, 1},
	    {"Enter in the enabled text",
	     [](FltkBackend& t) {
		     t.click(215, 80);
		     t.keys({"Return"});
	     },
	     {0, 1, 0, 'abou', 'blah'},
	     0,
	     1},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.what);
		step.act(*this);
		settle();
		EXPECT_EQ(log_.seen(), step.codes_after);
		EXPECT_EQ(locked([&] { return window_->boxes[0]->Value(); }), step.box0);
		EXPECT_EQ(locked([&] { return window_->boxes[1]->Value(); }), step.box1);
	}
	std::lock_guard<std::mutex> lock(log_.mutex);
	EXPECT_FALSE(log_.off_thread);
	EXPECT_EQ(log_.quit_requests, 0);
}

TEST_F(FltkBackend, TypedTextReachesOnlyTheEnabledControl)
{
	open(300, 200);
	// A click on the disabled control gives it no focus, and keys go nowhere.
	click(215, 50);
	type("lost");
	settle();
	EXPECT_EQ(locked([&] { return std::string(window_->texts[0]->Text()); }), "Value");
	EXPECT_EQ(locked([&] { return std::string(window_->texts[1]->Text()); }), "Value");

	click(215, 80);
	keys({"ctrl+a"});
	type("Fresh notes");
	settle();
	EXPECT_EQ(locked([&] { return std::string(window_->texts[1]->Text()); }), "Fresh notes");

	// A text the kit sets replaces what is shown, and typing goes on from it.
	locked([&] {
		window_->texts[1]->SetText("");
		return 0;
	});
	settle();
	click(215, 80);
	type("@&x");
	settle();
	EXPECT_EQ(locked([&] { return std::string(window_->texts[1]->Text()); }), "@&x");
	EXPECT_TRUE(log_.seen().empty());
}

TEST_F(FltkBackend, TabMovesTheFocusThroughNavigableEnabledViewsInTreeOrder)
{
	open(300, 200);
	// From the enabled text of row 1: its check box, About, then Invert
	// Selection (the disabled button between them is skipped).
	click(215, 80);
	keys({"Tab", "space", "Tab", "space", "Tab", "space"});
	settle();
	EXPECT_EQ(log_.seen(), (std::vector<uint32>{1, 'abou', 'sall'}));
	EXPECT_EQ(locked([&] { return window_->boxes[1]->Value(); }), 1);
}

// Enter and keypad Enter press the focused button, as Space does; on a
// check box or a disabled text they do nothing, as in the terminal form.
TEST_F(FltkBackend, EnterPressesTheFocusedButtonAndNothingElse)
{
	open(300, 200);
	// From row 1's enabled text: its check box, About, Invert Selection.
	click(215, 80);
	keys({"Tab", "Return", "KP_Enter", "Tab", "Return", "Tab", "KP_Enter", "shift+Tab", "space"});
	settle();
	EXPECT_EQ(log_.seen(), (std::vector<uint32>{'abou', 'sall', 'abou'}));
	EXPECT_EQ(locked([&] { return window_->boxes[1]->Value(); }), 0);
}

// The close box, and Escape, which clicks it as in alerts and the
// terminal form.
TEST_F(FltkBackend, CloseBoxAndEscapePostQuitRequested)
{
	const char* const ways[] = {"close box", "Escape"};
	for (const std::string way : ways) {
		SCOPED_TRACE(way);
		open(120, 80);
		// Read under the lock, which the window's quitting takes after it.
		thread_id thread = locked([&] { return window_->Thread(); });
		if (way == "Escape") {
			click(215, 80);
			keys({"Escape"});
		} else {
			ASSERT_TRUE(client_->send_close_request(xid_));
		}
		// The window agrees and quits: its thread ends and the window is gone.
		EXPECT_EQ(wait_for_thread(thread, nullptr), B_OK);
		window_ = nullptr;
		EXPECT_TRUE(client_->wait_gone(xid_));
		xid_ = 0;
		std::lock_guard<std::mutex> lock(log_.mutex);
		EXPECT_EQ(log_.quit_requests, 1);
		EXPECT_TRUE(log_.codes.empty());
		log_.quit_requests = 0;
	}
}

TEST_F(FltkBackend, AlertIsModalAndAnsweredByTheKeyboard)
{
	struct Case {
		const char* key;
		int32 index;
	};
	// The last button has the focus at first; Tab moves it to the first.
	const Case cases[] = {{"Return", 2},          {"KP_Enter", 2},   {"space", 2},
	                      {"Escape", 0},          {"Tab Return", 0}, {"Tab Tab KP_Enter", 1},
	                      {"shift+Tab space", 1}, {"Tab Escape", 0}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.key);
		auto answer = std::async(std::launch::async, [] {
			BAlert* alert = new BAlert("Probe alert", "Something to say.\n\nSecond line.", "One",
			                           "Two", "Three", B_WIDTH_AS_USUAL, B_INFO_ALERT);
			return alert->Go();
		});
		unsigned long alert = find_window(display_, "Probe alert");
		ASSERT_NE(alert, 0u);
		client_->watch(alert);
		ASSERT_TRUE(xdotool(display_, {"windowfocus", "--sync", std::to_string(alert)}));
		std::vector<std::string> keys = {"key", "--delay", "20"};
		std::istringstream names(c.key);
		for (std::string name; names >> name;)
			keys.push_back(name);
		ASSERT_TRUE(xdotool(display_, keys));
		ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
		EXPECT_EQ(answer.get(), c.index);
		// The next case looks for an alert of the same title.
		EXPECT_TRUE(client_->wait_gone(alert));
	}
}

TEST_F(FltkBackend, BeepRingsTheDisplaysBellOnceTheBackendRuns)
{
	// The backend starts with the first window and then takes over beep().
	open(0, 0);
	ASSERT_TRUE(client_->listen_for_bell());
	beep();
	EXPECT_TRUE(client_->wait_for_bell());
}

} // namespace
} // namespace wellkit::test
