// Windows and alerts: showing starts the thread, the ways a window ends,
// and Go blocking a window's thread or the main thread.
#include "KitTestSupport.h"

#include <Alert.h>
#include <Button.h>
#include <TextView.h>
#include <UserInput.h>

#include <atomic>
#include <thread>

namespace {

wellkit::HeadlessDriver& driver()
{
	return *wellkit::HeadlessDriver::active();
}

TEST(WindowTest, ShowStartsTheThreadAndQuitFromOutsideEndsIt)
{
	kit_test::WindowRecord record;
	kit_test::RecordingWindow* window = new kit_test::RecordingWindow(record);
	EXPECT_TRUE(window->IsHidden());
	EXPECT_EQ(window->Thread(), -1);
	EXPECT_STREQ(window->Title(), "Recorder");
	EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
	EXPECT_EQ(window->Flags(), 0x42u);
	EXPECT_EQ(window->Workspaces(), B_CURRENT_WORKSPACE);

	const thread_id thread = kit_test::show(window);
	ASSERT_GE(thread, 0);
	ASSERT_EQ(window->PostMessage('ping'), B_OK);
	driver().wait_idle();
	EXPECT_FALSE(window->IsHidden());
	EXPECT_EQ(record.seen(), (std::vector<uint32>{'ping'}));

	window->Lock();
	window->Hide();
	window->Hide();
	window->Show();
	EXPECT_TRUE(window->IsHidden()) << "each Hide needs its Show";
	window->Show();
	EXPECT_FALSE(window->IsHidden());
	window->Quit();
	status_t exit_value = B_ERROR;
	(void)wait_for_thread(thread, &exit_value);
	std::lock_guard<std::mutex> lock(record.mutex);
	EXPECT_TRUE(record.destroyed);
	EXPECT_TRUE(record.destroyed_on_own_thread);
	EXPECT_TRUE(record.always_locked);
	EXPECT_TRUE(record.always_on_own_thread);
}

TEST(WindowTest, CloseBoxEndsTheWindowOnItsThreadWhenQuitRequestedAgrees)
{
	kit_test::WindowRecord record;
	kit_test::RecordingWindow* window = new kit_test::RecordingWindow(record);
	const thread_id thread = kit_test::show(window);
	kit_test::on_window_thread(window, [&] { EXPECT_EQ(wellkit::user_close(window), B_OK); });
	status_t exit_value = B_ERROR;
	(void)wait_for_thread(thread, &exit_value);
	std::lock_guard<std::mutex> lock(record.mutex);
	EXPECT_TRUE(record.destroyed);
	EXPECT_TRUE(record.destroyed_on_own_thread);
	EXPECT_TRUE(record.codes.empty()) << "B_QUIT_REQUESTED is the looper's own";
}

TEST(WindowTest, WindowThatRefusesToQuitStaysOpen)
{
	kit_test::WindowRecord record;
	kit_test::RecordingWindow* window = new kit_test::RecordingWindow(record, false);
	kit_test::show(window);
	kit_test::on_window_thread(window, [&] { EXPECT_EQ(wellkit::user_close(window), B_OK); });
	ASSERT_EQ(window->PostMessage('stay'), B_OK);
	driver().wait_idle();
	EXPECT_EQ(record.seen(), (std::vector<uint32>{'stay'}));
	EXPECT_FALSE(record.destroyed);
	window->Lock();
	window->Quit();
}

TEST(WindowTest, UnclosableOrUnmovableWindowsRefuseTheUser)
{
	BWindow* window = new BWindow(BRect(0, 0, 100, 100), "Fixed", B_TITLED_WINDOW,
	                              B_NOT_CLOSABLE | B_NOT_MOVABLE);
	EXPECT_EQ(wellkit::user_close(window), B_NOT_ALLOWED);
	EXPECT_EQ(wellkit::user_move(window, BPoint(5, 5)), B_NOT_ALLOWED);
	EXPECT_EQ(window->Frame(), BRect(0, 0, 100, 100));
	window->Quit();
}

TEST(AlertTest, KeepsItsTextAndButtons)
{
	BAlert* alert = new BAlert(NULL, "Snipwell v001\n\n", "Oki");
	EXPECT_STREQ(alert->Title(), "");
	EXPECT_EQ(alert->CountButtons(), 1);
	EXPECT_STREQ(alert->ButtonAt(0)->Label(), "Oki");
	EXPECT_EQ(alert->ButtonAt(1), nullptr);
	EXPECT_STREQ(alert->TextView()->Text(), "Snipwell v001\n\n");
	EXPECT_EQ(alert->AlertType(), B_INFO_ALERT);
	EXPECT_EQ(alert->ButtonWidth(), B_WIDTH_AS_USUAL);
	alert->Quit();

	BAlert* offer = new BAlert("Dupwell", "move?", "Don't move", "Move", NULL, B_WIDTH_FROM_WIDEST,
	                           B_INFO_ALERT);
	ASSERT_EQ(offer->CountButtons(), 2);
	EXPECT_STREQ(offer->ButtonAt(1)->Label(), "Move");
	EXPECT_EQ(offer->ButtonAt(0)->Frame().Width(), offer->ButtonAt(1)->Frame().Width());
	EXPECT_LT(offer->ButtonAt(0)->Frame().right, offer->ButtonAt(1)->Frame().left);
	offer->Quit();
}

TEST(AlertTest, BlockNamesTitleStylesTextLinesAndNumberedButtons)
{
	const struct {
		const char* what;
		const char* title;
		const char* text;
		const char* buttons[3];
		button_width width;
		alert_type type;
		const char* block;
	} cases[] = {
	    {"no title, a text ending in line ends",
	     NULL,
	     "Snipwell v001\n\n",
	     {"Oki"},
	     B_WIDTH_AS_USUAL,
	     B_INFO_ALERT,
	     "wellkit: alert (no title) (info, width as usual)\n"
	     "  Snipwell v001\n"
	     "  \n"
	     "  \n"
	     "  buttons: 0 [Oki]\n"},
	    {"an empty title is none",
	     "",
	     "one line",
	     {"A", "B"},
	     B_WIDTH_FROM_LABEL,
	     B_EMPTY_ALERT,
	     "wellkit: alert (no title) (empty, width from label)\n"
	     "  one line\n"
	     "  buttons: 0 [A]  1 [B]\n"},
	    {"a title with quotes, three buttons",
	     "Say \"hi\"\t!",
	     "",
	     {"x", "y", "z"},
	     B_WIDTH_FROM_WIDEST,
	     B_STOP_ALERT,
	     "wellkit: alert \"Say \\\"hi\\\"\\t!\" (stop, width from widest)\n"
	     "  \n"
	     "  buttons: 0 [x]  1 [y]  2 [z]\n"},
	    {"idea",
	     "I",
	     "a\nb",
	     {"Ok"},
	     B_WIDTH_AS_USUAL,
	     B_IDEA_ALERT,
	     "wellkit: alert \"I\" (idea, width as usual)\n  a\n  b\n  buttons: 0 [Ok]\n"},
	    {"warning",
	     "W",
	     "%s %n",
	     {"Ok"},
	     B_WIDTH_AS_USUAL,
	     B_WARNING_ALERT,
	     "wellkit: alert \"W\" (warning, width as usual)\n  %s %n\n  buttons: 0 [Ok]\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		BAlert* alert =
		    new BAlert(c.title, c.text, c.buttons[0], c.buttons[1], c.buttons[2], c.width, c.type);
		EXPECT_EQ(wellkit::HeadlessDriver::describe_alert(alert), c.block);
		alert->Quit();
	}
}

TEST(AlertTest, GoBlocksTheMainThreadUntilAButtonIsPressed)
{
	BAlert* alert = new BAlert("Dropwell", "move?", "Don't move", "Move", NULL, B_WIDTH_FROM_WIDEST,
	                           B_INFO_ALERT);
	std::thread user([] {
		driver().wait_for_alert();
		EXPECT_EQ(driver().answer(2), B_BAD_INDEX) << "no third button";
		EXPECT_EQ(driver().answer(1), B_OK);
	});
	EXPECT_EQ(alert->Go(), 1);
	user.join();
}

TEST(AlertTest, AnAnswerGivenEarlyIsKeptForTheNextAlert)
{
	ASSERT_EQ(driver().answer(0), B_OK);
	BAlert* alert = new BAlert(NULL, "about", "Oki");
	EXPECT_EQ(alert->Go(), 0);
}

TEST(AlertTest, AnswersKeptAreForgottenForTheNextProgram)
{
	ASSERT_EQ(driver().answer(1), B_OK);
	driver().forget_kept_answers();
	BAlert* alert = new BAlert(NULL, "about", "Oki", "Other");
	std::thread user([] {
		driver().wait_for_alert();
		EXPECT_EQ(driver().answer(0), B_OK);
	});
	EXPECT_EQ(alert->Go(), 0) << "the answer kept before was dropped";
	user.join();
}

TEST(WindowTest, OnceTheProgramHasEndedNothingWaitsForAWindow)
{
	// With no window and no alert the program may still be on its way to
	// one; ended, it is not, and nothing is in front.
	driver().set_program_ended(true);
	std::string block;
	std::atomic<bool> posted{false};
	EXPECT_EQ(driver().post_to_front([&](BWindow*) { posted = true; }, &block),
	          wellkit::HeadlessDriver::Front::kNone);
	EXPECT_FALSE(driver().post_to_front_window([&](BWindow*) { posted = true; }));
	EXPECT_FALSE(posted);
	driver().set_program_ended(false);

	// The next program's window is in front again.
	kit_test::WindowRecord record;
	kit_test::RecordingWindow* window = new kit_test::RecordingWindow(record);
	const thread_id thread = kit_test::show(window);
	EXPECT_EQ(driver().post_to_front([&](BWindow*) { posted = true; }, &block),
	          wellkit::HeadlessDriver::Front::kWindow);
	driver().wait_idle();
	EXPECT_TRUE(posted);
	window->Lock();
	window->Quit();
	status_t exit_value = B_ERROR;
	(void)wait_for_thread(thread, &exit_value);
}

// A window whose 'abou' message runs an alert on the window's thread.
class AboutWindow : public BWindow {
public:
	AboutWindow(std::promise<int32>& answered)
	    : BWindow(BRect(0, 0, 100, 100), "About", B_TITLED_WINDOW, 0), answered_(&answered)
	{
	}
	// On the window's thread: where the next answer goes.
	void set_answered(std::promise<int32>& answered) { answered_ = &answered; }
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'abou')
			answered_->set_value((new BAlert(NULL, "text", "Oki", "Other"))->Go());
	}

private:
	std::promise<int32>* answered_;
};

TEST(AlertTest, GoBlocksAWindowThreadWhichThenCountsAsIdle)
{
	std::promise<int32> answered;
	AboutWindow* window = new AboutWindow(answered);
	const thread_id thread = kit_test::show(window);
	ASSERT_EQ(window->PostMessage('abou'), B_OK);
	driver().wait_for_alert();
	// The window waits in Go: it is not busy, so this returns.
	driver().wait_idle();
	ASSERT_EQ(driver().answer(1), B_OK);
	EXPECT_EQ(answered.get_future().get(), 1);
	window->Lock();
	window->Quit();
	status_t exit_value = B_ERROR;
	(void)wait_for_thread(thread, &exit_value);
}

TEST(AlertTest, OnceIdleAnAlertAWindowOpensIsInFront)
{
	// The window's thread starts waiting in Go a moment before the alert
	// reaches the backend; an idle program must already show the alert.
	std::promise<int32> unused;
	AboutWindow* window = new AboutWindow(unused);
	const thread_id thread = kit_test::show(window);
	for (int round = 0; round < 50; round++) {
		SCOPED_TRACE(round);
		std::promise<int32> answered;
		kit_test::on_window_thread(window, [&] { window->set_answered(answered); });
		ASSERT_EQ(window->PostMessage('abou'), B_OK);
		std::string block;
		EXPECT_EQ(driver().post_to_front([](BWindow*) {}, &block),
		          wellkit::HeadlessDriver::Front::kAlert);
		EXPECT_EQ(block, "wellkit: alert (no title) (info, width as usual)\n"
		                 "  text\n"
		                 "  buttons: 0 [Oki]  1 [Other]\n");
		ASSERT_EQ(driver().answer(round % 2), B_OK);
		EXPECT_EQ(answered.get_future().get(), round % 2);
	}
	window->Lock();
	window->Quit();
	status_t exit_value = B_ERROR;
	(void)wait_for_thread(thread, &exit_value);
}

} // namespace
