// BLooper: dispatch on the looper's own thread with the lock held, waking
// on post, the recursive lock, and the ways a looper ends.
#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace {

// What a looper saw, kept outside it so that it survives the looper.
struct Record {
	std::mutex mutex;
	std::condition_variable changed;
	std::vector<uint32> codes;
	std::vector<bool> locked;
	std::vector<bool> current_is_message;
	std::vector<bool> on_own_thread;
	bool flag_seen_set = true;
	bool destroyed = false;
	bool destroyed_on_own_thread = false;
	thread_id looper_thread = -1;

	void wait_for(size_t count)
	{
		std::unique_lock<std::mutex> lock(mutex);
		changed.wait(lock, [&] { return codes.size() >= count; });
	}
};

class RecordingLooper : public BLooper {
public:
	RecordingLooper(Record& record, bool agree = true, const bool* flag = nullptr)
	    : BLooper("recorder"), record_(record), agree_(agree), flag_(flag)
	{
	}
	~RecordingLooper() override
	{
		std::lock_guard<std::mutex> lock(record_.mutex);
		record_.destroyed = true;
		record_.destroyed_on_own_thread = find_thread(NULL) == Thread();
		record_.changed.notify_all();
	}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> lock(record_.mutex);
		record_.codes.push_back(message->what);
		record_.locked.push_back(IsLocked());
		record_.current_is_message.push_back(CurrentMessage() == message);
		record_.on_own_thread.push_back(find_thread(NULL) == Thread());
		if (flag_ != nullptr && !*flag_)
			record_.flag_seen_set = false;
		if (message->what == 'quit')
			Quit();
		record_.changed.notify_all();
	}
	bool QuitRequested() override
	{
		std::lock_guard<std::mutex> lock(record_.mutex);
		record_.codes.push_back(B_QUIT_REQUESTED);
		record_.changed.notify_all();
		return agree_;
	}

private:
	Record& record_;
	bool agree_;
	const bool* flag_;
};

TEST(LooperTest, DispatchesInOrderOnItsThreadLockedAndEndsWhenQuitFromOutside)
{
	Record record;
	RecordingLooper* looper = new RecordingLooper(record);
	const thread_id thread = looper->Run();
	ASSERT_GE(thread, 0);
	EXPECT_EQ(looper->Run(), thread) << "a second Run starts nothing";
	EXPECT_EQ(looper->Thread(), thread);

	BMessage message('abcd');
	ASSERT_EQ(looper->PostMessage(&message), B_OK);
	message.what = 'zzzz'; // the looper holds its own copy
	ASSERT_EQ(looper->PostMessage('efgh'), B_OK);
	EXPECT_EQ(looper->PostMessage(static_cast<BMessage*>(NULL)), B_BAD_VALUE);
	record.wait_for(2);

	ASSERT_TRUE(looper->Lock());
	looper->Quit();
	// The thread has ended by now; waiting for it again returns at once.
	status_t exit_value = B_ERROR;
	(void)wait_for_thread(thread, &exit_value);

	std::lock_guard<std::mutex> lock(record.mutex);
	EXPECT_EQ(record.codes, (std::vector<uint32>{'abcd', 'efgh'}));
	EXPECT_EQ(record.locked, (std::vector<bool>{true, true}));
	EXPECT_EQ(record.current_is_message, (std::vector<bool>{true, true}));
	EXPECT_EQ(record.on_own_thread, (std::vector<bool>{true, true}));
	EXPECT_TRUE(record.destroyed);
	EXPECT_TRUE(record.destroyed_on_own_thread);
}

TEST(LooperTest, LockIsRecursivePerThreadAndHoldsOffDispatch)
{
	Record record;
	bool unlocked = false;
	RecordingLooper* looper = new RecordingLooper(record, true, &unlocked);
	EXPECT_FALSE(looper->IsLocked());
	EXPECT_EQ(looper->LockingThread(), -1);

	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_TRUE(looper->IsLocked());
	EXPECT_EQ(looper->LockingThread(), find_thread(NULL));
	// Posted and running, but the loop must wait for the lock.
	const thread_id thread = looper->Run();
	ASSERT_EQ(looper->PostMessage('mmmm'), B_OK);
	looper->Unlock();
	EXPECT_TRUE(looper->IsLocked()) << "one level is still held";
	unlocked = true;
	looper->Unlock();
	EXPECT_FALSE(looper->IsLocked());
	record.wait_for(1);
	{
		std::lock_guard<std::mutex> lock(record.mutex);
		EXPECT_TRUE(record.flag_seen_set) << "a message ran while the caller held the lock";
	}

	ASSERT_EQ(looper->PostMessage('quit'), B_OK);
	status_t exit_value = B_ERROR;
	wait_for_thread(thread, &exit_value);
	std::lock_guard<std::mutex> lock(record.mutex);
	EXPECT_TRUE(record.destroyed_on_own_thread);
}

struct QuitCase {
	const char* what;
	bool agree;
	bool ends;
};

TEST(LooperTest, QuitRequestedDecidesWhetherTheLooperEnds)
{
	const QuitCase cases[] = {
	    {"agrees", true, true},
	    {"refuses", false, false},
	};
	for (const QuitCase& c : cases) {
		SCOPED_TRACE(c.what);
		Record record;
		RecordingLooper* looper = new RecordingLooper(record, c.agree);
		const thread_id thread = looper->Run();
		ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
		if (c.ends) {
			status_t exit_value = B_ERROR;
			wait_for_thread(thread, &exit_value);
			std::lock_guard<std::mutex> lock(record.mutex);
			EXPECT_TRUE(record.destroyed);
			EXPECT_TRUE(record.destroyed_on_own_thread);
			EXPECT_EQ(record.codes, (std::vector<uint32>{B_QUIT_REQUESTED}))
			    << "B_QUIT_REQUESTED never reaches MessageReceived";
		} else {
			ASSERT_EQ(looper->PostMessage('next'), B_OK);
			record.wait_for(2);
			{
				std::lock_guard<std::mutex> lock(record.mutex);
				EXPECT_FALSE(record.destroyed);
				EXPECT_EQ(record.codes, (std::vector<uint32>{B_QUIT_REQUESTED, 'next'}));
			}
			looper->Lock();
			looper->Quit();
		}
	}
}

TEST(LooperTest, QuitOnItsOwnThreadFinishesTheMessageAndDropsTheRest)
{
	Record record;
	RecordingLooper* looper = new RecordingLooper(record);
	looper->Lock();
	const thread_id thread = looper->Run();
	ASSERT_EQ(looper->PostMessage('quit'), B_OK);
	ASSERT_EQ(looper->PostMessage('late'), B_OK);
	looper->Unlock();
	status_t exit_value = B_ERROR;
	wait_for_thread(thread, &exit_value);
	std::lock_guard<std::mutex> lock(record.mutex);
	EXPECT_EQ(record.codes, (std::vector<uint32>{'quit'}));
	EXPECT_TRUE(record.destroyed_on_own_thread);
}

TEST(LooperTest, ALooperThatNeverRanIsDeletedByQuit)
{
	Record record;
	RecordingLooper* looper = new RecordingLooper(record);
	ASSERT_EQ(looper->PostMessage('none'), B_OK);
	looper->Quit();
	EXPECT_TRUE(record.destroyed);
	EXPECT_TRUE(record.codes.empty());
}

} // namespace
