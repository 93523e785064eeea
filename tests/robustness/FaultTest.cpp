// Real faults through the add-ons: a clipboard store on a full file system,
// paste targets on a file system without room for attributes, subjects,
// targets and the whole boot volume on read-only file systems, and an undo
// journal on a full one. Each gives
// its trace line, exactly, and the rest of the run goes on; nothing that
// was not moved is lost. The file systems are small tmpfs mounts: the
// tests skip, saying why, where mounting is not permitted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltPaths.h"
#include "Dumps.h"
#include "Fixture.h"
#include "IsolatedEnv.h"
#include "Mount.h"
#include "Needs.h"
#include "PasteTrace.h"
#include "RunProcess.h"
#include "SelectionTrace.h"
#include "Store.h"
#include "TempDir.h"

using namespace std::string_literals;

namespace wellkit::test {
namespace {

// Each message dump becomes "<dump>": its layout is the message class's.
std::string fold_dumps(const std::string& trace)
{
	return wellkit::test::fold_dumps(trace, DumpCode::kHidden);
}

// A Cut's lines for these string attributes, in listing order, up to its
// transfer: the reader's and the window's lines, the two messages of
// "click tick" and the transfer button, and "cut()".
SelectionTrace cut_of(const std::vector<std::pair<std::string, std::string>>& attributes)
{
	return SelectionTrace("Snipwell").lists(attributes).received().received().transfer();
}

const long kDeviceFull = long(int32_t(0x80006007u));
const long kReadOnlyDevice = long(int32_t(0x80006008u));

class RealFaults : public testing::Test {
protected:
	void SetUp() override
	{
		WELLKIT_SKIP_UNLESS_BUILT(kHost, "Snipwell", "Dropwell");
		ASSERT_TRUE(env_.ok());
	}

	// Mounts a tmpfs at root/relative; NULL when it cannot, and a failure
	// unless the right to mount is missing.
	TmpfsMount* mount(const std::string& relative, const std::string& options)
	{
		mounts_.push_back(std::make_unique<TmpfsMount>(env_.file(relative), options));
		if (!mounts_.back()->ok()) {
			EXPECT_TRUE(mounts_.back()->refused()) << mounts_.back()->why();
			return nullptr;
		}
		return mounts_.back().get();
	}

	RunResult run(const std::string& addon, const std::vector<std::string>& selection)
	{
		return env_.run(host_command(env_.file("files"), addon, selection));
	}

	RunResult set_clipboard(const std::vector<std::string>& items)
	{
		std::vector<std::string> argv = {CLIPBOARD_TOOL_PATH, "set"};
		argv.insert(argv.end(), items.begin(), items.end());
		return env_.run(argv);
	}

	IsolatedEnv env_{"click tick\nclick cut\n"};
	std::vector<std::unique_ptr<TmpfsMount>> mounts_;
};

#define MOUNT_OR_SKIP(var, relative, options)                                                      \
	TmpfsMount* var = mount(relative, options);                                                    \
	if (var == nullptr)                                                                            \
	GTEST_SKIP() << mounts_.back()->why()

TEST_F(RealFaults, FullClipboardDeviceKeepsTheCutAttributeThatDidNotFit)
{
	MOUNT_OR_SKIP(files, "files", "size=1m");
	MOUNT_OR_SKIP(boot, "boot", "size=64k");
	const std::string subject = env_.file("files/subject");
	ASSERT_TRUE(write_file(subject, "data"));
	const std::string big(40000, 'b');
	ASSERT_TRUE(set_attributes(subject,
	                           {{"Author", "Ann\0"s}, {"Big", big + '\0'}, {"Title", "Notes\0"s}}));
	// Room for small stores and the settings file, not for the big pair.
	ASSERT_TRUE(boot->fill_leaving(16384));

	const RunResult result = run("Snipwell", {subject});
	ASSERT_TRUE(result.exited(4)) << result.describe();
	EXPECT_EQ(result.err, "wellkit: could not write to the clipboard: no room left on the file "
	                      "system (B_DEVICE_FULL)\n");
	EXPECT_EQ(
	    fold_dumps(result.out),
	    cut_of({{"Author", "Ann"}, {"Big", big}, {"Title", "Notes"}})
	        .moved("Author", "Ann")
	        .moved("Big", big)
	        .line("be_clipboard->Commit(): B_DEVICE_FULL \nCould not commit strings 'Big' and '" +
	              big + "' to clipboard.\n")
	        .moved("Title", "Notes")
	        .closed());
	EXPECT_EQ(attributes_of(subject), (Attributes{{"Big", big + '\0'}}));
	const StoreState store = read_store(env_.boot());
	EXPECT_TRUE(store.whole);
	EXPECT_EQ(store.names, (std::vector<std::string>{"Author", "Title"}));
	EXPECT_EQ(store.values, (std::vector<std::string>{"Ann", "Notes"}));
}

TEST_F(RealFaults, FullTargetDeviceFailsTheBigValueAndWritesTheNextPair)
{
	const std::string options = "size=64k,nr_inodes=5";
	if (tmpfs_attribute_fits(env_.file("scratch"), options + ",nr_inodes=3", 3001))
		GTEST_SKIP() << "this kernel does not limit the attribute room of a tmpfs";
	MOUNT_OR_SKIP(files, "files", options);
	const std::vector<std::string> targets = {env_.file("files/a"), env_.file("files/b")};
	for (const std::string& target : targets)
		ASSERT_TRUE(write_file(target, ""));
	const std::string big(3000, 'x');
	const RunResult filled = set_clipboard(
	    {"name=Small", "value=abc", "name=Big", "value=" + big, "name=Tail", "value=xyz"});
	ASSERT_TRUE(filled.exited(0)) << filled.describe();

	const RunResult result = run("Dropwell", targets);
	ASSERT_TRUE(result.exited(4)) << result.describe();
	// The last selected target is written first.
	EXPECT_EQ(result.err, "wellkit: could not write the attribute \"Big\" onto " + targets[1] +
	                          ": no room left on the file system (B_DEVICE_FULL)\n"
	                          "wellkit: could not write the attribute \"Big\" onto " +
	                          targets[0] + ": no room left on the file system (B_DEVICE_FULL)\n");
	const std::string each = kPasteRecordRead + written("Small", "abc", 4) +
	                         short_write(kDeviceFull, 3001) + "B_DEVICE_FULL \n" +
	                         written("Big", big, kDeviceFull) + written("Tail", "xyz", 4);
	EXPECT_EQ(fold_dumps(result.out), kPasteBanner + paste_refs(2) + each + each + "\n");
	for (const std::string& target : targets) {
		EXPECT_EQ(attributes_of(target), (Attributes{{"Small", "abc\0"s}, {"Tail", "xyz\0"s}}))
		    << target;
	}
}

// The undo journal's file system is full: no change can be recorded, so
// none is made. Every write fails as on a full device, the host says why
// and exits with 4, and there is nothing to undo.
TEST_F(RealFaults, AFullJournalDeviceRefusesEveryChangeAndSaysSo)
{
	MOUNT_OR_SKIP(state, "state", "size=1m");
	ASSERT_TRUE(make_dirs(env_.file("files")));
	const std::vector<std::string> targets = {env_.file("files/a"), env_.file("files/b")};
	for (const std::string& target : targets) {
		ASSERT_TRUE(write_file(target, ""));
		ASSERT_TRUE(set_attributes(target, {{"Title", "mine\0"s}}));
	}
	const RunResult filled = set_clipboard({"name=Title", "value=new", "name=Tags", "value=t"});
	ASSERT_TRUE(filled.exited(0)) << filled.describe();
	ASSERT_TRUE(state->fill_leaving(0));

	const RunResult result = run("Dropwell", targets);
	EXPECT_TRUE(result.exited(4)) << result.describe();
	const std::string each = kPasteRecordRead + short_write(kDeviceFull, 4) + "B_DEVICE_FULL \n" +
	                         written("Title", "new", kDeviceFull) + short_write(kDeviceFull, 2) +
	                         "B_DEVICE_FULL \n" + written("Tags", "t", kDeviceFull);
	EXPECT_EQ(fold_dumps(result.out), kPasteBanner + paste_refs(2) + each + each + "\n");
	// The journal's line, then the host's report of each refused write.
	const auto refused = [&](const char* file) {
		return "wellkit: could not write 2 attributes (\"Title\", \"Tags\") onto " +
		       env_.file(std::string("files/") + file) +
		       ": no room left on the file system (B_DEVICE_FULL)\n";
	};
	EXPECT_EQ(result.err, "wellkit: 4 attribute changes were not made, since the undo journal "
	                      "could not record them: cannot write the journal file " +
	                          env_.file("state/wellkit/undo/op-1-0.journal") +
	                          ": No space left on device\n" + refused("b") + refused("a"));
	for (const std::string& target : targets)
		EXPECT_EQ(attributes_of(target), (Attributes{{"Title", "mine\0"s}})) << target;

	const RunResult undone = env_.run({host_path(), "undo"});
	EXPECT_TRUE(undone.exited(1)) << undone.describe();
	EXPECT_EQ(undone.err, "wellkit: nothing to undo\n");
}

// The largest value the kernel keeps, 65,536 bytes, has no room for a
// terminator; the Cut takes it whole, and the Paste puts exactly those bytes
// back, the string's NUL being the one byte over the limit. The write's
// count is the bytes stored, one short of the length the Paste gave, and
// the Paste's trace says so.
TEST_F(RealFaults, ALargestValueThatWasCutIsPastedBackWhole)
{
	MOUNT_OR_SKIP(files, "files", "size=1m");
	const std::string subject = env_.file("files/subject");
	const std::string target = env_.file("files/target");
	ASSERT_TRUE(write_file(subject, "data"));
	ASSERT_TRUE(write_file(target, ""));
	const std::string full(65536, 'F');
	ASSERT_TRUE(set_attributes(subject, {{"Full", full}}));

	const RunResult cut = run("Snipwell", {subject});
	ASSERT_TRUE(cut.exited(0)) << cut.describe();
	EXPECT_EQ(fold_dumps(cut.out), SelectionTrace("Snipwell")
	                                   .read("Full", full, 65536)
	                                   .listed(1)
	                                   .pair("Full", full)
	                                   .received()
	                                   .received()
	                                   .transfer()
	                                   .moved("Full", full)
	                                   .closed());
	EXPECT_EQ(attributes_of(subject), Attributes{});

	const RunResult pasted = run("Dropwell", {target});
	ASSERT_TRUE(pasted.exited(0)) << pasted.describe();
	EXPECT_EQ(fold_dumps(pasted.out), kPasteBanner + paste_refs(1) + kPasteRecordRead +
	                                      "Attribute value not saved properly. 65536 written "
	                                      "bytes. Length of value 65537error-code: " +
	                                      written("Full", full, 65536) + "\n");
	EXPECT_EQ(attributes_of(target), (Attributes{{"Full", full}}));
}

TEST_F(RealFaults, ReadOnlySubjectKeepsItsAttributesAndTheClipboardGetsThePairs)
{
	MOUNT_OR_SKIP(files, "files", "size=64k");
	const std::string subject = env_.file("files/subject");
	ASSERT_TRUE(write_file(subject, "data"));
	const Attributes original = {{"Author", "Ann\0"s}, {"Title", "Notes\0"s}};
	ASSERT_TRUE(set_attributes(subject, original));
	ASSERT_TRUE(files->make_read_only()) << files->why();

	const RunResult result = run("Snipwell", {subject});
	ASSERT_TRUE(result.exited(4)) << result.describe();
	EXPECT_EQ(result.err, "wellkit: could not remove 2 attributes (\"Author\", \"Title\") from " +
	                          subject + ": the file system is read-only (B_READ_ONLY_DEVICE)\n");
	// The member reporter knows no name for B_READ_ONLY_DEVICE: the label
	// stands alone and the next line continues it.
	EXPECT_EQ(fold_dumps(result.out), cut_of({{"Author", "Ann"}, {"Title", "Notes"}})
	                                      .moved("Author", "Ann")
	                                      .line("node->RemoveAttr(): ")
	                                      .moved("Title", "Notes")
	                                      .line("node->RemoveAttr(): ")
	                                      .closed());
	EXPECT_EQ(attributes_of(subject), original);
	const StoreState store = read_store(env_.boot());
	EXPECT_EQ(store.names, (std::vector<std::string>{"Author", "Title"}));
	EXPECT_EQ(store.values, (std::vector<std::string>{"Ann", "Notes"}));
}

TEST_F(RealFaults, ReadOnlyTargetReportsEveryPairAndTheNextTargetIsWritten)
{
	ASSERT_TRUE(make_dirs(env_.file("files")));
	MOUNT_OR_SKIP(locked, "files/locked", "size=64k");
	const std::string blocked = env_.file("files/locked/target");
	const std::string open = env_.file("files/open");
	ASSERT_TRUE(write_file(blocked, "") && write_file(open, ""));
	ASSERT_TRUE(locked->make_read_only()) << locked->why();
	const RunResult filled = set_clipboard({"name=Comment", "value=abc", "name=Empty", "value="});
	ASSERT_TRUE(filled.exited(0)) << filled.describe();

	const RunResult result = run("Dropwell", {open, blocked});
	ASSERT_TRUE(result.exited(4)) << result.describe();
	EXPECT_EQ(result.err, "wellkit: could not write 2 attributes (\"Comment\", \"Empty\") onto " +
	                          blocked + ": the file system is read-only (B_READ_ONLY_DEVICE)\n");
	// The free reporter has no name for B_READ_ONLY_DEVICE either.
	EXPECT_EQ(fold_dumps(result.out),
	          kPasteBanner + paste_refs(2) + kPasteRecordRead + short_write(kReadOnlyDevice, 4) +
	              written("Comment", "abc", kReadOnlyDevice) + short_write(kReadOnlyDevice, 1) +
	              written("Empty", "", kReadOnlyDevice) + kPasteRecordRead +
	              written("Comment", "abc", 4) + written("Empty", "", 1) + "\n");
	EXPECT_TRUE(attributes_of(blocked).empty());
	EXPECT_EQ(attributes_of(open), (Attributes{{"Comment", "abc\0"s}, {"Empty", "\0"s}}));
}

TEST_F(RealFaults, ReadOnlyBootVolumeRefusesTheLockAndNothingMoves)
{
	MOUNT_OR_SKIP(boot, "boot", "size=256k");
	ASSERT_TRUE(make_dirs(env_.file("files")));
	const std::string subject = env_.file("files/subject");
	ASSERT_TRUE(write_file(subject, "data"));
	const Attributes original = {{"Author", "Ann\0"s}, {"Title", "Notes\0"s}};
	ASSERT_TRUE(set_attributes(subject, original));
	const RunResult filled = set_clipboard({"name=Earlier", "value=stale"});
	ASSERT_TRUE(filled.exited(0)) << filled.describe();
	const StoreState before = read_store(env_.boot());
	ASSERT_TRUE(boot->make_read_only()) << boot->why();

	const RunResult cut = run("Snipwell", {subject});
	ASSERT_TRUE(cut.exited(4)) << cut.describe();
	EXPECT_EQ(cut.err, "wellkit: could not open the clipboard (3 times): the file system is "
	                   "read-only (B_READ_ONLY_DEVICE)\n");
	EXPECT_EQ(fold_dumps(cut.out),
	          cut_of({{"Author", "Ann"}, {"Title", "Notes"}})
	              .line("Could not remove previous attributes from clipboard.\n")
	              .moved("Author", "Ann")
	              .line("Could not lock clipboard.\n")
	              .moved("Title", "Notes")
	              .line("Could not lock clipboard.\n")
	              .closed());
	EXPECT_EQ(attributes_of(subject), original);

	const std::string target = env_.file("files/target");
	ASSERT_TRUE(write_file(target, ""));
	const RunResult paste = run("Dropwell", {target, subject});
	ASSERT_TRUE(paste.exited(4)) << paste.describe();
	EXPECT_EQ(paste.err, "wellkit: could not open the clipboard (2 times): the file system is "
	                     "read-only (B_READ_ONLY_DEVICE)\n");
	EXPECT_EQ(paste.out, kPasteBanner + paste_refs(2) +
	                         "Could not lock clipboard.\n"
	                         "Could not lock clipboard.\n\n");
	EXPECT_TRUE(attributes_of(target).empty());
	EXPECT_EQ(read_store(env_.boot()).bytes, before.bytes);
}

} // namespace
} // namespace wellkit::test
