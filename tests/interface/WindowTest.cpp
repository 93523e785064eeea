// Windows and alerts: showing starts the thread, the ways a window ends,
// and Go blocking a window's thread or the main thread.
#include "KitTestSupport.h"

#include <Alert.h>
#include <Button.h>
#include <TextView.h>
#include <UserInput.h>

#include <thread>

namespace {

wellkit::HeadlessDriver& driver()
{
	// The result of active() is dereferenced directly, so a headless driver must be in place
	// before a test calls this.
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
	// The message is handled on the window's thread; without this wait, seen() could be read
	// before it arrives.
	driver().wait_idle();
	EXPECT_FALSE(window->IsHidden());
	EXPECT_EQ(record.seen(), (std::vector<uint32>{'ping'}));

	// Hide, Show and Quit are called from outside the window's thread, so the lock is taken first.
	// Hides are counted: two Hides and one Show leave the window hidden, and the second Show
	// reveals it.
	window->Lock();
	window->Hide();
	window->Hide();
	window->Show();
	EXPECT_TRUE(window->IsHidden()) << "each Hide needs its Show";
	window->Show();
	EXPECT_FALSE(window->IsHidden());
	window->Quit();
	// Waiting for the thread to end makes sure the destructor has run before the record is
	// checked. The window pointer must not be used after Quit, which is why the results live in
	// the record.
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
	// The close is made on the window's own thread, as a real click would be. No Quit follows,
	// because agreeing to the request is enough to end the window.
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
	// The false argument makes this window turn down the request to quit.
	kit_test::RecordingWindow* window = new kit_test::RecordingWindow(record, false);
	kit_test::show(window);
	kit_test::on_window_thread(window, [&] { EXPECT_EQ(wellkit::user_close(window), B_OK); });
	// Handling another message after the refused close proves that the message loop still runs,
	// not just that the object still exists.
	ASSERT_EQ(window->PostMessage('stay'), B_OK);
	driver().wait_idle();
	EXPECT_EQ(record.seen(), (std::vector<uint32>{'stay'}));
	EXPECT_FALSE(record.destroyed);
	// Quit does not ask QuitRequested, so it ends even a window that refuses to close.
	window->Lock();
	window->Quit();
}

TEST(WindowTest, UnclosableOrUnmovableWindowsRefuseTheUser)
{
	// The window is not shown, so there is no thread to wait for. Each flag blocks one user
	// action, and the unchanged frame shows that the refused move had no effect.
	BWindow* window = new BWindow(BRect(0, 0, 100, 100), "Fixed", B_TITLED_WINDOW,
	                              B_NOT_CLOSABLE | B_NOT_MOVABLE);
	EXPECT_EQ(wellkit::user_close(window), B_NOT_ALLOWED);
	EXPECT_EQ(wellkit::user_move(window, BPoint(5, 5)), B_NOT_ALLOWED);
	EXPECT_EQ(window->Frame(), BRect(0, 0, 100, 100));
	window->Quit();
}

TEST(AlertTest, KeepsItsTextAndButtons)
{
	// A null title reads back as an empty string, and the text keeps its trailing line ends.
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
	// B_WIDTH_FROM_WIDEST gives both buttons the width of the wider one; the next check makes sure
	// they do not overlap, with button 0 on the left.
	EXPECT_EQ(offer->ButtonAt(0)->Frame().Width(), offer->ButtonAt(1)->Frame().Width());
	EXPECT_LT(offer->ButtonAt(0)->Frame().right, offer->ButtonAt(1)->Frame().left);
	offer->Quit();
}

TEST(AlertTest, GoBlocksTheMainThreadUntilAButtonIsPressed)
{
	BAlert* alert = new BAlert("Dropwell", "move?", "Don't move", "Move", NULL, B_WIDTH_FROM_WIDEST,
	                           B_INFO_ALERT);
	// Go blocks this thread, so the answer has to come from another. It waits for the alert first;
	// the out-of-range answer 2 is refused and leaves the alert open, then 1 becomes Go's result.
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
	// With the answer already held, Go returns 0 without a second thread. The alert has to use it
	// up, or it would go to a later test's alert.
	ASSERT_EQ(driver().answer(0), B_OK);
	BAlert* alert = new BAlert(NULL, "about", "Oki");
	EXPECT_EQ(alert->Go(), 0);
}

// A window whose 'abou' message runs an alert on the window's thread.
class AboutWindow : public BWindow {
public:
	AboutWindow(std::promise<int32>& answered)
	    : BWindow(BRect(0, 0, 100, 100), "About", B_TITLED_WINDOW, 0), answered_(answered)
	{
	}
	void MessageReceived(BMessage* message) override
	{
		// A promise takes one value, so this window can be sent 'abou' once; a second would make
		// set_value throw. The promise must also outlive the window, which holds a reference to
		// it.
		if (message->what == 'abou')
			answered_.set_value((new BAlert(NULL, "text", "Oki", "Other"))->Go());
	}

private:
	std::promise<int32>& answered_;
};

TEST(AlertTest, GoBlocksAWindowThreadWhichThenCountsAsIdle)
{
	std::promise<int32> answered;
	AboutWindow* window = new AboutWindow(answered);
	const thread_id thread = kit_test::show(window);
	ASSERT_EQ(window->PostMessage('abou'), B_OK);
	// Waiting for the alert first makes sure the window's thread has reached Go, so the idle check
	// that follows really tests a blocked window.
	driver().wait_for_alert();
	// The window waits in Go: it is not busy, so this returns.
	driver().wait_idle();
	ASSERT_EQ(driver().answer(1), B_OK);
	// Blocks until Go has returned on the window's thread and passed on the button index.
	EXPECT_EQ(answered.get_future().get(), 1);
	window->Lock();
	window->Quit();
	status_t exit_value = B_ERROR;
	(void)wait_for_thread(thread, &exit_value);
}

} // namespace
