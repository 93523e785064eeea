// BClipboard over its store: what a lock presents, mutual exclusion between
// threads and processes, crash safety of commits, damaged stores, file
// modes, the fault seams and real file-system failures.
#include <Clipboard.h>

#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using wellkit::test::run_process;
using wellkit::test::RunResult;
using wellkit::test::TempDir;

const char* const kStoreFolder = "/home/config/settings/wellkit/clipboard";

// Each test gets a boot volume of its own in a temporary folder; children
// inherit it through the environment.
class ClipboardTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(dir_.ok());
		boot_ = dir_.file("boot");
		ASSERT_EQ(setenv("WELLKIT_BOOT", boot_.c_str(), 1), 0);
	}

	std::string store_folder() const { return boot_ + kStoreFolder; }
	std::string store(const char* name) const { return store_folder() + "/" + name; }

	RunResult helper(const std::vector<std::string>& args,
	                 const std::map<std::string, std::string>& env = {}) const
	{
		std::vector<std::string> argv{CLIPBOARD_HELPER_PATH};
		argv.insert(argv.end(), args.begin(), args.end());
		std::map<std::string, std::string> all = env;
		all["WELLKIT_BOOT"] = boot_;
		if (all.count("WELLKIT_FAULTS") == 0)
			all["WELLKIT_FAULTS"] = wellkit::test::kUnsetVariable;
		return run_process(argv, all);
	}

	TempDir dir_;
	std::string boot_;
};

// Commits one string under a lock of its own.
void commit_string(BClipboard& clipboard, const char* name, const char* value)
{
	ASSERT_TRUE(clipboard.Lock());
	ASSERT_NE(clipboard.Data(), nullptr);
	EXPECT_EQ(clipboard.Data()->AddString(name, value), B_OK);
	EXPECT_EQ(clipboard.Commit(), B_OK);
	clipboard.Unlock();
}

std::vector<char> flatten(const BMessage& message)
{
	std::vector<char> flat(size_t(message.FlattenedSize()));
	EXPECT_EQ(message.Flatten(flat.data(), ssize_t(flat.size())), B_OK);
	return flat;
}

std::string string_of(BClipboard& clipboard, const char* name)
{
	EXPECT_TRUE(clipboard.Lock());
	const char* value = nullptr;
	std::string result = "(none)";
	if (clipboard.Data() != nullptr && clipboard.Data()->FindString(name, &value) == B_OK)
		result = value;
	clipboard.Unlock();
	return result;
}

TEST_F(ClipboardTest, LockPresentsTheLatestCommitAndDropsUncommittedChanges)
{
	BClipboard writer("shared");
	BClipboard reader("shared");
	EXPECT_STREQ(writer.Name(), "shared");

	EXPECT_EQ(string_of(reader, "k"), "(none)");
	commit_string(writer, "k", "v1");
	EXPECT_EQ(string_of(reader, "k"), "v1");

	// Changed and not committed: gone at the next lock, for every object.
	ASSERT_TRUE(reader.Lock());
	reader.Data()->MakeEmpty();
	reader.Data()->AddString("k", "uncommitted");
	reader.Unlock();
	EXPECT_EQ(string_of(reader, "k"), "v1");
	EXPECT_EQ(string_of(writer, "k"), "v1");

	// Another process's commit is seen by objects that already loaded.
	RunResult child = helper({"shared", "set", "from-child", "yes"});
	ASSERT_TRUE(child.exited(0)) << child.describe();
	EXPECT_EQ(string_of(writer, "from-child"), "yes");
	EXPECT_EQ(string_of(reader, "k"), "v1");

	// A failed commit keeps the holder's change in the data message only.
	ASSERT_TRUE(writer.Lock());
	writer.Data()->AddString("k", "reverted");
	EXPECT_EQ(writer.Revert(), B_OK);
	EXPECT_FALSE(writer.Data()->HasString("k", 2));
	writer.Unlock();
}

// A holder's data message starts as the committed contents at every
// Lock, whatever the holder before changed without committing, and
// however little.
TEST_F(ClipboardTest, EveryUncommittedChangeIsGoneAtTheNextLock)
{
	BClipboard clipboard("changes");
	ASSERT_TRUE(clipboard.Lock());
	BMessage* data = clipboard.Data();
	ASSERT_NE(data, nullptr);
	data->what = 'clip';
	for (const char* item : {"a", "b", "c"})
		ASSERT_EQ(data->AddString("k", item), B_OK);
	ASSERT_EQ(data->AddInt32("n", 1), B_OK);
	ASSERT_EQ(clipboard.Commit(), B_OK);
	const BMessage committed(*data);
	clipboard.Unlock();

	const struct {
		const char* label;
		std::function<void(BMessage*)> change;
	} cases[] = {
	    {"nothing", [](BMessage*) {}},
	    {"front item removed", [](BMessage* m) { m->RemoveData("k", 0); }},
	    {"middle item removed", [](BMessage* m) { m->RemoveData("k", 1); }},
	    {"item added", [](BMessage* m) { m->AddString("k", "d"); }},
	    {"code changed", [](BMessage* m) { m->what = 'othr'; }},
	    {"field removed", [](BMessage* m) { m->RemoveName("n"); }},
	    {"field added", [](BMessage* m) { m->AddBool("b", true); }},
	    {"emptied", [](BMessage* m) { m->MakeEmpty(); }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		// Twice: the change is gone at the next Lock, and stays gone.
		for (int round = 0; round < 2; round++) {
			ASSERT_TRUE(clipboard.Lock());
			ASSERT_NE(clipboard.Data(), nullptr);
			EXPECT_EQ(flatten(*clipboard.Data()), flatten(committed));
			c.change(clipboard.Data());
			clipboard.Unlock();
		}
	}
	ASSERT_TRUE(clipboard.Lock());
	EXPECT_EQ(flatten(*clipboard.Data()), flatten(committed));
	clipboard.Unlock();
}

TEST_F(ClipboardTest, OnlyTheHoldingThreadSeesTheData)
{
	BClipboard clipboard("threads");
	EXPECT_EQ(clipboard.Data(), nullptr);
	EXPECT_FALSE(clipboard.IsLocked());
	EXPECT_EQ(clipboard.Clear(), B_NOT_ALLOWED);
	EXPECT_EQ(clipboard.Commit(), B_NOT_ALLOWED);
	clipboard.Unlock(); // without a lock: nothing happens

	ASSERT_TRUE(clipboard.Lock());
	ASSERT_TRUE(clipboard.Lock()); // recursive
	EXPECT_TRUE(clipboard.IsLocked());
	BMessage* data = clipboard.Data();
	ASSERT_NE(data, nullptr);
	std::thread other([&clipboard] {
		EXPECT_EQ(clipboard.Data(), nullptr);
		EXPECT_FALSE(clipboard.IsLocked());
		EXPECT_EQ(clipboard.Commit(), B_NOT_ALLOWED);
	});
	other.join();
	clipboard.Unlock();
	EXPECT_EQ(clipboard.Data(), data); // still held once
	clipboard.Unlock();
	EXPECT_EQ(clipboard.Data(), nullptr);
}

// A thread that keeps the clipboard does not keep another thread waiting
// for ever: after a second the waiter says so on standard error, after
// five it gives up, and the clipboard is had again once it is released.
TEST_F(ClipboardTest, AThreadThatKeepsTheClipboardIsWaitedForBoundedly)
{
	BClipboard clipboard("kept");
	std::atomic<bool> holding{false};
	std::atomic<bool> release{false};
	std::atomic<bool> kept{false};
	std::thread keeper([&] {
		kept = clipboard.Lock();
		holding = true;
		while (!release)
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		if (kept)
			clipboard.Unlock();
	});
	while (!holding)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	testing::internal::CaptureStderr();
	const bool locked = clipboard.Lock();
	const std::string said = testing::internal::GetCapturedStderr();
	release = true;
	keeper.join();
	ASSERT_TRUE(kept);
	EXPECT_FALSE(locked);
	EXPECT_EQ(said, "wellkit: the clipboard \"kept\" is held by another thread of this process (" +
	                    std::to_string(getpid()) +
	                    "); waiting for it\n"
	                    "wellkit: the clipboard \"kept\" was not free within 5 s; not waiting any "
	                    "longer\n");
	EXPECT_EQ(clipboard.Data(), nullptr);
	ASSERT_TRUE(clipboard.Lock());
	clipboard.Unlock();
}

int32 counter_of(const char* name)
{
	BClipboard clipboard(name);
	EXPECT_TRUE(clipboard.Lock());
	int32 counter = -1;
	if (clipboard.Data() != nullptr)
		clipboard.Data()->FindInt32("counter", &counter);
	clipboard.Unlock();
	return counter;
}

void increment(BClipboard& clipboard, int times)
{
	for (int i = 0; i < times; i++) {
		ASSERT_TRUE(clipboard.Lock());
		BMessage* data = clipboard.Data();
		int32 counter = 0;
		data->FindInt32("counter", &counter);
		data->RemoveName("counter");
		data->AddInt32("counter", counter + 1);
		ASSERT_EQ(clipboard.Commit(), B_OK);
		clipboard.Unlock();
	}
}

TEST_F(ClipboardTest, NoUpdateIsLostBetweenThreadsAndProcesses)
{
	const int kTimes = 40;
	BClipboard shared("counter");
	BClipboard separate("counter");
	std::vector<std::thread> threads;
	// Two threads on one object (the in-process lock), one on an object of
	// its own (the file lock), and two processes.
	threads.emplace_back([&] { increment(shared, kTimes); });
	threads.emplace_back([&] { increment(shared, kTimes); });
	threads.emplace_back([&] { increment(separate, kTimes); });
	std::vector<RunResult> children(2);
	for (RunResult& child : children) {
		threads.emplace_back([&child, this] {
			child = helper({"counter", "increment", std::to_string(kTimes)});
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	for (const RunResult& child : children)
		EXPECT_TRUE(child.exited(0)) << child.describe();
	EXPECT_EQ(counter_of("counter"), 5 * kTimes);
}

// A holder that has only read keeps no other process out, and is not kept
// out by one: it holds the latest contents while nothing was committed.
// Two objects stand for two processes here (each has a file lock of its
// own). A change it then commits is refused with B_BUSY when another
// commit came in between, unless it cleared first.
TEST_F(ClipboardTest, AReaderIsNotKeptOutAndAStaleChangeIsRefused)
{
	BClipboard writer("readers");
	BClipboard reader("readers");
	auto put = [](BClipboard& clipboard, const char* value) {
		ASSERT_TRUE(clipboard.Lock());
		ASSERT_EQ(clipboard.Clear(), B_OK);
		clipboard.Data()->AddString("k", value);
		EXPECT_EQ(clipboard.Commit(), B_OK);
		clipboard.Unlock();
	};
	put(writer, "v1");
	EXPECT_EQ(string_of(reader, "k"), "v1");

	// The writer has committed since it last looked, so this lock is the
	// file lock.
	ASSERT_TRUE(writer.Lock());
	std::atomic<bool> read_done{false};
	std::string seen;
	std::thread read([&] {
		seen = string_of(reader, "k");
		read_done = true;
	});
	for (int i = 0; i < 500 && !read_done; i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	EXPECT_TRUE(read_done) << "the reader waited for the writer";
	writer.Unlock();
	read.join();
	EXPECT_EQ(seen, "v1");

	// Read, then another commit, then a change built on what was read.
	ASSERT_TRUE(reader.Lock());
	put(writer, "v2");
	reader.Data()->AddString("k", "built on v1");
	EXPECT_EQ(reader.Commit(), B_BUSY);
	reader.Unlock();
	EXPECT_EQ(string_of(writer, "k"), "v2");
	EXPECT_EQ(string_of(reader, "k"), "v2");

	// The same with a Clear: nothing was built on the old contents.
	ASSERT_TRUE(reader.Lock());
	put(writer, "v3");
	ASSERT_EQ(reader.Clear(), B_OK);
	reader.Data()->AddString("k", "fresh");
	EXPECT_EQ(reader.Commit(), B_OK);
	reader.Unlock();
	EXPECT_EQ(string_of(writer, "k"), "fresh");
}

// Starts the helper's commit loop with its standard output on a pipe.
pid_t start_commit_loop(const std::string& boot, int* out)
{
	int pipe_fds[2];
	if (pipe2(pipe_fds, O_CLOEXEC) != 0)
		return -1;
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
	std::string boot_var = "WELLKIT_BOOT=" + boot;
	std::vector<char*> env;
	for (char** e = environ; *e != nullptr; e++) {
		if (std::strncmp(*e, "WELLKIT_", 8) != 0)
			env.push_back(*e);
	}
	env.push_back(&boot_var[0]);
	env.push_back(nullptr);
	char* argv[] = {const_cast<char*>(CLIPBOARD_HELPER_PATH), const_cast<char*>("crash"),
	                const_cast<char*>("commit-loop"), nullptr};
	pid_t pid = -1;
	if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data()) != 0)
		pid = -1;
	posix_spawn_file_actions_destroy(&actions);
	close(pipe_fds[1]);
	*out = pipe_fds[0];
	return pid;
}

TEST_F(ClipboardTest, AProcessKilledDuringCommitLeavesWholeContents)
{
	int32 last_seen = 0;
	for (int round = 0; round < 25; round++) {
		SCOPED_TRACE(round);
		int out = -1;
		pid_t pid = start_commit_loop(boot_, &out);
		ASSERT_GT(pid, 0);
		// Wait for a few commits, then kill the writer wherever it is.
		int wanted = 1 + round % 4;
		char byte;
		int seen = 0;
		while (seen < wanted && read(out, &byte, 1) == 1)
			seen++;
		kill(pid, SIGKILL);
		int status = 0;
		waitpid(pid, &status, 0);
		close(out);
		ASSERT_EQ(seen, wanted);

		testing::internal::CaptureStderr();
		BClipboard clipboard("crash");
		ASSERT_TRUE(clipboard.Lock());
		BMessage* data = clipboard.Data();
		int32 generation = 0, again = 0, length = 0;
		const char* value = nullptr;
		EXPECT_EQ(data->FindInt32("generation", &generation), B_OK);
		EXPECT_EQ(data->FindInt32("generation-again", &again), B_OK);
		EXPECT_EQ(data->FindInt32("length", &length), B_OK);
		ASSERT_EQ(data->FindString("value", &value), B_OK);
		EXPECT_EQ(generation, again);
		EXPECT_EQ(int32(std::strlen(value)), length);
		// Every commit the writer reported is there; its generations
		// restart at 1, so the count since the last round is checked.
		EXPECT_GE(generation, wanted);
		last_seen = generation;
		clipboard.Unlock();
		EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
	}
	EXPECT_GT(last_seen, 0);
}

TEST_F(ClipboardTest, DamagedStoreStartsEmptySaysSoOnceAndIsReplaced)
{
	BClipboard first("damaged");
	commit_string(first, "k", "v");
	ASSERT_TRUE(wellkit::test::write_file(store("damaged"), "this is not a message"));

	testing::internal::CaptureStderr();
	BClipboard clipboard("damaged");
	ASSERT_TRUE(clipboard.Lock());
	ASSERT_NE(clipboard.Data(), nullptr);
	EXPECT_TRUE(clipboard.Data()->IsEmpty());
	clipboard.Unlock();
	// Damaged again, differently: still only the one line.
	ASSERT_TRUE(wellkit::test::write_file(store("damaged"), std::string(300, '\xff')));
	EXPECT_EQ(string_of(clipboard, "k"), "(none)");
	std::string err = testing::internal::GetCapturedStderr();
	EXPECT_EQ(err, "wellkit: clipboard store " + store("damaged") +
	                   " is damaged; starting with an empty clipboard\n");

	commit_string(clipboard, "k", "fresh");
	BClipboard later("damaged");
	EXPECT_EQ(string_of(later, "k"), "fresh");
}

// What happens to the store or its folders outside the clipboard, between
// two locks of an object that has already loaded it, is seen at the second:
// also between its first lock and the next, which makes its folder watch,
// and after a commit of its own made before there was a watch.
TEST_F(ClipboardTest, OutsideChangesToTheStoreAndItsFoldersAreSeenAtTheNextLock)
{
	// How the object came to know the store before the change.
	struct Start {
		const char* what;
		std::function<void(BClipboard& setter, BClipboard& clipboard)> run;
	};
	const Start starts[] = {
	    {"read once, no watch yet",
	     [](BClipboard& setter, BClipboard& clipboard) {
		     commit_string(setter, "k", "v1");
		     EXPECT_EQ(string_of(clipboard, "k"), "v1");
	     }},
	    {"read twice, watched",
	     [](BClipboard& setter, BClipboard& clipboard) {
		     commit_string(setter, "k", "v1");
		     EXPECT_EQ(string_of(clipboard, "k"), "v1");
		     EXPECT_EQ(string_of(clipboard, "k"), "v1");
	     }},
	    {"committed itself, no watch yet",
	     [](BClipboard&, BClipboard& clipboard) { commit_string(clipboard, "k", "v1"); }},
	    {"committed itself and read, watched",
	     [](BClipboard&, BClipboard& clipboard) {
		     commit_string(clipboard, "k", "v1");
		     EXPECT_EQ(string_of(clipboard, "k"), "v1");
	     }},
	};
	// Each change gets the boot folder and the store folder of its round.
	struct Case {
		const char* what;
		std::function<bool(const std::string& boot, const std::string& folder)> change;
		const char* value_after;
	};
	const Case cases[] = {
	    {"the store removed",
	     [](auto&, auto& folder) { return unlink((folder + "/outside").c_str()) == 0; }, "(none)"},
	    {"another store renamed over it",
	     [](auto&, auto& folder) {
		     return rename((folder + "/other").c_str(), (folder + "/outside").c_str()) == 0;
	     },
	     "from-other"},
	    {"its folder moved away",
	     [](auto&, auto& folder) {
		     return rename(folder.c_str(), (folder + "-moved").c_str()) == 0;
	     },
	     "(none)"},
	    {"a folder above it moved away",
	     [](auto& boot, auto&) {
		     const std::string settings = boot + "/home/config/settings";
		     return rename(settings.c_str(), (settings + "-moved").c_str()) == 0;
	     },
	     "(none)"},
	};
	int round = 0;
	for (const Start& start : starts) {
		for (const Case& c : cases) {
			SCOPED_TRACE(std::string(start.what) + ", then " + c.what);
			boot_ = dir_.file("boot-" + std::to_string(round++));
			ASSERT_EQ(setenv("WELLKIT_BOOT", boot_.c_str(), 1), 0);
			BClipboard other("other");
			commit_string(other, "k", "from-other");
			BClipboard setter("outside");
			BClipboard clipboard("outside");
			start.run(setter, clipboard);
			ASSERT_TRUE(c.change(boot_, store_folder()));
			EXPECT_EQ(string_of(clipboard, "k"), c.value_after);
		}
		// Another object's commit is such a change too.
		SCOPED_TRACE(std::string(start.what) + ", then another commit");
		boot_ = dir_.file("boot-" + std::to_string(round++));
		ASSERT_EQ(setenv("WELLKIT_BOOT", boot_.c_str(), 1), 0);
		BClipboard setter("outside");
		BClipboard clipboard("outside");
		start.run(setter, clipboard);
		commit_string(setter, "second", "yes");
		EXPECT_EQ(string_of(clipboard, "second"), "yes");
	}
}

// The inotify descriptors this process has open.
int inotify_descriptors()
{
	int count = 0;
	for (int fd = 0; fd < 1024; fd++) {
		char link[64];
		char target[64] = {};
		std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
		if (readlink(link, target, sizeof target - 1) > 0 &&
		    std::strcmp(target, "anon_inode:inotify") == 0)
			count++;
	}
	return count;
}

// A holder that locks once (a paste onto one file) makes no folder watch,
// whose end would keep its process waiting; the next lock makes it.
TEST_F(ClipboardTest, TheFolderWatchIsMadeAtTheSecondLock)
{
	const int before = inotify_descriptors();
	BClipboard clipboard("watched");
	commit_string(clipboard, "k", "v1");
	EXPECT_EQ(inotify_descriptors(), before);
	EXPECT_EQ(string_of(clipboard, "k"), "v1");
	EXPECT_EQ(inotify_descriptors(), before + 1);
	EXPECT_EQ(string_of(clipboard, "k"), "v1");
	EXPECT_EQ(inotify_descriptors(), before + 1);
}

// A lock file removed while its lock is held no longer locks anybody out:
// a commit under it first locks the file now at the path, and fails rather
// than overwrite a commit made meanwhile under that file's lock.
TEST_F(ClipboardTest, ACommitUnderADisplacedLockOverwritesNoOtherCommit)
{
	const std::string lock_file = store_folder() + "/.displaced.lock";
	BClipboard first("displaced");
	BClipboard second("displaced");
	commit_string(first, "k", "v1");

	ASSERT_TRUE(first.Lock());
	ASSERT_EQ(unlink(lock_file.c_str()), 0);
	// Does not wait: it locks the new lock file.
	ASSERT_TRUE(second.Lock());
	second.Data()->MakeEmpty();
	second.Data()->AddString("k", "from-second");
	ASSERT_EQ(second.Commit(), B_OK);
	second.Unlock();
	first.Data()->MakeEmpty();
	first.Data()->AddString("k", "from-first");
	EXPECT_EQ(first.Commit(), B_BUSY);
	first.Unlock();
	EXPECT_EQ(string_of(second, "k"), "from-second");

	// With no commit in between, the commit goes through under the new file.
	ASSERT_TRUE(first.Lock());
	ASSERT_EQ(unlink(lock_file.c_str()), 0);
	first.Data()->MakeEmpty();
	first.Data()->AddString("k", "from-first");
	EXPECT_EQ(first.Commit(), B_OK);
	// The lock now held is the one at the path.
	int fd = open(lock_file.c_str(), O_RDWR | O_CLOEXEC);
	ASSERT_GE(fd, 0);
	EXPECT_NE(flock(fd, LOCK_EX | LOCK_NB), 0);
	close(fd);
	first.Unlock();
	EXPECT_EQ(string_of(second, "k"), "from-first");
}

TEST_F(ClipboardTest, StoreAndFolderArePrivate)
{
	mode_t old_mask = umask(0);
	BClipboard clipboard("modes");
	commit_string(clipboard, "k", "v");
	struct stat st;
	ASSERT_EQ(stat(store("modes").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	ASSERT_EQ(stat(store_folder().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);

	// A folder opened up by someone is closed again at the next lock.
	ASSERT_EQ(chmod(store_folder().c_str(), 0755), 0);
	BClipboard again("modes");
	EXPECT_EQ(string_of(again, "k"), "v");
	ASSERT_EQ(stat(store_folder().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0700u);
	umask(old_mask);
}

TEST_F(ClipboardTest, FaultSeamsFailTheirCall)
{
	struct Case {
		const char* faults;
		const char* expected;
	} cases[] = {
	    {"", "lock=1\nclear=0x0\ndata=message\ncommit=0x0\n"},
	    {"clipboard.lock@1", "lock=0\n"},
	    {"clipboard.clear@1", "lock=1\nclear=0xffffffff\ndata=message\ncommit=0x0\n"},
	    {"clipboard.data@1", "lock=1\nclear=0x0\ndata=NULL\ncommit=0x0\n"},
	    {"clipboard.commit@1", "lock=1\nclear=0x0\ndata=message\ncommit=0x80006007\n"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.faults);
		std::string name = std::string("seam") + std::to_string(&c - cases);
		RunResult result = helper({name, "probe"}, {{"WELLKIT_FAULTS", c.faults}});
		ASSERT_TRUE(result.exited(0)) << result.describe();
		EXPECT_EQ(result.out, c.expected);
		// The store holds the probe's string only when it was added and
		// committed.
		std::string expected = c.expected;
		bool committed = expected.find("data=message\ncommit=0x0") != std::string::npos;
		BClipboard clipboard(name.c_str());
		EXPECT_EQ(string_of(clipboard, "probe"), committed ? "committed" : "(none)");
	}
}

TEST_F(ClipboardTest, FileSystemFailuresAreReported)
{
	// A lock file that cannot be opened: Lock refuses.
	BClipboard setup("blocked");
	commit_string(setup, "k", "v");
	ASSERT_EQ(mkdir((store_folder() + "/.nolock.lock").c_str(), 0700), 0);
	BClipboard no_lock("nolock");
	EXPECT_FALSE(no_lock.Lock());
	EXPECT_EQ(no_lock.Data(), nullptr);

	// A folder where the store should be: presented empty, and the commit
	// fails with the file system's reason, leaving it as it was.
	ASSERT_EQ(mkdir(store("folder").c_str(), 0700), 0);
	ASSERT_TRUE(wellkit::test::write_file(store("folder") + "/inside", "x"));
	testing::internal::CaptureStderr();
	BClipboard folder("folder");
	ASSERT_TRUE(folder.Lock());
	EXPECT_TRUE(folder.Data()->IsEmpty());
	folder.Data()->AddString("k", "v");
	EXPECT_EQ(folder.Commit(), B_IS_A_DIRECTORY);
	folder.Unlock();
	testing::internal::GetCapturedStderr();
	struct stat st;
	EXPECT_EQ(stat((store("folder") + "/inside").c_str(), &st), 0);

	// Unusable names never reach the file system.
	testing::internal::CaptureStderr();
	for (const char* name : {"", "../escape", ".hidden", "a/b"}) {
		BClipboard odd(name);
		EXPECT_FALSE(odd.Lock()) << name;
	}
	testing::internal::GetCapturedStderr();
	EXPECT_NE(stat(dir_.file("boot/home/config/settings/wellkit/escape").c_str(), &st), 0);
}

TEST_F(ClipboardTest, ReadOnlyFolderFailsTheCommit)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "a read-only folder does not stop root";
	BClipboard setup("blocked");
	commit_string(setup, "k", "v");
	ASSERT_EQ(chmod(store_folder().c_str(), 0500), 0);
	BClipboard read_only("blocked");
	ASSERT_TRUE(read_only.Lock());
	read_only.Data()->AddString("k", "lost?");
	EXPECT_EQ(read_only.Commit(), B_PERMISSION_DENIED);
	read_only.Unlock();
	chmod(store_folder().c_str(), 0700);
	EXPECT_EQ(string_of(read_only, "k"), "v");
}

} // namespace
