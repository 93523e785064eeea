// The open-ahead: which entries it opens and when (seen through inotify),
// what BNode::SetTo gets from it in either order, its fallback on a ref
// not foreseen, entries changed after they were opened ahead, and the
// undo journal fed what it read.
#include <ChangeJournal.h>
#include <Entry.h>
#include <Node.h>
#include <OpenAhead.h>

#include "JournalFiles.h"
#include "StorageFixture.h"
#include "Xattr.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>

using namespace std::string_literals;

namespace {

using wellkit::ChangeJournal;
using wellkit::JournalContents;
using wellkit::OpenAhead;
using wellkit::UndoResult;
using wellkit::test::read_xattrs;
using wellkit::test::set_xattr;
using wellkit::test::Xattrs;

// More than the open-ahead opens at once.
const int kFiles = int(OpenAhead::kAhead) + 16;

std::string file_name(int i)
{
	return "f" + std::to_string(100 + i);
}

// The descriptors this process has open.
int open_descriptors()
{
	int count = 0;
	DIR* fds = opendir("/proc/self/fd");
	if (fds == nullptr)
		return -1;
	while (const dirent* entry = readdir(fds)) {
		if (entry->d_name[0] != '.')
			count++;
	}
	closedir(fds);
	return count - 1;
}

// open_descriptors() once it is `count`, or after 5 s: the open-ahead's
// thread closes what it gives up on its own time.
int open_descriptors_once(int count)
{
	for (int waited = 0; open_descriptors() != count && waited < 5000; waited += 5)
		usleep(5000);
	return open_descriptors();
}

// The names opened in one folder, as inotify reports them.
class OpenLog {
public:
	explicit OpenLog(const std::string& folder)
	{
		fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (fd_ >= 0 && inotify_add_watch(fd_, folder.c_str(), IN_OPEN) < 0) {
			close(fd_);
			fd_ = -1;
		}
	}
	~OpenLog()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	OpenLog(const OpenLog&) = delete;
	OpenLog& operator=(const OpenLog&) = delete;

	bool ok() const { return fd_ >= 0; }

	// Every open reported so far, in order, once `count` have been (or
	// after 5 s), and then whatever comes within a further 50 ms.
	std::vector<std::string> opened(size_t count)
	{
		for (int waited = 0; names_.size() < count && waited < 5000; waited += 10)
			read_events(10);
		read_events(50);
		return names_;
	}

private:
	void read_events(int timeout)
	{
		pollfd ready{fd_, POLLIN, 0};
		if (poll(&ready, 1, timeout) <= 0)
			return;
		alignas(inotify_event) char buffer[16384];
		for (;;) {
			const ssize_t got = read(fd_, buffer, sizeof buffer);
			if (got <= 0)
				return;
			for (ssize_t at = 0; at < got;) {
				const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
				if (event->len > 0)
					names_.emplace_back(event->name);
				at += ssize_t(sizeof(inotify_event) + event->len);
			}
		}
	}

	int fd_ = -1;
	std::vector<std::string> names_;
};

class OpenAheadTest : public StorageTest {
protected:
	void SetUp() override
	{
		StorageTest::SetUp();
		ASSERT_EQ(mkdir(path("files").c_str(), 0755), 0);
		for (int i = 0; i < kFiles; i++) {
			make_file("files/" + file_name(i));
			ASSERT_TRUE(set_xattr(file("", i), "id", file_name(i)));
		}
		refs_.resize(kFiles);
		for (int i = 0; i < kFiles; i++)
			ASSERT_EQ(get_ref_for_path(file("", i).c_str(), &refs_[size_t(i)]), B_OK);
	}

	void TearDown() override
	{
		OpenAhead::stop();
		StorageTest::TearDown();
	}

	std::string file(const std::string& folder, int i) const
	{
		return path((folder.empty() ? "files" : folder) + "/" + file_name(i));
	}

	void start(const std::vector<entry_ref>& refs)
	{
		OpenAhead::start(int32(refs.size()), [&refs](int32 index, entry_ref* ref) {
			*ref = refs[size_t(index)];
			return true;
		});
		ASSERT_TRUE(OpenAhead::running());
	}

	// The value of "id" the node reads.
	static std::string id_of(const BNode& node)
	{
		char buffer[64] = {};
		const ssize_t got = node.ReadAttr("id", B_STRING_TYPE, 0, buffer, sizeof buffer - 1);
		return got < 0 ? "<" + std::to_string(got) + ">" : std::string(buffer, size_t(got));
	}

	std::vector<entry_ref> refs_;
};

// Selection indexes in the order a run asks for them.
std::vector<int> in_order(bool last_first)
{
	std::vector<int> order;
	for (int k = 0; k < kFiles; k++)
		order.push_back(last_first ? kFiles - 1 - k : k);
	return order;
}

TEST_F(OpenAheadTest, OpensTheEntriesForeseenAtMostKAheadInEitherOrder)
{
	for (const bool last_first : {true, false}) {
		SCOPED_TRACE(last_first ? "last to first" : "first to last");
		const std::vector<int> order = in_order(last_first);
		OpenLog log(path("files"));
		ASSERT_TRUE(log.ok());
		const int before = open_descriptors();
		start(refs_);

		BNode node;
		ASSERT_EQ(node.SetTo(&refs_[size_t(order[0])]), B_OK);
		EXPECT_EQ(id_of(node), file_name(order[0]));
		// The first SetTo opens its own node and tells the order; the next
		// kAhead entries are opened, in turn, before anything asks for
		// them, and no more.
		std::vector<std::string> ahead = log.opened(OpenAhead::kAhead + 1);
		const auto first = std::find(ahead.begin(), ahead.end(), file_name(order[0]));
		ASSERT_NE(first, ahead.end());
		ahead.erase(first);
		std::vector<std::string> expected;
		for (size_t k = 1; k <= OpenAhead::kAhead; k++)
			expected.push_back(file_name(order[k]));
		EXPECT_EQ(ahead, expected);

		for (size_t k = 1; k < order.size(); k++) {
			ASSERT_EQ(node.SetTo(&refs_[size_t(order[k])]), B_OK);
			EXPECT_EQ(id_of(node), file_name(order[k]));
		}
		// Each entry was opened once, by SetTo or ahead of it.
		std::vector<std::string> once = log.opened(size_t(kFiles));
		std::sort(once.begin(), once.end());
		std::vector<std::string> all;
		for (int i = 0; i < kFiles; i++)
			all.push_back(file_name(i));
		EXPECT_EQ(once, all);

		node.Unset();
		OpenAhead::stop();
		EXPECT_FALSE(OpenAhead::running());
		EXPECT_EQ(open_descriptors(), before) << "every descriptor is closed by stop()";
	}
}

TEST_F(OpenAheadTest, ARefNotForeseenStopsItAndEveryNodeIsStillRight)
{
	// Each run sets the nodes of `order`; entries from `stray` on come
	// from another thread.
	struct Case {
		const char* title;
		std::vector<int> order;
		size_t stray = SIZE_MAX;
	};
	std::vector<int> skipping = in_order(true);
	skipping.insert(skipping.begin() + 5, 3);
	std::vector<int> middle_first = in_order(true);
	std::rotate(middle_first.begin(), middle_first.begin() + 20, middle_first.end());
	std::vector<int> twice = in_order(true);
	twice.insert(twice.end(), twice.begin(), twice.begin() + 3);
	const Case cases[] = {
	    {"an entry out of turn", skipping},
	    {"a first ref at neither end", middle_first},
	    {"more refs than the selection holds", twice},
	    {"a second thread's SetTo", in_order(true), 4},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.title);
		const int before = open_descriptors();
		start(refs_);
		BNode node;
		for (size_t k = 0; k < c.order.size(); k++) {
			const int index = c.order[k];
			if (k == c.stray) {
				std::thread other([&] {
					BNode elsewhere(&refs_[size_t(index)]);
					EXPECT_EQ(id_of(elsewhere), file_name(index));
				});
				other.join();
			}
			ASSERT_EQ(node.SetTo(&refs_[size_t(index)]), B_OK);
			EXPECT_EQ(id_of(node), file_name(index)) << k;
		}
		node.Unset();
		// What was opened ahead and not taken was closed when the run
		// stopped being foreseen.
		EXPECT_EQ(open_descriptors_once(before), before);
		OpenAhead::stop();
		EXPECT_EQ(open_descriptors(), before);
	}
}

// A child forked while the open-ahead runs has no thread of it: its nodes
// take SetTo's own way, and none waits for what will never come.
TEST_F(OpenAheadTest, AChildForkedWhileItRunsSetsItsNodesItself)
{
	start(refs_);
	BNode node;
	ASSERT_EQ(node.SetTo(&refs_[kFiles - 1]), B_OK);
	const pid_t child = fork();
	ASSERT_GE(child, 0);
	if (child == 0) {
		for (int index = kFiles - 2; index >= 0; index--) {
			if (node.SetTo(&refs_[size_t(index)]) != B_OK || id_of(node) != file_name(index))
				_exit(1);
		}
		_exit(OpenAhead::running() ? 2 : 0);
	}
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
	for (int index = kFiles - 2; index >= 0; index--) {
		ASSERT_EQ(node.SetTo(&refs_[size_t(index)]), B_OK);
		EXPECT_EQ(id_of(node), file_name(index));
	}
}

// An entry changed after it was opened ahead gives the node the file it
// named then, as SetTo just before the change would have; one changed
// before it is opened ahead is met as SetTo meets it, and a FIFO put in
// an entry's place is never opened.
TEST_F(OpenAheadTest, AnEntryChangedAfterItWasOpenedAheadGivesTheFileItNamedThen)
{
	OpenLog log(path("files"));
	ASSERT_TRUE(log.ok());
	start(refs_);
	BNode node;
	ASSERT_EQ(node.SetTo(&refs_[kFiles - 1]), B_OK);
	ASSERT_EQ(log.opened(OpenAhead::kAhead + 1).size(), OpenAhead::kAhead + 1);

	// Inside the window: opened ahead already.
	const int removed = kFiles - 2, replaced = kFiles - 3, fifo = kFiles - 4;
	ASSERT_EQ(unlink(file("", removed).c_str()), 0);
	make_file("other");
	ASSERT_TRUE(set_xattr(path("other"), "id", "other"));
	ASSERT_EQ(rename(path("other").c_str(), file("", replaced).c_str()), 0);
	ASSERT_EQ(unlink(file("", fifo).c_str()), 0);
	ASSERT_EQ(mkfifo(file("", fifo).c_str(), 0644), 0);
	// Beyond it: not opened yet.
	ASSERT_EQ(unlink(file("", 2).c_str()), 0);
	ASSERT_EQ(unlink(file("", 1).c_str()), 0);
	ASSERT_EQ(mkfifo(file("", 1).c_str(), 0644), 0);

	for (int index = kFiles - 2; index >= 0; index--) {
		SCOPED_TRACE(file_name(index));
		const status_t status = node.SetTo(&refs_[size_t(index)]);
		if (index == 2) {
			EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
			continue;
		}
		ASSERT_EQ(status, B_OK);
		if (index == 1) {
			// A FIFO: reached without being opened, as SetTo always does.
			EXPECT_EQ(node.WriteAttr("id", B_STRING_TYPE, 0, "x", 1), B_NOT_ALLOWED);
			continue;
		}
		EXPECT_EQ(id_of(node), file_name(index));
		EXPECT_EQ(node.WriteAttr("pasted", B_STRING_TYPE, 0, "yes", 3), 3);
	}
	node.Unset();
	OpenAhead::stop();
	EXPECT_EQ(read_xattrs(file("", replaced)), (Xattrs{{"id", "other"}}))
	    << "the newcomer is untouched";
	for (const int at : {fifo, 1}) {
		const int writer = open(file("", at).c_str(), O_WRONLY | O_NONBLOCK);
		EXPECT_LT(writer, 0) << "the FIFO never had a reader";
		EXPECT_EQ(errno, ENXIO);
		if (writer >= 0)
			close(writer);
	}
	const std::vector<std::string> opened = log.opened(0);
	EXPECT_EQ(std::count(opened.begin(), opened.end(), file_name(1)), 0);
}

std::string read_whole(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	return bytes.str();
}

// One journal's records with each file named by its leaf and the
// identity of its first record, so that two runs on alike folders compare.
struct Records {
	std::vector<std::string> strings;
	std::vector<std::pair<std::string, int>> files;
	std::vector<std::tuple<uint32, uint32, uint32, uint32>> changes;

	bool operator==(const Records& other) const
	{
		return strings == other.strings && files == other.files && changes == other.changes;
	}
};

std::ostream& operator<<(std::ostream& out, const Records& records)
{
	for (const auto& [leaf, same_as] : records.files)
		out << leaf << "=" << same_as << " ";
	return out << records.strings.size() << " strings, " << records.changes.size() << " changes";
}

Records records_of(const JournalContents& contents)
{
	Records records;
	records.strings = contents.strings;
	std::map<std::pair<uint64, uint64>, int> first;
	for (const JournalContents::File& file : contents.files) {
		const auto key = std::make_pair(file.device, file.inode);
		const int seen = first.emplace(key, int(first.size())).first->second;
		records.files.emplace_back(file.path.substr(file.path.rfind('/') + 1), seen);
	}
	for (const JournalContents::Change& change : contents.changes)
		records.changes.emplace_back(change.file, change.name, change.before, change.after);
	return records;
}

// The journal records the same taking what was read ahead as reading it
// itself, over fresh files, replaced values, a value past the bound of
// what is read ahead, a file selected twice within the window and one
// under two names; and the undo gives every file back what it held.
TEST_F(OpenAheadTest, TheJournalFedWhatWasReadAheadRecordsTheSameAndUndoesExactly)
{
	// Past what is read ahead of one file (kValueBytes) once the first is
	// read: within what ext4 keeps on one file.
	const std::string big(1800, 'b');
	const std::string past(400, 'p');
	// The state of file i before the paste.
	auto prepare = [&](const std::string& folder) {
		EXPECT_EQ(mkdir(path(folder).c_str(), 0755), 0);
		for (int i = 0; i < kFiles; i++) {
			make_file(folder + "/" + file_name(i));
			const std::string at = file(folder, i);
			if (i % 4 == 1) {
				EXPECT_TRUE(set_xattr(at, "comment", "old " + std::to_string(i)));
				EXPECT_TRUE(set_xattr(at, "tags", "pasted\0"s));
			} else if (i % 4 == 2) {
				EXPECT_TRUE(set_xattr(at, "comment", "shared"));
			} else if (i == 7) {
				EXPECT_TRUE(set_xattr(at, "comment", big));
				EXPECT_TRUE(set_xattr(at, "tags", past));
			}
		}
		// f131 is also f132's second name.
		EXPECT_EQ(unlink(file(folder, 32).c_str()), 0);
		EXPECT_EQ(link(file(folder, 31).c_str(), file(folder, 32).c_str()), 0);
	};
	// The selection, last asked for first: every file, f120 again three
	// files after its first turn.
	auto paste = [&](const std::string& folder, bool ahead) {
		std::vector<entry_ref> refs;
		for (int i = 0; i < kFiles; i++) {
			refs.emplace_back();
			EXPECT_EQ(get_ref_for_path(file(folder, i).c_str(), &refs.back()), B_OK);
			if (i == 16) {
				refs.emplace_back();
				EXPECT_EQ(get_ref_for_path(file(folder, 20).c_str(), &refs.back()), B_OK);
			}
		}
		std::string reason;
		ASSERT_EQ(ChangeJournal::begin(path(folder + "-undo"), "Dropwell", &reason), B_OK)
		    << reason;
		if (ahead)
			start(refs);
		BNode node;
		for (size_t k = refs.size(); k-- > 0;) {
			ASSERT_EQ(node.SetTo(&refs[k]), B_OK);
			for (const char* name : {"comment", "tags", "new"})
				EXPECT_EQ(node.WriteAttr(name, B_STRING_TYPE, 0, "pasted", 7), 7);
		}
		node.Unset();
		OpenAhead::stop();
		EXPECT_EQ(ChangeJournal::end().changes, refs.size() * 3);
	};
	auto journal = [&](const std::string& folder) {
		JournalContents contents;
		std::string damage;
		EXPECT_EQ(wellkit::parse_journal(
		              read_whole(path(folder + "-undo/" + wellkit::journal_file_name(1, 0, false))),
		              &contents, &damage),
		          B_OK)
		    << damage;
		return records_of(contents);
	};

	prepare("ahead");
	prepare("plain");
	std::vector<Xattrs> before;
	for (int i = 0; i < kFiles; i++)
		before.push_back(read_xattrs(file("ahead", i)));
	paste("ahead", true);
	paste("plain", false);
	const Records ahead = journal("ahead");
	EXPECT_EQ(ahead, journal("plain"));
	EXPECT_EQ(ahead.files.size(), size_t(kFiles) + 1);

	UndoResult result;
	std::string reason;
	ASSERT_EQ(wellkit::undo_last_operation(path("ahead-undo"), &result, &reason), B_OK) << reason;
	EXPECT_TRUE(result.left.empty()) << result.left.front().path << ": " << result.left.front().why;
	for (int i = 0; i < kFiles; i++)
		EXPECT_EQ(read_xattrs(file("ahead", i)), before[size_t(i)]) << file_name(i);
}

// A paste with the open-ahead, killed after k of its changes: the undo
// then gives every file back exactly what it held, whatever the
// open-ahead had read of files the paste had not reached.
TEST_F(OpenAheadTest, APasteKilledMidwayIsUndoneToWhatEveryFileHeld)
{
	std::vector<Xattrs> before;
	for (int i = 0; i < kFiles; i++) {
		if (i % 2 == 0) {
			EXPECT_TRUE(set_xattr(file("", i), "comment", "own " + std::to_string(i)));
		}
		before.push_back(read_xattrs(file("", i)));
	}
	const std::string journal = path("undo");
	for (const int kill_after : {1, 7, 3 * kFiles / 2, 3 * kFiles - 1}) {
		SCOPED_TRACE(kill_after);
		const pid_t child = fork();
		ASSERT_GE(child, 0);
		if (child == 0) {
			std::string reason;
			if (ChangeJournal::begin(journal, "Dropwell", &reason) != B_OK)
				_exit(1);
			start(refs_);
			BNode node;
			int changes = 0;
			for (int index = kFiles - 1; index >= 0; index--) {
				if (node.SetTo(&refs_[size_t(index)]) != B_OK)
					_exit(2);
				for (const char* name : {"comment", "tags", "id"}) {
					if (changes++ == kill_after)
						raise(SIGKILL);
					if (node.WriteAttr(name, B_STRING_TYPE, 0, "pasted", 7) != 7)
						_exit(3);
				}
			}
			_exit(4);
		}
		int status = 0;
		ASSERT_EQ(waitpid(child, &status, 0), child);
		ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
		UndoResult result;
		std::string reason;
		ASSERT_EQ(wellkit::undo_last_operation(journal, &result, &reason), B_OK) << reason;
		EXPECT_EQ(result.restored, size_t(kill_after));
		EXPECT_TRUE(result.left.empty()) << result.left.front().path;
		for (int i = 0; i < kFiles; i++)
			ASSERT_EQ(read_xattrs(file("", i)), before[size_t(i)]) << file_name(i);
	}
}

} // namespace
