// Another program changes a value while the Cut window is open on the old
// one: the Cut puts the old value on the clipboard, as the user saw it, and
// leaves the newer value on the file, saying so; an unchanged row beside it
// is cut as usual. To change the value at a known moment, the test holds
// the clipboard while the Cut's emptying step waits for it (the window is
// built by then), changes the value and lets the clipboard go.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "BuiltPaths.h"
#include "Dumps.h"
#include "Fixture.h"
#include "IsolatedEnv.h"
#include "Needs.h"
#include "RunProcess.h"
#include "SelectionTrace.h"
#include "Store.h"
#include "TempDir.h"

using namespace std::string_literals;

namespace wellkit::test {
namespace {

// Whether some process waits for the flock lock of the file at path, as
// the kernel lists waiters in /proc/locks ("N: -> FLOCK ... MAJ:MIN:INODE").
bool someone_waits_for(const std::string& path)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		return false;
	char where[64];
	std::snprintf(where, sizeof where, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
	              static_cast<unsigned long long>(st.st_ino));
	std::ifstream locks("/proc/locks");
	std::string line;
	while (std::getline(locks, line)) {
		std::istringstream fields(line);
		std::string id, arrow, kind, mode, access, pid, file;
		fields >> id >> arrow >> kind >> mode >> access >> pid >> file;
		if (arrow == "->" && kind == "FLOCK" && file == where)
			return true;
	}
	return false;
}

TEST(ChangedValue, ACutLeavesAValueThatChangedSinceTheWindowWasBuilt)
{
	WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell");
	IsolatedEnv env("click aaa 0\nclick aaa 1\nclick cut\n");
	ASSERT_TRUE(env.ok());
	const std::string subject =
	    make_subject(env, {{"Comment", "old value\0"s}, {"Title", "Notes"s}});
	ASSERT_FALSE(subject.empty());

	Child holder;
	std::string error;
	ASSERT_TRUE(start_clipboard_holder(env, CLIPBOARD_TOOL_PATH, &holder, &error)) << error;

	RunResult cut;
	std::thread running(
	    [&] { cut = env.run(host_command(env.file("files"), "Snipwell", {subject})); });
	const std::string lock_file =
	    env.boot_path("/boot/home/config/settings/wellkit/clipboard/.system.lock");
	bool waiting = false;
	for (int i = 0; i < 3000 && !(waiting = someone_waits_for(lock_file)); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// Another program sets the newer value, then the clipboard is free.
	const bool changed = set_xattr(subject, "Comment", "NEW value\0"s);
	holder.kill_now();
	running.join();
	ASSERT_TRUE(waiting) << "the Cut never waited for the clipboard";
	ASSERT_TRUE(changed);

	ASSERT_TRUE(cut.exited(0)) << cut.describe();
	EXPECT_EQ(fold_dumps(cut.out, DumpCode::kShown),
	          SelectionTrace("Snipwell")
	              .read("Comment", "old value", 10)
	              .read("Title", "Notes", 5)
	              .listed(2)
	              .pair("Comment", "old value")
	              .pair("Title", "Notes")
	              .received("0")
	              .received("1")
	              .received("'cutt'")
	              .transfer()
	              .moved("Comment", "old value")
	              .line("Attribute 'Comment' is not as it was read; left as it is.\n")
	              .moved("Title", "Notes")
	              .closed());
	EXPECT_EQ(read_xattrs(subject), (Xattrs{{"Comment", "NEW value\0"s}}));
	const StoreState store = read_store(env.boot());
	EXPECT_EQ(store.names, (std::vector<std::string>{"Comment", "Title"}));
	EXPECT_EQ(store.values, (std::vector<std::string>{"old value", "Notes"}));
}

} // namespace
} // namespace wellkit::test
