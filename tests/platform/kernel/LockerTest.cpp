#include <Autolock.h>
#include <Locker.h>

#include <gtest/gtest.h>

#include <thread>

TEST(LockerTest, RecursiveForTheHolderOnly)
{
	BLocker locker("test");
	EXPECT_FALSE(locker.IsLocked());
	EXPECT_EQ(locker.LockingThread(), -1);
	ASSERT_TRUE(locker.Lock());
	ASSERT_TRUE(locker.Lock());
	EXPECT_TRUE(locker.IsLocked());
	EXPECT_EQ(locker.LockingThread(), find_thread(NULL));
	EXPECT_EQ(locker.CountLocks(), 2);

	bool lockedElsewhere = true;
	std::thread other([&] {
		lockedElsewhere = locker.IsLocked();
		// An unlock by a thread that does not hold the lock changes nothing.
		locker.Unlock();
	});
	other.join();
	EXPECT_FALSE(lockedElsewhere);
	EXPECT_EQ(locker.CountLocks(), 2);

	locker.Unlock();
	EXPECT_TRUE(locker.IsLocked());
	locker.Unlock();
	EXPECT_FALSE(locker.IsLocked());
}

TEST(LockerTest, AutolockExcludesOtherThreads)
{
	BLocker locker;
	int counter = 0;
	std::thread threads[4];
	for (std::thread& thread : threads) {
		thread = std::thread([&] {
			for (int i = 0; i < 1000; i++) {
				BAutolock lock(locker);
				ASSERT_TRUE(lock.IsLocked());
				BAutolock again(&locker);
				counter++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(counter, 4000);
	EXPECT_EQ(locker.LockingThread(), -1);
}
