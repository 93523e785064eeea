// The process's tally of attribute outcomes as BNode's calls feed it, and
// the tally's text form, read back and merged as a host would merge the
// tallies of the processes that each ran part of a selection.
#include "StorageFixture.h"

#include <Node.h>
#include <OutcomeTally.h>
#include <TypeConstants.h>

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using wellkit::OutcomeTally;
using wellkit::PlatformEvent;
using Kind = PlatformEvent::Kind;

class OutcomeTallyTest : public StorageTest {};

// What changed in the process's tally since before.
struct Change {
	uint64 writes, removals, files;
	std::vector<std::string> names;
	std::vector<OutcomeTally::Failure> failures;
};

Change since(const OutcomeTally& before)
{
	const OutcomeTally now = wellkit::process_outcome();
	Change change{now.writes - before.writes,
	              now.removals - before.removals,
	              now.files - before.files,
	              {},
	              {}};
	change.names.assign(now.names.begin() + static_cast<long>(before.names.size()),
	                    now.names.end());
	change.failures.assign(now.failures.begin() + static_cast<long>(before.failures.size()),
	                       now.failures.end());
	return change;
}

TEST_F(OutcomeTallyTest, CountsWhatTheNodesCallsDidAndKeepsEachFailure)
{
	make_file("a");
	make_file("b");
	ASSERT_EQ(symlink("a", path("link").c_str()), 0);
	const OutcomeTally before = wellkit::process_outcome();

	BNode a(path("a").c_str());
	BNode again(path("a").c_str());
	BNode b(path("b").c_str());
	BNode link(path("link").c_str());
	ASSERT_EQ(a.WriteAttr("Comment", B_STRING_TYPE, 0, "hi", 3), 3);
	ASSERT_EQ(a.WriteAttr("Tags", B_STRING_TYPE, 0, "x", 2), 2);
	ASSERT_EQ(b.WriteAttr("Comment", B_STRING_TYPE, 0, "hi", 3), 3);
	// The same file through another node, after another file, is one file.
	ASSERT_EQ(again.WriteAttr("Comment", B_STRING_TYPE, 0, "hi", 3), 3);
	ASSERT_EQ(a.RemoveAttr("Tags"), B_OK);
	// A link takes no attribute: two failures in a row, kept together.
	ASSERT_EQ(link.WriteAttr("Comment", B_STRING_TYPE, 0, "hi", 3), B_NOT_ALLOWED);
	ASSERT_EQ(link.WriteAttr("Tags", B_STRING_TYPE, 0, "x", 2), B_NOT_ALLOWED);
	ASSERT_EQ(a.RemoveAttr("Gone"), B_ENTRY_NOT_FOUND);
	// A node that is not open.
	BNode closed;
	ASSERT_EQ(closed.WriteAttr("Comment", B_STRING_TYPE, 0, "hi", 3), B_NO_INIT);

	const Change change = since(before);
	EXPECT_EQ(change.writes, 4u);
	EXPECT_EQ(change.removals, 1u);
	EXPECT_EQ(change.files, 2u);
	// Names already met before this test are not new.
	for (const std::string& name : change.names)
		EXPECT_TRUE(name == "Comment" || name == "Tags") << name;
	ASSERT_EQ(change.failures.size(), 3u);
	const struct {
		Kind kind;
		status_t status;
		std::string file;
		std::vector<std::string> names;
	} expected[] = {
	    {Kind::kAttributeWrite, B_NOT_ALLOWED, path("link"), {"Comment", "Tags"}},
	    {Kind::kAttributeRemoval, B_ENTRY_NOT_FOUND, path("a"), {"Gone"}},
	    {Kind::kAttributeWrite, B_NO_INIT, "", {"Comment"}},
	};
	for (size_t i = 0; i < std::size(expected); ++i) {
		SCOPED_TRACE(i);
		EXPECT_EQ(change.failures[i].kind, expected[i].kind);
		EXPECT_EQ(change.failures[i].status, expected[i].status);
		EXPECT_EQ(change.failures[i].file, expected[i].file);
		EXPECT_EQ(change.failures[i].names, expected[i].names);
		EXPECT_EQ(change.failures[i].times, expected[i].names.size());
	}
}

// A node tells the tally when the file it writes has been counted through
// it already; however the node came to its file, each file is counted
// once, and a file whose every write failed not at all.
TEST_F(OutcomeTallyTest, CountsEachFileOnceWhicheverWayItsNodeCameToIt)
{
	using At = std::function<std::string(const char*)>;
	const auto write = [](BNode& node, const char* name = "Comment") {
		return node.WriteAttr(name, B_STRING_TYPE, 0, "hi", 3);
	};
	struct Case {
		const char* what;
		std::function<void(const At&)> run;
		uint64 writes, files;
	};
	const Case cases[] = {
	    {"one node writes one file twice",
	     [&](const At& at) {
		     BNode node(at("a").c_str());
		     ASSERT_EQ(write(node), 3);
		     ASSERT_EQ(write(node, "Tags"), 3);
	     },
	     2, 1},
	    {"one node is set to one file after another and back",
	     [&](const At& at) {
		     BNode node(at("a").c_str());
		     ASSERT_EQ(write(node), 3);
		     ASSERT_EQ(node.SetTo(at("b").c_str()), B_OK);
		     ASSERT_EQ(write(node), 3);
		     ASSERT_EQ(node.SetTo(at("a").c_str()), B_OK);
		     ASSERT_EQ(write(node), 3);
	     },
	     3, 2},
	    {"a node that wrote is copied, and the copy set to another file",
	     [&](const At& at) {
		     BNode node(at("a").c_str());
		     ASSERT_EQ(write(node), 3);
		     BNode copy(node);
		     ASSERT_EQ(write(copy), 3);
		     copy = BNode(at("b").c_str());
		     ASSERT_EQ(write(copy), 3);
	     },
	     3, 2},
	    {"the first write fails, the next does not",
	     [&](const At& at) {
		     BNode node(at("a").c_str());
		     ASSERT_EQ(write(node, ""), B_BAD_VALUE);
		     ASSERT_EQ(write(node), 3);
	     },
	     1, 1},
	    {"every write onto a file fails, then the node is set to another",
	     [&](const At& at) {
		     BNode node(at("a").c_str());
		     ASSERT_EQ(write(node, ""), B_BAD_VALUE);
		     ASSERT_EQ(node.SetTo(at("missing").c_str()), B_ENTRY_NOT_FOUND);
		     ASSERT_EQ(write(node), B_NO_INIT);
		     ASSERT_EQ(node.SetTo(at("b").c_str()), B_OK);
		     ASSERT_EQ(write(node), 3);
	     },
	     1, 1},
	    {"a node that wrote is unset and set to its file again",
	     [&](const At& at) {
		     BNode node(at("a").c_str());
		     ASSERT_EQ(write(node), 3);
		     node.Unset();
		     ASSERT_EQ(write(node), B_NO_INIT);
		     ASSERT_EQ(node.SetTo(at("a").c_str()), B_OK);
		     ASSERT_EQ(write(node), 3);
	     },
	     2, 1},
	};
	int round = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string base = "round" + std::to_string(round++);
		ASSERT_EQ(mkdir(path(base).c_str(), 0700), 0);
		make_file(base + "/a");
		make_file(base + "/b");
		const At at = [&](const char* relative) { return path(base + "/" + relative); };
		const OutcomeTally before = wellkit::process_outcome();
		c.run(at);
		const Change change = since(before);
		EXPECT_EQ(change.writes, c.writes);
		EXPECT_EQ(change.files, c.files);
	}
}

// Files are told apart by their whole path: the same leaf in two folders,
// a leaf that is the start of another, and files met again after others
// (enough of them that the tally's table grows while it holds them, and
// two with leaves too long for its blocks).
TEST(OutcomeTallyFiles, CountsEachPathOnceWhereverItComesAgain)
{
	std::vector<std::string> paths = {"/d/a", "/d/ab", "/e/a", "a", "/d/a/", "/", "/d//a"};
	for (int i = 0; i < 500; ++i)
		paths.push_back("/folder" + std::to_string(i % 7) + "/file" + std::to_string(i));
	// Leaves longer than the blocks the tally keeps its records in.
	paths.push_back("/d/" + std::string(70000, 'x'));
	paths.push_back("/e/" + std::string(70000, 'x'));
	ASSERT_EQ(paths.size() % 2, 1u);
	const OutcomeTally before = wellkit::process_outcome();
	for (int pass = 0; pass < 3; ++pass) {
		for (size_t i = 0; i < paths.size(); ++i) {
			// Forwards, backwards, then every other one (an odd count, so
			// that all are met).
			const size_t at = pass == 0   ? i
			                  : pass == 1 ? paths.size() - 1 - i
			                              : (i * 2) % paths.size();
			wellkit::record_platform_event(
			    {Kind::kAttributeWrite, B_OK, &paths[at], "Comment", false});
		}
	}
	const Change change = since(before);
	EXPECT_EQ(change.writes, 3 * paths.size());
	EXPECT_EQ(change.files, paths.size());
}

// Threads writing at once, each its run of names onto files of its own and
// onto files the others write too, with clipboard reads and a failure in
// the middle of a file: every call is counted once and each file once,
// those of a thread that has exited and those of one still running alike
// (its calls made before the tally is taken).
TEST(OutcomeTallyFiles, CountsEveryThreadsCallsExactlyWhileTheyRunAndAfter)
{
	const char* const names[] = {"t.a", "t.b", "t.c", "t.d", "t.e"};
	constexpr int kThreads = 4;
	constexpr int kFiles = 300;
	std::vector<std::string> shared;
	for (int i = 0; i < kFiles; ++i)
		shared.push_back("/shared/f" + std::to_string(i));
	const OutcomeTally before = wellkit::process_outcome();
	std::mutex mutex;
	std::condition_variable wake;
	bool done_writing = false, may_exit = false;
	int written = 0;
	auto work = [&](int thread) {
		std::vector<std::string> own;
		for (int i = 0; i < kFiles; ++i)
			own.push_back("/own" + std::to_string(thread) + "/f" + std::to_string(i));
		for (int i = 0; i < kFiles; ++i) {
			for (const std::string* file : {&own[i], &shared[(i * 7 + thread) % kFiles]}) {
				for (const char* name : names) {
					wellkit::record_platform_event(
					    {Kind::kAttributeWrite, B_OK, file, name, false});
					if (i == 10 && name == names[2])
						wellkit::record_platform_event(
						    {Kind::kAttributeWrite, B_DEVICE_FULL, file, name, false});
				}
			}
			wellkit::record_platform_event({Kind::kClipboardRead, B_OK, nullptr, nullptr, i == 0});
		}
		std::unique_lock<std::mutex> lock(mutex);
		written++;
		wake.notify_all();
		// The last thread stays until the tally has been taken.
		if (thread == kThreads - 1)
			wake.wait(lock, [&] { return may_exit; });
	};
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; ++t)
		threads.emplace_back(work, t);
	{
		std::unique_lock<std::mutex> lock(mutex);
		wake.wait(lock, [&] { return written == kThreads; });
		done_writing = true;
	}
	const auto expect_all = [&](const char* when) {
		SCOPED_TRACE(when);
		const OutcomeTally now = wellkit::process_outcome();
		const Change change = since(before);
		EXPECT_EQ(change.writes, uint64{kThreads} * kFiles * 2 * 5);
		EXPECT_EQ(change.files, uint64{kThreads + 1} * kFiles);
		EXPECT_EQ(change.names, (std::vector<std::string>(std::begin(names), std::end(names))));
		EXPECT_EQ(change.failures.size(), size_t{kThreads} * 2);
		EXPECT_EQ(now.reads - before.reads, uint64{kThreads} * kFiles);
		EXPECT_EQ(now.empty_reads - before.empty_reads, uint64{kThreads});
	};
	EXPECT_TRUE(done_writing);
	expect_all("one thread still running");
	{
		std::lock_guard<std::mutex> lock(mutex);
		may_exit = true;
	}
	wake.notify_all();
	for (std::thread& thread : threads)
		thread.join();
	expect_all("every thread gone");
}

// Names are kept once each in the order first written, whether they come
// round in the same order file after file or out of it.
TEST(OutcomeTallyFiles, KeepsEachNameOnceInTheOrderFirstWritten)
{
	const std::string file = "/d/names";
	const char* const sequence[] = {"n.a", "n.b", "n.c", "n.a", "n.b", "n.c", "n.c",
	                                "n.a", "n.d", "n.b", "n.d", "n.e", "n.a", "n.e"};
	const OutcomeTally before = wellkit::process_outcome();
	for (const char* name : sequence)
		wellkit::record_platform_event({Kind::kAttributeWrite, B_OK, &file, name, false});
	const Change change = since(before);
	EXPECT_EQ(change.names, (std::vector<std::string>{"n.a", "n.b", "n.c", "n.d", "n.e"}));
	EXPECT_EQ(change.files, 1u);
}

// A write's name is first compared with the name the thread wrote after
// the one before it last time: a name that differs from that one in a
// single byte, wherever it is, and whatever the length, is a name of its
// own.
TEST_F(OutcomeTallyTest, TellsANameFromTheOneExpectedByASingleByte)
{
	// Each name, and the one that differs from it in one byte.
	const std::pair<const char*, const char*> near[] = {
	    {"z", "y"},
	    {"zq", "zr"},
	    {"zqs", "zqt"},
	    {"zqst", "Zqst"},
	    {"zqstu", "zqXtu"},
	    {"zqstuvw", "zqstuvW"},
	    {"zqstuvwx", "zqsXuvwx"},
	    {"zqstuvwxy", "zqstuvwxY"},
	    {"zqstuvwxyzabcdef", "zqstuvwxyzXbcdef"},
	    {"zqstuvwxyzabcdefg", "zqstuvwxyzabcdeFg"},
	    {"zqstuvwxyzabcdefghijklmnop", "zqstuvwxyzabcdefghijklmnoP"},
	    {"zqstuvwxyzabcdefghijklmnopq", "zqstuvwxyXabcdefghijklmnopq"},
	};
	make_file("names");
	BNode node(path("names").c_str());
	const OutcomeTally before = wellkit::process_outcome();
	std::vector<std::string> expected;
	for (const auto& pair : near) {
		ASSERT_EQ(node.WriteAttr(pair.first, B_STRING_TYPE, 0, "v", 2), 2);
		expected.push_back(pair.first);
	}
	// Once the name before is written again, its follower is the one
	// expected next.
	for (size_t i = 1; i < std::size(near); i++) {
		ASSERT_EQ(node.WriteAttr(near[i - 1].first, B_STRING_TYPE, 0, "v", 2), 2);
		ASSERT_EQ(node.WriteAttr(near[i].second, B_STRING_TYPE, 0, "v", 2), 2);
		expected.push_back(near[i].second);
	}
	const Change change = since(before);
	EXPECT_EQ(change.names, expected);
	EXPECT_EQ(change.writes, std::size(near) * 3 - 2);
	EXPECT_EQ(change.files, 1u);
}

OutcomeTally sample()
{
	OutcomeTally tally;
	tally.writes = 12;
	tally.removals = 1;
	tally.reads = 4;
	tally.empty_reads = 1;
	tally.commits = 2;
	tally.files = 4;
	tally.names = {"xdg.comment", "with space", "line\nend\\back"};
	tally.failures = {
	    {Kind::kAttributeWrite,
	     B_PERMISSION_DENIED,
	     "/home/ann/a file\nwith a line end",
	     {"xdg.comment", "with space"},
	     2},
	    {Kind::kClipboardCommit, B_DEVICE_FULL, "", {}, 3},
	    {Kind::kClipboardRead, B_TIMED_OUT, "", {}, 1},
	    {Kind::kAttributeRemoval, B_READ_ONLY_DEVICE, "/r", {"x"}, 1},
	};
	return tally;
}

void expect_same(const OutcomeTally& a, const OutcomeTally& b)
{
	EXPECT_EQ(a.serialised(), b.serialised());
	EXPECT_EQ(a.writes, b.writes);
	EXPECT_EQ(a.names, b.names);
	ASSERT_EQ(a.failures.size(), b.failures.size());
	for (size_t i = 0; i < a.failures.size(); ++i) {
		EXPECT_EQ(a.failures[i].file, b.failures[i].file);
		EXPECT_EQ(a.failures[i].names, b.failures[i].names);
	}
}

TEST(OutcomeTallyText, ReadsBackWhatItWrote)
{
	for (const OutcomeTally& tally : {OutcomeTally(), sample()}) {
		OutcomeTally read;
		std::string error;
		ASSERT_TRUE(OutcomeTally::parse(tally.serialised(), &read, &error)) << error;
		expect_same(read, tally);
	}
	EXPECT_EQ(OutcomeTally().serialised(), "wellkit-outcome 1\ncounts 0 0 0 0 0 0\n");
	EXPECT_EQ(sample().serialised(),
	          "wellkit-outcome 1\n"
	          "counts 12 1 4 1 2 4\n"
	          "name xdg.comment\n"
	          "name with space\n"
	          "name line\\nend\\\\back\n"
	          "failure write -2147483646 2 /home/ann/a file\\nwith a line end\n"
	          "attribute xdg.comment\n"
	          "attribute with space\n"
	          "failure commit -2147459065 3 \n"
	          "failure read -2147483639 1 \n"
	          "failure remove -2147459064 1 /r\n"
	          "attribute x\n");
}

TEST(OutcomeTallyText, RefusesAnythingElseAndKeepsWhatItHad)
{
	const struct {
		const char* what;
		std::string text;
		const char* error;
	} cases[] = {
	    {"empty", "", "no counts line"},
	    {"another version", "wellkit-outcome 2\ncounts 0 0 0 0 0 0\n",
	     "line 1 is not a line of an outcome: wellkit-outcome 2"},
	    {"no counts", "wellkit-outcome 1\nname a\n", "line 2 is not a line of an outcome: name a"},
	    {"a count missing", "wellkit-outcome 1\ncounts 0 0 0 0 0\n",
	     "line 2 is not a line of an outcome: counts 0 0 0 0 0"},
	    {"a count too many", "wellkit-outcome 1\ncounts 0 0 0 0 0 0 0\n",
	     "line 2 is not a line of an outcome: counts 0 0 0 0 0 0 0"},
	    {"a negative count", "wellkit-outcome 1\ncounts 0 -1 0 0 0 0\n",
	     "line 2 is not a line of an outcome: counts 0 -1 0 0 0 0"},
	    {"two counts lines", "wellkit-outcome 1\ncounts 0 0 0 0 0 0\ncounts 0 0 0 0 0 0\n",
	     "line 3 is not a line of an outcome: counts 0 0 0 0 0 0"},
	    {"an unknown kind", "wellkit-outcome 1\ncounts 0 0 0 0 0 0\nfailure move -1 1 /a\n",
	     "line 3 is not a line of an outcome: failure move -1 1 /a"},
	    {"a failure with B_OK", "wellkit-outcome 1\ncounts 0 0 0 0 0 0\nfailure write 0 1 /a\n",
	     "line 3 is not a line of an outcome: failure write 0 1 /a"},
	    {"a failure that never happened",
	     "wellkit-outcome 1\ncounts 0 0 0 0 0 0\nfailure write -1 0 /a\n",
	     "line 3 is not a line of an outcome: failure write -1 0 /a"},
	    {"a status out of range",
	     "wellkit-outcome 1\ncounts 0 0 0 0 0 0\nfailure write -2147483649 1 /a\n",
	     "line 3 is not a line of an outcome: failure write -2147483649 1 /a"},
	    {"an attribute without its failure", "wellkit-outcome 1\ncounts 0 0 0 0 0 0\nattribute a\n",
	     "line 3 is not a line of an outcome: attribute a"},
	    {"the last line cut short", "wellkit-outcome 1\ncounts 0 0 0 0 0 0",
	     "line 2 has no line end"},
	    {"a control character is shown escaped", "wellkit-outcome 1\n\x1b[2J\n",
	     "line 2 is not a line of an outcome: \\x1b[2J"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		OutcomeTally kept = sample();
		std::string error;
		EXPECT_FALSE(OutcomeTally::parse(c.text, &kept, &error));
		EXPECT_EQ(error, c.error);
		expect_same(kept, sample());
	}
}

TEST(OutcomeTallyText, MergingAddsCountsNamesAndFailures)
{
	OutcomeTally first;
	first.writes = 3;
	first.files = 1;
	first.reads = 1;
	first.names = {"a", "b", "c"};
	first.failures = {{Kind::kAttributeWrite, B_PERMISSION_DENIED, "/x", {"a"}, 1}};
	OutcomeTally second;
	second.writes = 2;
	second.files = 2;
	second.reads = 2;
	second.empty_reads = 2;
	second.names = {"c", "d"};
	second.failures = {{Kind::kClipboardRead, B_TIMED_OUT, "", {}, 1}};

	first.merge(second);
	EXPECT_EQ(first.writes, 5u);
	EXPECT_EQ(first.files, 3u);
	EXPECT_EQ(first.reads, 3u);
	EXPECT_EQ(first.empty_reads, 2u);
	EXPECT_EQ(first.names, (std::vector<std::string>{"a", "b", "c", "d"}));
	ASSERT_EQ(first.failures.size(), 2u);
	EXPECT_EQ(first.failures[0].file, "/x");
	EXPECT_EQ(first.failures[1].kind, Kind::kClipboardRead);
	EXPECT_EQ(first.failed(Kind::kAttributeWrite), 1u);
	EXPECT_FALSE(first.all_succeeded());

	// Merging into an empty tally gives the other one.
	OutcomeTally empty;
	empty.merge(sample());
	expect_same(empty, sample());
}

} // namespace
