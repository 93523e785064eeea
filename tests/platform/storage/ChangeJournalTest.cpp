// The undo journal: its record format and damage, its private folder, its
// bounds, and the undo of operations made through BNode in this process.
#include <ChangeJournal.h>
#include <Node.h>

#include "AttributeStore.h"
#include "JournalFiles.h"
#include "JournalledChange.h"
#include "StorageFixture.h"
#include "Xattr.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <tuple>

using namespace std::string_literals;

namespace {

using wellkit::ChangeJournal;
using wellkit::JournalContents;
using wellkit::JournalOperation;
using wellkit::UndoResult;
using wellkit::test::get_xattr;
using wellkit::test::read_xattrs;
using wellkit::test::set_xattr;
using wellkit::test::Xattrs;
namespace journal = wellkit::journal;

std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream bytes;
	bytes << in.rdbuf();
	return bytes.str();
}

void put_file(const std::string& path, const std::string& bytes)
{
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out << bytes;
}

class ChangeJournalTest : public StorageTest {
protected:
	std::string folder() const { return path("state/wellkit/undo"); }

	// One operation: begins, runs `changes`, ends; fails the test when the
	// journal cannot begin.
	template <typename Changes>
	ChangeJournal::Outcome operation(const char* addon, Changes&& changes)
	{
		std::string reason;
		EXPECT_EQ(ChangeJournal::begin(folder(), addon, &reason), B_OK) << reason;
		changes();
		return ChangeJournal::end();
	}

	// One operation of Dropwell's in a child process, as a run that ends
	// or one that is killed: the child (with WELLKIT_FAULTS set to `faults`
	// when given) begins the journal, makes change(0) to change(count - 1)
	// and ends the journal, which must count `count` changes; when
	// `kill_after` is given it dies by SIGKILL instead once it has made
	// that many. A change returns false when it failed. Whether the child
	// ended as planned.
	template <typename Change>
	::testing::AssertionResult operation_in_child(int count, std::optional<int> kill_after,
	                                              Change&& change, const char* faults = nullptr)
	{
		const pid_t child = fork();
		if (child < 0)
			return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
		if (child == 0) {
			if (faults != nullptr)
				setenv("WELLKIT_FAULTS", faults, 1);
			std::string reason;
			if (ChangeJournal::begin(folder(), "Dropwell", &reason) != B_OK)
				_exit(1);
			for (int i = 0;; i++) {
				if (kill_after == i)
					raise(SIGKILL);
				if (i == count)
					break;
				if (!change(i))
					_exit(2);
			}
			_exit(ChangeJournal::end().changes == size_t(count) ? 0 : 3);
		}
		int status = 0;
		if (waitpid(child, &status, 0) != child)
			return ::testing::AssertionFailure() << "waitpid: " << std::strerror(errno);
		const bool planned = kill_after ? WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL
		                                : WIFEXITED(status) && WEXITSTATUS(status) == 0;
		if (!planned)
			return ::testing::AssertionFailure() << "the child did not end as planned: " << status;
		return ::testing::AssertionSuccess();
	}

	static void write(const std::string& file, const char* name, const std::string& value)
	{
		BNode node(file.c_str());
		ASSERT_EQ(node.WriteAttr(name, B_STRING_TYPE, 0, value.data(), value.size()),
		          ssize_t(value.size()))
		    << file << " " << name;
	}

	static void remove(const std::string& file, const char* name)
	{
		BNode node(file.c_str());
		ASSERT_EQ(node.RemoveAttr(name), B_OK) << file << " " << name;
	}

	status_t undo(UndoResult* result, std::string* reason = nullptr)
	{
		std::string ignored;
		return wellkit::undo_last_operation(folder(), result, reason ? reason : &ignored);
	}

	std::vector<JournalOperation> listed()
	{
		std::vector<JournalOperation> operations;
		std::string reason;
		EXPECT_EQ(wellkit::list_journal(folder(), &operations, &reason), B_OK) << reason;
		return operations;
	}

	std::string journal_file(uint64 operation) const
	{
		return folder() + "/" + wellkit::journal_file_name(operation, 0, false);
	}

	// One operation of Dropwell's in slices, as --jobs runs it: this process
	// begins and shares the journal, and each of `parts` forked children
	// joins it as part 1, 2, ... and runs slice(part), whose result is its
	// exit status (0: as planned). Fails the test for a child that did not
	// exit with 0. The caller ends this process's part.
	template <typename Slice> void in_slices(uint32 parts, Slice&& slice)
	{
		std::string reason;
		ASSERT_EQ(ChangeJournal::begin(folder(), "Dropwell", &reason), B_OK) << reason;
		ASSERT_EQ(ChangeJournal::share(&reason), B_OK) << reason;
		std::vector<pid_t> children;
		for (uint32 part = 1; part <= parts; part++) {
			const pid_t child = fork();
			ASSERT_GE(child, 0);
			if (child == 0) {
				ChangeJournal::join(part);
				_exit(slice(part));
			}
			children.push_back(child);
		}
		for (const pid_t child : children) {
			int status = 0;
			ASSERT_EQ(waitpid(child, &status, 0), child);
			EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
		}
	}
};

// A journal of one header, a file, two strings and a change, and the end.
std::string small_journal(bool end)
{
	std::string bytes(journal::kMagic, sizeof journal::kMagic);
	journal::RecordBuilder record;
	record.start(journal::kHeader);
	record.add32(journal::kVersion);
	record.add64(7);
	record.add32(0);
	record.add64(1700000000);
	record.add32(5);
	record.add32(1000);
	record.add32(42);
	record.add_bytes("Dropwell");
	bytes += record.finish();
	record.start(journal::kString);
	record.add_bytes("xdg.tags");
	bytes += record.finish();
	record.start(journal::kString);
	record.add_bytes("new\0"s);
	bytes += record.finish();
	record.start(journal::kFile);
	record.add64(3);
	record.add64(99);
	record.add_bytes("/home/ann/a.txt");
	bytes += record.finish();
	record.start(journal::kChange);
	record.add32(0);
	record.add32(journal::kNoValue);
	record.add32(1);
	bytes += record.finish();
	if (end) {
		record.start(journal::kEnd);
		record.add64(1700000001);
		record.add32(0);
		bytes += record.finish();
	}
	return bytes;
}

TEST(JournalFormat, RecordsReadBackAsWritten)
{
	JournalContents contents;
	std::string damage;
	ASSERT_EQ(wellkit::parse_journal(small_journal(true), &contents, &damage), B_OK) << damage;
	EXPECT_EQ(contents.operation, 7u);
	EXPECT_EQ(contents.started_seconds, 1700000000);
	EXPECT_EQ(contents.user, 1000u);
	EXPECT_EQ(contents.process, 42u);
	EXPECT_EQ(contents.addon, "Dropwell");
	EXPECT_EQ(contents.strings, (std::vector<std::string>{"xdg.tags", "new\0"s}));
	ASSERT_EQ(contents.files.size(), 1u);
	EXPECT_EQ(contents.files[0].device, 3u);
	EXPECT_EQ(contents.files[0].inode, 99u);
	EXPECT_EQ(contents.files[0].path, "/home/ann/a.txt");
	ASSERT_EQ(contents.changes.size(), 1u);
	EXPECT_EQ(contents.changes[0].before, journal::kNoValue);
	EXPECT_EQ(contents.changes[0].after, 1u);
	EXPECT_TRUE(contents.ended);
}

// What a writer leaves when it is killed: its unused reserve, zero, and a
// record begun whose size was not yet written.
TEST(JournalFormat, AWriterCutShortLeavesAJournalThatReads)
{
	const std::string records = small_journal(false);
	const struct {
		const char* what;
		std::string bytes;
	} cases[] = {
	    {"no reserve", records},
	    {"a reserve", records + std::string(4096, '\0')},
	    {"a reserve shorter than a record head", records + std::string(5, '\0')},
	    {"a record begun",
	     records + std::string(4, '\0') + "\x01\x02\x03\x04\x43xyz" + std::string(100, '\0')},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		JournalContents contents;
		std::string damage;
		ASSERT_EQ(wellkit::parse_journal(test.bytes, &contents, &damage), B_OK) << damage;
		EXPECT_TRUE(contents.recorded);
		EXPECT_EQ(contents.changes.size(), 1u);
		EXPECT_FALSE(contents.ended);
	}

	// Killed before the mark went in: nothing was recorded, so nothing was
	// changed.
	const std::string unmarked[] = {"", std::string(4096, '\0'),
	                                std::string(8, '\0') + records.substr(8)};
	for (const std::string& bytes : unmarked) {
		JournalContents contents;
		std::string damage;
		ASSERT_EQ(wellkit::parse_journal(bytes, &contents, &damage), B_OK) << damage;
		EXPECT_FALSE(contents.recorded);
		EXPECT_TRUE(contents.changes.empty());
	}
}

TEST(JournalFormat, DamageIsNamedWithItsPlace)
{
	const std::string good = small_journal(true);
	const size_t first_record = sizeof journal::kMagic;
	auto flipped = [&](size_t at) {
		std::string bytes = good;
		bytes[at] = char(bytes[at] ^ 0x20);
		return bytes;
	};
	journal::RecordBuilder record;
	record.start(journal::kChange);
	record.add32(0);
	record.add32(9);
	record.add32(1);
	const std::string bad_id = small_journal(false) + std::string(record.finish());
	record.start(static_cast<journal::Kind>('Z'));
	const std::string unknown = small_journal(false) + std::string(record.finish());
	record.start(journal::kString);
	record.add_bytes("late");
	const std::string after_end = good + std::string(record.finish());
	std::string no_file = good.substr(0, first_record);
	{
		const std::string header =
		    good.substr(first_record, good.find("Dropwell") + 8 - first_record);
		no_file += header;
		record.start(journal::kChange);
		record.add32(0);
		record.add32(0);
		record.add32(0);
		no_file += record.finish();
	}
	std::string version = good;
	version[first_record + 9] = 2;

	const struct {
		const char* what;
		std::string bytes;
		const char* damage;
	} cases[] = {
	    {"another file", "#!/bin/sh\necho hi\n", "not an undo journal (no journal mark) at byte 0"},
	    {"only the mark", good.substr(0, first_record), "no header record at byte 8"},
	    {"a flipped byte in the header", flipped(first_record + 20),
	     "a record whose checksum does not match at byte 8"},
	    {"a flipped byte in the last record", flipped(good.size() - 3),
	     "a record whose checksum does not match at byte"},
	    {"cut inside a record", good.substr(0, good.size() - 5),
	     "a record of an impossible size at byte"},
	    {"a size past the end", good.substr(0, first_record) + "\xff\xff\x00\x00" + good.substr(12),
	     "a record of an impossible size at byte 8"},
	    {"a record of an unknown kind", unknown, "a record of an unknown kind at byte"},
	    {"a change naming no string", bad_id, "a change that names no recorded string at byte"},
	    {"a change before any file", no_file, "a change before any file record at byte"},
	    {"a record after the end", after_end, "a record after the end record at byte"},
	    {"another version", version, "a record whose checksum does not match at byte 8"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		JournalContents contents;
		std::string damage;
		EXPECT_EQ(wellkit::parse_journal(test.bytes, &contents, &damage), B_BAD_VALUE);
		EXPECT_EQ(damage.compare(0, std::strlen(test.damage), test.damage), 0) << damage;
	}
}

TEST(JournalFormat, FileNamesOfOperationsAndParts)
{
	const struct {
		const char* name;
		bool valid;
		uint64 operation;
		uint32 part;
		bool undone;
	} cases[] = {
	    {"op-1-0.journal", true, 1, 0, false},
	    {"op-18446744073709551615-4294967295.undone", false, 0, 0, false},
	    {"op-1234567890123456789-7.undone", true, 1234567890123456789u, 7, true},
	    {"op-1-0.journal.tmp", false, 0, 0, false},
	    {"op--0.journal", false, 0, 0, false},
	    {"op-1.journal", false, 0, 0, false},
	    {"op-1-4294967296.journal", false, 0, 0, false},
	    {".op-1-0.journal", false, 0, 0, false},
	    {"integrated", false, 0, 0, false},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.name);
		uint64 operation = 0;
		uint32 part = 0;
		bool undone = false;
		ASSERT_EQ(wellkit::parse_journal_file_name(test.name, &operation, &part, &undone),
		          test.valid);
		if (!test.valid)
			continue;
		EXPECT_EQ(operation, test.operation);
		EXPECT_EQ(part, test.part);
		EXPECT_EQ(undone, test.undone);
		EXPECT_EQ(wellkit::journal_file_name(operation, part, undone), test.name);
	}
}

TEST_F(ChangeJournalTest, UndoRestoresReplacedValuesAndRemovesNewOnes)
{
	make_file("a");
	make_file("b");
	const std::string a = path("a"), b = path("b");
	ASSERT_TRUE(set_xattr(a, "xdg.comment", "mine\0"s));
	ASSERT_TRUE(set_xattr(a, "keep", "kept"));
	ASSERT_TRUE(set_xattr(b, "gone", "cut me"));
	const Xattrs a_before = read_xattrs(a), b_before = read_xattrs(b);

	const ChangeJournal::Outcome outcome = operation("Dropwell", [&] {
		write(a, "xdg.comment", "pasted\0"s);
		write(a, "xdg.tags", "t\0"s);
		write(b, "xdg.tags", "t\0"s);
		write(b, "xdg.tags", "twice\0"s);
		remove(b, "gone");
	});
	EXPECT_EQ(outcome.changes, 5u);
	EXPECT_EQ(outcome.refused, 0u);
	EXPECT_EQ(outcome.failure, B_OK);
	ASSERT_NE(read_xattrs(a), a_before);

	const std::vector<JournalOperation> operations = listed();
	ASSERT_EQ(operations.size(), 1u);
	EXPECT_EQ(operations[0].addon, "Dropwell");
	EXPECT_EQ(operations[0].files, 2u);
	EXPECT_EQ(operations[0].pairs, 4u);
	EXPECT_EQ(operations[0].first_files, (std::vector<std::string>{a, b}));
	EXPECT_TRUE(operations[0].ended);
	EXPECT_FALSE(operations[0].undone);

	UndoResult result;
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_EQ(result.restored, 4u);
	EXPECT_EQ(result.files, 2u);
	EXPECT_TRUE(result.left.empty());
	EXPECT_EQ(read_xattrs(a), a_before);
	EXPECT_EQ(read_xattrs(b), b_before);
	EXPECT_TRUE(listed()[0].undone);
	EXPECT_EQ(undo(&result), B_ENTRY_NOT_FOUND) << "nothing is undone twice";
}

// The journal records a value a file held by the id of an equal one it has
// recorded already (the value the change writes, the value the file before
// held): whichever way, the undo gives every file exactly what it held.
TEST_F(ChangeJournalTest, ValuesKeptByTheIdsOfEqualOnesComeBackExactly)
{
	const struct {
		const char* file;
		std::map<std::string, std::string> held;
	} files[] = {
	    {"again", {{"v", "pasted"}, {"w", "w before"}}},
	    {"shared1", {{"v", "shared"}, {"w", "shared"}}},
	    {"shared2", {{"v", "shared"}}},
	    {"other", {{"v", "other"}, {"w", "pasted"}}},
	    {"shared3", {{"v", "shared"}, {"w", "shared"}}},
	    {"fresh", {}},
	    {"again2", {{"v", "pasted"}}},
	};
	std::map<std::string, Xattrs> before;
	for (const auto& file : files) {
		make_file(file.file);
		for (const auto& [name, value] : file.held)
			ASSERT_TRUE(set_xattr(path(file.file), name, value));
		before[file.file] = read_xattrs(path(file.file));
	}
	const ChangeJournal::Outcome outcome = operation("Dropwell", [&] {
		for (const auto& file : files) {
			write(path(file.file), "v", "pasted");
			write(path(file.file), "w", "pasted");
			// The same name again, removed and written back: the journal
			// knows what it left there.
			write(path(file.file), "v", "twice");
			remove(path(file.file), "w");
			write(path(file.file), "w", "last");
		}
	});
	ASSERT_EQ(outcome.changes, 5 * std::size(files));

	JournalContents contents;
	std::string damage;
	ASSERT_EQ(wellkit::parse_journal(read_file(journal_file(1)), &contents, &damage), B_OK)
	    << damage;
	// The names and the values written once; of the values the files
	// held, only one that differs from what the file before held for that
	// name: "w before", then "shared" for v and for w, "other" for v, and
	// "shared" for v again after it.
	EXPECT_EQ(contents.strings,
	          (std::vector<std::string>{"v", "pasted", "w", "w before", "twice", "last", "shared",
	                                    "shared", "other", "shared"}));

	UndoResult result;
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_TRUE(result.left.empty());
	for (const auto& file : files)
		EXPECT_EQ(read_xattrs(path(file.file)), before[file.file]) << file.file;
}

// The journal tries each change against the one at the same place on the
// file before (a paste makes the same ones file after file): a change that
// differs there in its name, its value, being a removal, the value the file
// held, or that comes where the file before had none, is recorded as made,
// and so is the same change again after files that differed.
TEST_F(ChangeJournalTest, EachChangeIsRecordedAsMadeWhateverTheFileBeforeMade)
{
	// A change: the name, and the value written (none: removed).
	struct Change {
		const char* name;
		std::optional<std::string> value;
	};
	const std::vector<Change> paste = {{"a", "one"s}, {"b", "two\0"s}, {"c", "three"s}};
	const struct {
		const char* file;
		std::map<std::string, std::string> held;
		std::vector<Change> changes;
	} files[] = {
	    {"first", {}, paste},
	    {"same", {}, paste},
	    {"held", {{"a", "one"}, {"b", "old b"}}, paste},
	    {"held-again", {{"a", "one"}, {"b", "old b"}}, paste},
	    {"held-other", {{"b", "other b"}}, paste},
	    {"value", {}, {{"a", "one"s}, {"b", "two, longer"s}, {"c", "three"s}}},
	    {"name", {}, {{"a", "one"s}, {"bb", "two\0"s}, {"c", "three"s}}},
	    {"removal", {{"b", "gone"}}, {{"a", "one"s}, {"b", std::nullopt}, {"c", "three"s}}},
	    {"removal-again", {{"b", "gone"}}, {{"a", "one"s}, {"b", std::nullopt}, {"c", "three"s}}},
	    {"shorter", {}, {{"a", "one"s}}},
	    {"longer",
	     {{"d", "d before"}},
	     {{"a", "one"s}, {"b", "two\0"s}, {"c", "three"s}, {"d", "four"s}, {"a", "one again"s}}},
	    {"last", {}, paste},
	};
	for (const auto& file : files) {
		make_file(file.file);
		for (const auto& [name, value] : file.held)
			ASSERT_TRUE(set_xattr(path(file.file), name, value));
	}
	// What each change record must say: the file, the name, the value
	// before and the value after (none: there was none, or it is removed).
	using Recorded = std::tuple<std::string, std::string, std::optional<std::string>,
	                            std::optional<std::string>>;
	std::vector<Recorded> expected;
	const ChangeJournal::Outcome outcome = operation("Dropwell", [&] {
		for (const auto& file : files) {
			BNode node(path(file.file).c_str());
			std::map<std::string, std::string> held = file.held;
			for (const Change& change : file.changes) {
				std::optional<std::string> before;
				if (held.count(change.name) != 0)
					before = held[change.name];
				expected.emplace_back(path(file.file), change.name, before, change.value);
				if (change.value) {
					EXPECT_EQ(node.WriteAttr(change.name, B_STRING_TYPE, 0, change.value->data(),
					                         change.value->size()),
					          ssize_t(change.value->size()));
					held[change.name] = *change.value;
				} else {
					EXPECT_EQ(node.RemoveAttr(change.name), B_OK);
					held.erase(change.name);
				}
			}
		}
	});
	ASSERT_EQ(outcome.changes, expected.size());

	JournalContents contents;
	std::string damage;
	ASSERT_EQ(wellkit::parse_journal(read_file(journal_file(1)), &contents, &damage), B_OK)
	    << damage;
	auto string_of = [&](uint32 id) -> std::optional<std::string> {
		if (id == journal::kNoValue)
			return std::nullopt;
		return contents.strings.at(id);
	};
	std::vector<Recorded> recorded;
	for (const JournalContents::Change& change : contents.changes)
		recorded.emplace_back(contents.files.at(change.file).path, contents.strings.at(change.name),
		                      string_of(change.before), string_of(change.after));
	EXPECT_EQ(recorded, expected);
}

// A caller that knows the node's device and inode passes them: the journal
// then tells a file put in the place of the last one, opened again under
// the same path (and likely the same descriptor number), from that one, and
// keeps what the new one held.
TEST_F(ChangeJournalTest, AFileInThePlaceOfTheLastIsToldApartByItsIdentity)
{
	make_file("a");
	make_file("replacement");
	const std::string a = path("a");
	ASSERT_TRUE(set_xattr(path("replacement"), "v", "theirs"));
	const auto change = [&](const char* value) {
		const int fd = open(a.c_str(), O_RDONLY | O_CLOEXEC);
		ASSERT_GE(fd, 0);
		struct stat st;
		ASSERT_EQ(fstat(fd, &st), 0);
		wellkit::NodeIdentity identity{uint64(st.st_dev), uint64(st.st_ino), true};
		wellkit::AttributeStore store(fd, false);
		EXPECT_EQ(wellkit::journalled_write(store, a, "v", value, std::strlen(value), &identity),
		          B_OK);
		close(fd);
	};
	operation("Dropwell", [&] {
		change("first");
		ASSERT_EQ(rename(path("replacement").c_str(), a.c_str()), 0);
		change("second");
	});
	EXPECT_EQ(listed()[0].files, 2u);
	UndoResult result;
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_EQ(read_xattrs(a), (Xattrs{{"v", "theirs"}}));
	ASSERT_EQ(result.left.size(), 1u) << "the first file is gone";
	EXPECT_EQ(result.left[0].why, "another file has taken its place since");
}

// The same through one BNode set to the path again after another file took
// its place: the node's descriptor is new (though likely of the same
// number), so the journal looks again and keeps what the new file held.
TEST_F(ChangeJournalTest, ANodeSetAgainAfterItsFileWasReplacedJournalsTheNewFile)
{
	make_file("a");
	make_file("replacement");
	const std::string a = path("a");
	ASSERT_TRUE(set_xattr(path("replacement"), "v", "theirs"));
	operation("Dropwell", [&] {
		BNode node(a.c_str());
		ASSERT_EQ(node.WriteAttr("v", B_STRING_TYPE, 0, "first", 5), 5);
		node.Unset();
		ASSERT_EQ(rename(path("replacement").c_str(), a.c_str()), 0);
		ASSERT_EQ(node.SetTo(a.c_str()), B_OK);
		ASSERT_EQ(node.WriteAttr("v", B_STRING_TYPE, 0, "second", 6), 6);
	});
	EXPECT_EQ(listed()[0].files, 2u);
	UndoResult result;
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_EQ(read_xattrs(a), (Xattrs{{"v", "theirs"}}));
}

// A journal of several MiB, past the first reserves and the mapped window,
// ended or killed midway: the undo takes back every change it made.
TEST_F(ChangeJournalTest, AJournalLargerThanItsWindowUndoesEveryChange)
{
	const int kFiles = 700;
	std::vector<std::string> files;
	for (int i = 0; i < kFiles; i++) {
		files.push_back(path("f" + std::to_string(i)));
		make_file("f" + std::to_string(i));
	}
	const auto held = [](int i) {
		return std::string(3000, char('a' + i % 26)) + std::to_string(i);
	};
	for (const int killed_after : {0, 650}) {
		SCOPED_TRACE(killed_after == 0 ? "ended" : "killed midway");
		for (int i = 0; i < kFiles; i++)
			ASSERT_TRUE(set_xattr(files[size_t(i)], "v", held(i)));
		EXPECT_TRUE(operation_in_child(
		    kFiles, killed_after > 0 ? std::optional<int>(killed_after) : std::nullopt, [&](int i) {
			    BNode node(files[size_t(i)].c_str());
			    return node.WriteAttr("v", B_STRING_TYPE, 0, "new", 3) == 3;
		    }));
		EXPECT_EQ(get_xattr(files[0], "v"), "new");
		const std::vector<JournalOperation> operations = listed();
		ASSERT_FALSE(operations.empty());
		EXPECT_GE(operations.back().bytes, uint64(2) << 20);
		UndoResult result;
		ASSERT_EQ(undo(&result), B_OK);
		EXPECT_TRUE(result.left.empty());
		EXPECT_EQ(result.restored, size_t(killed_after > 0 ? killed_after : kFiles));
		for (int i = 0; i < kFiles; i++)
			ASSERT_EQ(get_xattr(files[size_t(i)], "v"), held(i)) << i;
	}
}

TEST_F(ChangeJournalTest, OperationsAreTakenBackNewestFirst)
{
	make_file("a");
	const std::string a = path("a");
	ASSERT_TRUE(set_xattr(a, "v", "0"));
	operation("Dropwell", [&] { write(a, "v", "1"); });
	operation("Snipwell", [&] { remove(a, "v"); });
	operation("Dropwell", [&] { write(a, "v", "3"); });

	const std::optional<std::string> after_each_undo[] = {std::nullopt, "1"s, "0"s};
	for (const std::optional<std::string>& expected : after_each_undo) {
		UndoResult result;
		ASSERT_EQ(undo(&result), B_OK);
		EXPECT_EQ(get_xattr(a, "v"), expected);
		EXPECT_TRUE(result.left.empty());
	}
	UndoResult result;
	EXPECT_EQ(undo(&result), B_ENTRY_NOT_FOUND);
}

TEST_F(ChangeJournalTest, WhatChangedSinceIsKeptAndNamed)
{
	for (const char* name : {"changed", "removed", "same", "replaced", "gone"})
		make_file(name);
	const std::string changed = path("changed"), same = path("same"), removed = path("removed");
	const std::string replaced = path("replaced"), gone = path("gone");
	for (const std::string& file : {changed, same, removed, replaced, gone})
		ASSERT_TRUE(set_xattr(file, "b", "old"));
	operation("Dropwell", [&] {
		for (const std::string& file : {changed, same, removed, replaced, gone}) {
			write(file, "a", "pasted");
			write(file, "b", "pasted");
		}
	});
	ASSERT_TRUE(set_xattr(changed, "a", "someone else's"));
	ASSERT_TRUE(wellkit::test::remove_xattr(removed, "b"));
	// The new file is made before the old one goes, so that it cannot get
	// the old one's inode number.
	make_file("replacement");
	ASSERT_TRUE(set_xattr(path("replacement"), "a", "pasted"));
	ASSERT_EQ(rename(path("replacement").c_str(), replaced.c_str()), 0);
	ASSERT_EQ(std::remove(gone.c_str()), 0);

	UndoResult result;
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_EQ(result.restored, 4u);
	EXPECT_EQ(result.files, 3u);
	std::vector<std::string> left;
	for (const UndoResult::Left& one : result.left)
		left.push_back(one.path.substr(path("").size()) + " " + one.name + ": " + one.why);
	EXPECT_EQ(left, (std::vector<std::string>{
	                    "changed a: it was changed since; kept as it is",
	                    "removed b: it was changed since; kept as it is",
	                    "replaced a: another file has taken its place since",
	                    "replaced b: another file has taken its place since",
	                    "gone a: the file is gone",
	                    "gone b: the file is gone",
	                }));
	EXPECT_EQ(read_xattrs(changed), (Xattrs{{"a", "someone else's"}, {"b", "old"}}));
	EXPECT_EQ(read_xattrs(removed), Xattrs{});
	EXPECT_EQ(read_xattrs(same), (Xattrs{{"b", "old"}}));
	EXPECT_EQ(read_xattrs(replaced), (Xattrs{{"a", "pasted"}}));
}

TEST_F(ChangeJournalTest, AnOperationThatChangesNothingLeavesNoTrace)
{
	make_file("a");
	ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
	const ChangeJournal::Outcome outcome = operation("Dupwell", [&] {
		// A FIFO takes no user attributes: the write fails, and its record
		// is taken back with it.
		BNode fifo(path("fifo").c_str());
		EXPECT_LT(fifo.WriteAttr("a", B_STRING_TYPE, 0, "x", 1), 0);
	});
	EXPECT_EQ(outcome.changes, 0u);
	EXPECT_EQ(outcome.refused, 0u);
	EXPECT_TRUE(listed().empty());
	UndoResult result;
	EXPECT_EQ(undo(&result), B_ENTRY_NOT_FOUND);
}

// Also where each operation runs in slices: its joined processes leave the
// bounds to the one that began it.
TEST_F(ChangeJournalTest, TheJournalKeepsTheLastTwentyOperations)
{
	const auto sliced_run = [&](const std::string& value) {
		in_slices(2, [&](uint32 part) {
			BNode node(path(part == 1 ? "a" : "b").c_str());
			const bool written = node.WriteAttr("v", B_STRING_TYPE, 0, value.data(),
			                                    value.size()) == ssize_t(value.size());
			return written && ChangeJournal::end().changes == 1 ? 0 : 1;
		});
		(void)ChangeJournal::end();
	};
	for (const bool sliced : {false, true}) {
		SCOPED_TRACE(sliced ? "in slices" : "in one process");
		std::error_code ignored;
		std::filesystem::remove_all(folder(), ignored);
		make_file("a");
		make_file("b");
		const size_t runs = ChangeJournal::kMaxOperations + 3;
		for (size_t run = 1; run <= runs; run++) {
			if (sliced)
				ASSERT_NO_FATAL_FAILURE(sliced_run(std::to_string(run)));
			else
				operation("Dropwell", [&] { write(path("a"), "v", std::to_string(run)); });
		}
		const std::vector<JournalOperation> operations = listed();
		ASSERT_EQ(operations.size(), ChangeJournal::kMaxOperations);
		EXPECT_EQ(operations.front().operation, 4u);
		EXPECT_EQ(operations.back().operation, runs);
		for (size_t undone = 0; undone < ChangeJournal::kMaxOperations; undone++) {
			UndoResult result;
			ASSERT_EQ(undo(&result), B_OK);
		}
		EXPECT_EQ(get_xattr(path("a"), "v"), "3") << "the value before the oldest operation kept";
	}
}

TEST_F(ChangeJournalTest, TheOldestAreDroppedBeyondTheByteBoundButNeverTheNewestOrARunningOne)
{
	std::string reason;
	int fd = -1;
	ASSERT_EQ(wellkit::open_journal_folder(folder(), true, &fd, &reason), B_OK) << reason;
	for (uint64 operation = 1; operation <= 5; operation++)
		put_file(journal_file(operation), std::string(1000 * operation, 'x'));
	put_file(folder() + "/" + wellkit::journal_file_name(3, 1, true), std::string(500, 'x'));
	put_file(folder() + "/unrelated", std::string(100000, 'x'));

	// 1,000 + 2,000 + 3,500 + 4,000 + 5,000 bytes: dropping 1, 2 and 3
	// leaves 9,000.
	wellkit::prune_journal(fd, 20, 9000, 5);
	std::vector<wellkit::JournalEntry> entries;
	ASSERT_EQ(wellkit::list_journal_files(fd, &entries), B_OK);
	std::vector<std::string> names;
	for (const wellkit::JournalEntry& entry : entries)
		names.push_back(entry.name);
	EXPECT_EQ(names, (std::vector<std::string>{"op-4-0.journal", "op-5-0.journal"}));

	// One still running is left, however old.
	const int running = open(journal_file(4).c_str(), O_RDONLY | O_CLOEXEC);
	ASSERT_GE(running, 0);
	ASSERT_EQ(flock(running, LOCK_EX), 0);
	wellkit::prune_journal(fd, 20, 10, 5);
	ASSERT_EQ(wellkit::list_journal_files(fd, &entries), B_OK);
	ASSERT_EQ(entries.size(), 2u);
	EXPECT_EQ(entries[0].name, "op-4-0.journal") << "a running operation is not dropped";
	close(running);

	wellkit::prune_journal(fd, 20, 10, 5);
	ASSERT_EQ(wellkit::list_journal_files(fd, &entries), B_OK);
	ASSERT_EQ(entries.size(), 1u);
	EXPECT_EQ(entries[0].name, "op-5-0.journal") << "the newest is kept whatever its size";
	EXPECT_EQ(access((folder() + "/unrelated").c_str(), F_OK), 0) << "only journal files go";
	close(fd);
}

TEST_F(ChangeJournalTest, AFolderThatIsNotPrivatelyOursIsRefusedAndNothingChanges)
{
	make_file("a");
	ASSERT_TRUE(set_xattr(path("a"), "v", "before"));
	// One operation first, so that an undo would have something to do.
	operation("Dropwell", [&] { write(path("a"), "v", "pasted"); });
	const std::string moved = path("state/wellkit/moved");
	ASSERT_EQ(rename(folder().c_str(), moved.c_str()), 0);

	const struct {
		const char* what;
		std::function<bool()> make;
		const char* reason;
	} cases[] = {
	    {"a link to a folder", [&] { return symlink(moved.c_str(), folder().c_str()) == 0; },
	     "is a symbolic link"},
	    {"a folder others can write",
	     [&] {
		     return rename(moved.c_str(), folder().c_str()) == 0 &&
		            chmod(folder().c_str(), 0777) == 0;
	     },
	     "can be written by other users"},
	    {"another user's folder",
	     [&] {
		     return geteuid() == 0 && rename(moved.c_str(), folder().c_str()) == 0 &&
		            chown(folder().c_str(), 65534, 65534) == 0;
	     },
	     "belongs to another user (user 65534)"},
	    {"a file",
	     [&] {
		     put_file(folder(), "x");
		     return true;
	     },
	     "cannot open the undo journal's folder"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		if (!test.make()) {
			std::printf("skipped \"%s\": needs root\n", test.what);
			continue;
		}
		std::string reason;
		EXPECT_NE(ChangeJournal::begin(folder(), "Dropwell", &reason), B_OK);
		EXPECT_NE(reason.find(test.reason), std::string::npos) << reason;
		UndoResult result;
		reason.clear();
		EXPECT_NE(undo(&result, &reason), B_OK);
		EXPECT_NE(reason.find(test.reason), std::string::npos) << reason;
		EXPECT_EQ(get_xattr(path("a"), "v"), "pasted");
		// Back to the folder as it was, for the next case.
		struct stat st;
		if (lstat(folder().c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
			ASSERT_EQ(chown(folder().c_str(), geteuid(), getegid()), 0);
			ASSERT_EQ(chmod(folder().c_str(), 0700), 0);
			ASSERT_EQ(rename(folder().c_str(), moved.c_str()), 0);
		} else {
			ASSERT_EQ(unlink(folder().c_str()), 0);
		}
	}
	ASSERT_EQ(rename(moved.c_str(), folder().c_str()), 0);
	UndoResult result;
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_EQ(get_xattr(path("a"), "v"), "before");
}

TEST_F(ChangeJournalTest, AFolderOpenToReadingIsMadePrivate)
{
	ASSERT_EQ(mkdir(path("state").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(path("state/wellkit").c_str(), 0700), 0);
	ASSERT_EQ(mkdir(folder().c_str(), 0755), 0);
	ASSERT_EQ(chmod(folder().c_str(), 0755), 0);
	make_file("a");
	operation("Dropwell", [&] { write(path("a"), "v", "x"); });
	struct stat st;
	ASSERT_EQ(stat(folder().c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0700u);
	ASSERT_EQ(stat(journal_file(1).c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(ChangeJournalTest, AJournalFileThatCannotBeTrustedChangesNothing)
{
	make_file("a");
	ASSERT_TRUE(set_xattr(path("a"), "v", "before"));
	operation("Dropwell", [&] { write(path("a"), "v", "first"); });
	operation("Dropwell", [&] { write(path("a"), "v", "second"); });
	const std::string newest = journal_file(2);
	const std::string good = read_file(newest);

	const struct {
		const char* what;
		std::function<void()> make;
		const char* reason;
	} cases[] = {
	    {"a flipped byte",
	     [&] {
		     std::string bytes = good;
		     bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
		     put_file(newest, bytes);
	     },
	     "op-2-0.journal is damaged (a record whose checksum does not match at byte"},
	    {"cut short", [&] { put_file(newest, good.substr(0, good.size() - 3)); },
	     "op-2-0.journal is damaged (a record of an impossible size at byte"},
	    {"a link",
	     [&] {
		     put_file(path("elsewhere"), good);
		     ASSERT_EQ(unlink(newest.c_str()), 0);
		     ASSERT_EQ(symlink(path("elsewhere").c_str(), newest.c_str()), 0);
	     },
	     "op-2-0.journal is a symbolic link"},
	    {"another user's",
	     [&] {
		     put_file(newest, good);
		     if (geteuid() == 0) {
			     ASSERT_EQ(chown(newest.c_str(), 65534, 65534), 0);
		     }
	     },
	     "op-2-0.journal belongs to another user (user 65534)"},
	};
	for (const auto& test : cases) {
		SCOPED_TRACE(test.what);
		if (std::string(test.what) == "another user's" && geteuid() != 0) {
			std::printf("skipped \"%s\": needs root\n", test.what);
			continue;
		}
		test.make();
		UndoResult result;
		std::string reason;
		EXPECT_NE(undo(&result, &reason), B_OK);
		EXPECT_NE(reason.find(test.reason), std::string::npos) << reason;
		EXPECT_EQ(get_xattr(path("a"), "v"), "second") << "nothing changed";
		(void)unlink(newest.c_str());
		put_file(newest, good);
	}
	UndoResult result;
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_EQ(get_xattr(path("a"), "v"), "first");
}

TEST_F(ChangeJournalTest, ARunningOperationIsNotUndone)
{
	make_file("a");
	std::string reason;
	ASSERT_EQ(ChangeJournal::begin(folder(), "Dropwell", &reason), B_OK);
	write(path("a"), "v", "x");
	UndoResult result;
	EXPECT_EQ(undo(&result, &reason), B_BUSY);
	EXPECT_EQ(reason, "the last operation (Dropwell) is still running; nothing was changed");
	EXPECT_TRUE(listed()[0].running);
	ChangeJournal::end();
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_EQ(get_xattr(path("a"), "v"), std::nullopt);
}

// A process killed after each number of changes leaves a journal that
// takes back exactly the changes made.
TEST_F(ChangeJournalTest, AProcessKilledMidwayLeavesAJournalThatUndoesWhatItDid)
{
	make_file("a");
	make_file("b");
	const std::vector<std::string> files = {path("a"), path("b")};
	for (int changes = 1; changes <= 6; changes++) {
		SCOPED_TRACE(std::to_string(changes) + " changes");
		for (const std::string& file : files) {
			for (const auto& [name, value] : read_xattrs(file))
				ASSERT_TRUE(wellkit::test::remove_xattr(file, name));
			ASSERT_TRUE(set_xattr(file, "old", "value"));
		}
		const Xattrs before = read_xattrs(files[0]);
		ASSERT_TRUE(operation_in_child(changes, changes, [&](int i) {
			BNode node(files[size_t(i % 2)].c_str());
			const std::string value = "new " + std::to_string(i);
			(void)node.WriteAttr(i % 3 == 0 ? "old" : ("n" + std::to_string(i)).c_str(),
			                     B_STRING_TYPE, 0, value.data(), value.size());
			return true;
		}));
		const std::vector<JournalOperation> operations = listed();
		ASSERT_FALSE(operations.empty());
		EXPECT_FALSE(operations.back().ended);
		UndoResult result;
		ASSERT_EQ(undo(&result), B_OK);
		EXPECT_TRUE(result.left.empty());
		for (const std::string& file : files)
			EXPECT_EQ(read_xattrs(file), before) << file;
	}
}

// Slices of one operation in processes forked from the one that began it:
// one operation in the list, taken back whole by one undo.
TEST_F(ChangeJournalTest, ForkedSlicesAddToOneOperation)
{
	std::vector<std::string> files;
	for (const char* name : {"a", "b", "c", "d"}) {
		make_file(name);
		files.push_back(path(name));
		ASSERT_TRUE(set_xattr(files.back(), "v", "old"));
	}
	ASSERT_NO_FATAL_FAILURE(in_slices(2, [&](uint32 part) {
		for (size_t i = (part - 1) * 2; i < part * 2; i++) {
			BNode node(files[i].c_str());
			if (node.WriteAttr("v", B_STRING_TYPE, 0, "new", 3) != 3 ||
			    node.WriteAttr("w", B_STRING_TYPE, 0, "added", 5) != 5)
				return 1;
		}
		return ChangeJournal::end().changes == 4 ? 0 : 2;
	}));
	EXPECT_EQ(ChangeJournal::end().changes, 0u) << "the parent changed nothing itself";

	const std::vector<JournalOperation> operations = listed();
	ASSERT_EQ(operations.size(), 1u);
	EXPECT_EQ(operations[0].files, 4u);
	EXPECT_EQ(operations[0].pairs, 8u);
	EXPECT_TRUE(operations[0].ended);
	EXPECT_NE(access(journal_file(1).c_str(), F_OK), 0) << "the parent's empty part is gone";
	UndoResult result;
	ASSERT_EQ(undo(&result), B_OK);
	EXPECT_EQ(result.restored, 8u);
	for (const std::string& file : files)
		EXPECT_EQ(read_xattrs(file), (Xattrs{{"v", "old"}})) << file;
	EXPECT_EQ(undo(&result), B_ENTRY_NOT_FOUND);
}

// Where the journal's file cannot be mapped, each record is written
// instead: the same journal, killed midway or not, undoes the same way.
TEST_F(ChangeJournalTest, WithoutAMappingEachRecordIsWritten)
{
	make_file("a");
	ASSERT_TRUE(set_xattr(path("a"), "v", "old"));
	for (int changes : {0, 1, 2}) {
		SCOPED_TRACE(std::to_string(changes) + " changes before the kill (0: none)");
		EXPECT_TRUE(operation_in_child(
		    3, changes > 0 ? std::optional<int>(changes) : std::nullopt,
		    [&](int i) {
			    BNode node(path("a").c_str());
			    const std::string value = "new " + std::to_string(i);
			    return node.WriteAttr(i == 0 ? "v" : "w", B_STRING_TYPE, 0, value.data(),
			                          value.size()) == ssize_t(value.size());
		    },
		    "storage.journal_map@*"));
		EXPECT_NE(read_xattrs(path("a")), (Xattrs{{"v", "old"}}));
		UndoResult result;
		ASSERT_EQ(undo(&result), B_OK);
		EXPECT_TRUE(result.left.empty());
		EXPECT_EQ(read_xattrs(path("a")), (Xattrs{{"v", "old"}}));
	}
}

} // namespace
