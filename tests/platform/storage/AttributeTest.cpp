// Attributes of nodes as the host's user.* extended attributes.
#include "AttributeStore.h"
#include "OpenWatch.h"
#include "StorageFixture.h"
#include "TempDir.h"
#include "Xattr.h"

#include <Entry.h>
#include <Node.h>
#include <UniqueFd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;
using wellkit::test::get_xattr;
using wellkit::test::kShmFolder;
using wellkit::test::list_xattrs;
using wellkit::test::opened_during;
using wellkit::test::set_xattr;
using wellkit::test::TempDir;

namespace {

std::string read_whole(BNode& node, const char* name)
{
	attr_info info;
	if (node.GetAttrInfo(name, &info) != B_OK)
		return "<no info>";
	std::string value(static_cast<size_t>(info.size), '?');
	ssize_t got = node.ReadAttr(name, B_STRING_TYPE, 0, &value[0], value.size());
	if (got < 0)
		return "<read failed>";
	value.resize(static_cast<size_t>(got));
	return value;
}

std::vector<std::string> walk(BNode& node)
{
	std::vector<std::string> names;
	char name[B_ATTR_NAME_LENGTH];
	while (node.GetNextAttrName(name) == B_OK)
		names.push_back(name);
	return names;
}

} // namespace

using AttributeTest = StorageTest;

TEST_F(AttributeTest, RoundTripsExactBytesWithTheirType)
{
	struct Case {
		const char* what;
		std::string name;
		std::string bytes;
		type_code type;
	};
	const Case cases[] = {
	    {"text with its NUL", "Title", "Notes\0"s, B_STRING_TYPE},
	    {"text without NUL", "Plain", "Notes", B_STRING_TYPE},
	    {"a lone terminator", "Lone", "\0"s, B_STRING_TYPE},
	    {"tab, line feed and carriage return", "Lines", "a\tb\r\nc\0"s, B_STRING_TYPE},
	    {"empty", "Empty", "", B_STRING_TYPE},
	    {"UTF-8", "Accents", "\xC3\xA9t\xC3\xA9\0"s, B_STRING_TYPE},
	    {"tilde and the first code point past C1", "Tilde", "~\xC2\xA0"s, B_STRING_TYPE},
	    {"a NUL inside, terminated", "Two", "a\0b\0"s, B_RAW_TYPE},
	    {"a NUL inside, unterminated", "Tags", "keep\0THIS PART IS LOST"s, B_RAW_TYPE},
	    {"two terminators", "Twice", "ab\0\0"s, B_RAW_TYPE},
	    {"a little-endian integer", "Count", "\x01\x00\x00\x00"s, B_RAW_TYPE},
	    {"a control character", "Bell", "ring\x07"s, B_RAW_TYPE},
	    {"an escape", "Escape", "\x1B]2;title\x07"s, B_RAW_TYPE},
	    {"DEL", "Delete", "a\x7F"s, B_RAW_TYPE},
	    {"a C1 control in UTF-8", "C1", "a\xC2\x9B"s, B_RAW_TYPE},
	    {"binary", "Blob", "\xFF\x00\x80\x01"s, B_RAW_TYPE},
	    {"overlong UTF-8", "Overlong", "\xC0\xAF", B_RAW_TYPE},
	    {"cut UTF-8", "Cut", "\xC3", B_RAW_TYPE},
	    {"name at the limit", std::string(250, 'n'), "v", B_STRING_TYPE},
	};
	make_file("file");
	BNode node(path("file").c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	for (const Case& c : cases) {
		ASSERT_EQ(node.WriteAttr(c.name.c_str(), B_STRING_TYPE, 0, c.bytes.data(), c.bytes.size()),
		          static_cast<ssize_t>(c.bytes.size()))
		    << c.what;
		EXPECT_EQ(get_xattr(path("file"), c.name), c.bytes) << c.what;
		attr_info info;
		ASSERT_EQ(node.GetAttrInfo(c.name.c_str(), &info), B_OK) << c.what;
		EXPECT_EQ(info.type, c.type) << c.what;
		EXPECT_EQ(info.size, static_cast<off_t>(c.bytes.size())) << c.what;
		EXPECT_EQ(read_whole(node, c.name.c_str()), c.bytes) << c.what;
	}
}

TEST_F(AttributeTest, BadNamesAndMissingAttributesFailCleanly)
{
	make_file("file");
	ASSERT_TRUE(set_xattr(path("file"), "Kept", "value"));
	BNode node(path("file").c_str());
	std::string tooLong(251, 'n');
	char buffer[8];
	attr_info info;
	EXPECT_EQ(node.WriteAttr(tooLong.c_str(), B_STRING_TYPE, 0, "v", 1), B_NAME_TOO_LONG);
	EXPECT_EQ(node.ReadAttr(tooLong.c_str(), B_STRING_TYPE, 0, buffer, 8), B_NAME_TOO_LONG);
	EXPECT_EQ(node.GetAttrInfo(tooLong.c_str(), &info), B_NAME_TOO_LONG);
	EXPECT_EQ(node.RemoveAttr(tooLong.c_str()), B_NAME_TOO_LONG);
	EXPECT_EQ(node.WriteAttr("", B_STRING_TYPE, 0, "v", 1), B_BAD_VALUE);
	EXPECT_EQ(node.WriteAttr(nullptr, B_STRING_TYPE, 0, "v", 1), B_BAD_VALUE);
	EXPECT_EQ(node.GetAttrInfo("Missing", &info), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.ReadAttr("Missing", B_STRING_TYPE, 0, buffer, 8), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.RemoveAttr("Missing"), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.ReadAttr("Kept", B_STRING_TYPE, -1, buffer, 8), B_BAD_VALUE);
	EXPECT_EQ(list_xattrs(path("file")), std::vector<std::string>{"Kept"});
}

TEST_F(AttributeTest, OffsetsReadAndPatchPartsOfAValue)
{
	make_file("file");
	BNode node(path("file").c_str());
	ASSERT_EQ(node.WriteAttr("A", B_RAW_TYPE, 0, "abcdef", 6), 6);
	char buffer[8] = {};
	EXPECT_EQ(node.ReadAttr("A", B_RAW_TYPE, 2, buffer, 3), 3);
	EXPECT_EQ(std::string(buffer, 3), "cde");
	EXPECT_EQ(node.ReadAttr("A", B_RAW_TYPE, 4, buffer, 8), 2);
	EXPECT_EQ(node.ReadAttr("A", B_RAW_TYPE, 6, buffer, 8), 0);
	EXPECT_EQ(node.ReadAttr("A", B_RAW_TYPE, 100, buffer, 8), 0);

	ASSERT_EQ(node.WriteAttr("A", B_RAW_TYPE, 4, "XYZ", 3), 3);
	EXPECT_EQ(get_xattr(path("file"), "A"), "abcdXYZ");
	ASSERT_EQ(node.WriteAttr("New", B_RAW_TYPE, 2, "Q", 1), 1);
	EXPECT_EQ(get_xattr(path("file"), "New"), "\0\0Q"s);
	// Offset 0 replaces the whole value, even with fewer bytes.
	ASSERT_EQ(node.WriteAttr("A", B_RAW_TYPE, 0, "z", 1), 1);
	EXPECT_EQ(get_xattr(path("file"), "A"), "z");
}

TEST_F(AttributeTest, WalkIsSortedStableAndRestartsAfterSetTo)
{
	make_file("file");
	for (const char* name : {"Title", "Author", "Comment"})
		ASSERT_TRUE(set_xattr(path("file"), name, "x"));
	// Only the user namespace shows (other namespaces need root to set).
	if (geteuid() == 0) {
		ASSERT_EQ(setxattr(path("file").c_str(), "trusted.hidden", "x", 1, 0), 0);
	}
	BNode node(path("file").c_str());
	const std::vector<std::string> expected = {"Author", "Comment", "Title"};
	EXPECT_EQ(walk(node), expected);
	char name[B_ATTR_NAME_LENGTH];
	EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(node.GetNextAttrName(name), B_ENTRY_NOT_FOUND);

	// The listing was taken when the walk began: a new attribute shows only
	// once the walk starts again.
	ASSERT_EQ(node.RewindAttrs(), B_OK);
	ASSERT_EQ(node.GetNextAttrName(name), B_OK);
	ASSERT_TRUE(set_xattr(path("file"), "Bee", "x"));
	EXPECT_EQ(walk(node), (std::vector<std::string>{"Comment", "Title"}));
	ASSERT_EQ(node.SetTo(path("file").c_str()), B_OK);
	EXPECT_EQ(walk(node), (std::vector<std::string>{"Author", "Bee", "Comment", "Title"}));
}

TEST_F(AttributeTest, AValueChangedAfterListingReadsAsItIsNow)
{
	make_file("file");
	ASSERT_TRUE(set_xattr(path("file"), "Note", "short\0"s));
	BNode node(path("file").c_str());
	char name[B_ATTR_NAME_LENGTH];
	ASSERT_EQ(node.GetNextAttrName(name), B_OK);
	ASSERT_TRUE(set_xattr(path("file"), "Note", std::string(3000, 'L')));
	EXPECT_EQ(read_whole(node, name), std::string(3000, 'L'));
}

// A writer flips the value between two sizes while the node reads it: every
// read gives one whole value, never a failure or a mix.
TEST_F(AttributeTest, ReadsSurviveAValueChangingSizeUnderway)
{
	make_file("file");
	const std::string small = "s";
	const std::string large(2000, 'L');
	ASSERT_TRUE(set_xattr(path("file"), "Busy", small));
	std::atomic<bool> stop{false};
	std::thread writer([&] {
		for (int i = 0; !stop.load(); i++)
			(void)set_xattr(path("file"), "Busy", i % 2 ? small : large);
	});
	BNode node(path("file").c_str());
	int bad = 0;
	for (int i = 0; i < 2000; i++) {
		char buffer[2048];
		ssize_t got = node.ReadAttr("Busy", B_STRING_TYPE, 0, buffer, sizeof(buffer));
		std::string value(buffer, got > 0 ? static_cast<size_t>(got) : 0);
		if (got < 0 && got != B_BUSY)
			bad++;
		else if (got >= 0 && value != small && value != large)
			bad++;
	}
	stop = true;
	writer.join();
	EXPECT_EQ(bad, 0);
}

// A file on a tmpfs for each test, which holds user attributes and name
// lists larger than ext4 does.
class AttributeSizes : public ::testing::Test {
protected:
	void SetUp() override
	{
		if (!shm_.ok())
			GTEST_SKIP() << "no /dev/shm tmpfs to hold large attributes";
		ASSERT_TRUE(wellkit::test::write_file(file_, ""));
	}

	const TempDir shm_{kShmFolder};
	const std::string file_ = shm_.file("file");
};

// Values and name lists are first read into a fixed buffer and sized with a
// probe only when they do not fit: either way they come back whole.
TEST_F(AttributeSizes, ValuesAndListsOnBothSidesOfTheFirstReadComeBackWhole)
{
	const size_t value_sizes[] = {0, 1, 4095, 4096, 4097, 65536};
	bool held = true;
	for (size_t size : value_sizes)
		held = held && set_xattr(file_, "V" + std::to_string(size), std::string(size, 'v'));
	// Names of 250 bytes: with the six above, the list passes 4 KiB.
	std::vector<std::string> expected;
	for (size_t size : value_sizes)
		expected.push_back("V" + std::to_string(size));
	for (char c = 'a'; held && c < 'a' + 20; c++) {
		expected.push_back(std::string(250, c));
		held = set_xattr(file_, expected.back(), "x");
	}
	if (!held)
		GTEST_SKIP() << "/dev/shm holds no user attributes this large";
	std::sort(expected.begin(), expected.end());
	BNode node(file_.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	EXPECT_EQ(walk(node), expected);
	for (size_t size : value_sizes) {
		const std::string name = "V" + std::to_string(size);
		EXPECT_EQ(read_whole(node, name.c_str()), std::string(size, 'v')) << size;
	}
}

// One string reused for value after value, as the undo journal reads the
// values it keeps: whatever it held before (a larger value, a smaller one,
// one that no longer fits its storage), each read gives exactly the value,
// and a failed one leaves it empty.
TEST_F(AttributeSizes, ValuesReadOneAfterAnotherIntoOneStringComeBackExact)
{
	const struct {
		const char* name;
		size_t size;
		char fill;
	} values[] = {{"huge", 65536, 'h'},   {"small", 10, 's'},  {"over", 5000, 'o'},
	              {"huge", 65536, 'h'},   {"page", 4096, 'p'}, {"past", 4097, 'q'},
	              {"bigger", 60000, 'b'}, {"empty", 0, 'e'},   {"huge", 65536, 'h'}};
	bool held = true;
	for (const auto& value : values)
		held = held && set_xattr(file_, value.name, std::string(value.size, value.fill));
	if (!held)
		GTEST_SKIP() << "/dev/shm holds no user attributes this large";
	const wellkit::UniqueFd fd(open(file_.c_str(), O_RDONLY | O_CLOEXEC));
	ASSERT_TRUE(fd.is_open());
	const wellkit::AttributeStore store(fd.get(), false);
	std::string value;
	for (const auto& expected : values) {
		SCOPED_TRACE(std::string(expected.name) + " after " + std::to_string(value.size()) +
		             " bytes");
		ASSERT_EQ(store.read(expected.name, &value), B_OK);
		EXPECT_EQ(value, std::string(expected.size, expected.fill));
	}
	EXPECT_EQ(store.read("missing", &value), B_ENTRY_NOT_FOUND);
	EXPECT_TRUE(value.empty());
	ASSERT_TRUE(set_xattr(file_, "huge", "now small"));
	ASSERT_EQ(store.read("bigger", &value), B_OK);
	ASSERT_EQ(store.read("huge", &value), B_OK);
	EXPECT_EQ(value, "now small");
}

TEST_F(AttributeTest, LinksRefuseAttributesAndUnsetNodesAreNotInitialised)
{
	make_file("target");
	ASSERT_TRUE(set_xattr(path("target"), "OnTarget", "x"));
	ASSERT_EQ(symlink("target", path("link").c_str()), 0);
	BNode link(path("link").c_str());
	ASSERT_EQ(link.InitCheck(), B_OK);
	char name[B_ATTR_NAME_LENGTH];
	attr_info info;
	EXPECT_EQ(link.GetNextAttrName(name), B_NOT_ALLOWED);
	EXPECT_EQ(link.GetAttrInfo("OnTarget", &info), B_NOT_ALLOWED);
	EXPECT_EQ(link.ReadAttr("OnTarget", B_STRING_TYPE, 0, name, 4), B_NOT_ALLOWED);
	EXPECT_EQ(link.WriteAttr("New", B_STRING_TYPE, 0, "x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(link.RemoveAttr("OnTarget"), B_NOT_ALLOWED);
	EXPECT_EQ(list_xattrs(path("target")), std::vector<std::string>{"OnTarget"});

	BNode none;
	EXPECT_EQ(none.InitCheck(), B_NO_INIT);
	EXPECT_EQ(none.GetNextAttrName(name), B_NO_INIT);
	EXPECT_EQ(none.WriteAttr("A", B_STRING_TYPE, 0, "x", 1), B_NO_INIT);
	EXPECT_EQ(none.RemoveAttr("A"), B_NO_INIT);
	BNode missing(path("missing").c_str());
	EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(missing.ReadAttr("A", B_STRING_TYPE, 0, name, 4), B_NO_INIT);
}

TEST_F(AttributeTest, FolderAndFifoNodesOpenWithoutBlocking)
{
	ASSERT_EQ(mkdir(path("folder").c_str(), 0700), 0);
	entry_ref ref;
	ASSERT_EQ(get_ref_for_path(path("folder").c_str(), &ref), B_OK);
	BNode folder(&ref);
	ASSERT_EQ(folder.InitCheck(), B_OK);
	EXPECT_EQ(folder.WriteAttr("Tag", B_STRING_TYPE, 0, "t\0", 2), 2);
	EXPECT_EQ(get_xattr(path("folder"), "Tag"), "t\0"s);
}

// Opening a device can have effects of its own, and opening a FIFO for
// reading lets a writer in: a node that is neither a file nor a folder is
// reached without being opened, by path and by reference, and answers as
// the host does (no attributes, writes refused).
TEST_F(AttributeTest, NodesThatAreNeitherFileNorFolderAreNotOpened)
{
	ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
	std::vector<std::string> nodes = {"fifo"};
	if (mknod(path("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
		nodes.push_back("null");
	else
		std::printf("no device node: mknod is not permitted here (%s)\n", std::strerror(errno));
	for (const std::string& node_name : nodes) {
		SCOPED_TRACE(node_name);
		const std::string node_path = path(node_name);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(node_path.c_str(), &ref), B_OK);
		const std::optional<bool> opened = opened_during(node_path, [&] {
			BNode by_path(node_path.c_str());
			BNode by_ref(&ref);
			for (BNode* node : {&by_path, &by_ref}) {
				ASSERT_EQ(node->InitCheck(), B_OK);
				char name[B_ATTR_NAME_LENGTH];
				attr_info info;
				EXPECT_EQ(node->GetNextAttrName(name), B_ENTRY_NOT_FOUND);
				EXPECT_EQ(node->GetAttrInfo("Tag", &info), B_ENTRY_NOT_FOUND);
				EXPECT_EQ(node->WriteAttr("Tag", B_STRING_TYPE, 0, "t\0", 2), B_NOT_ALLOWED);
			}
			if (node_name == "fifo") {
				// No reader: a writer that will not wait is refused.
				errno = 0;
				EXPECT_LT(open(node_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), 0);
				EXPECT_EQ(errno, ENXIO);
			}
		});
		EXPECT_EQ(opened, std::optional<bool>(false)) << "the node was opened";
	}
}

TEST_F(AttributeTest, UnreadableFileStillAnswersWithTheKernelsVerdict)
{
	if (geteuid() == 0)
		GTEST_SKIP() << "root reads every file";
	make_file("secret");
	ASSERT_TRUE(set_xattr(path("secret"), "A", "x"));
	ASSERT_EQ(chmod(path("secret").c_str(), 0), 0);
	BNode node(path("secret").c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	char name[B_ATTR_NAME_LENGTH];
	attr_info info;
	EXPECT_EQ(node.GetAttrInfo("A", &info), B_PERMISSION_DENIED);
	EXPECT_EQ(node.WriteAttr("B", B_STRING_TYPE, 0, "x", 1), B_PERMISSION_DENIED);
	(void)node.GetNextAttrName(name);
}

// A string's NUL is stored with it, but for the largest value, whose NUL is
// the one byte over the host's limit: WriteAttr's count is then the 65,536
// bytes stored, never the length given. On a tmpfs, as above.
TEST_F(AttributeSizes, WriteAttrCountsTheBytesStored)
{
	const struct {
		size_t text;   // characters before the NUL
		ssize_t count; // what WriteAttr returns
	} cases[] = {{0, 1}, {10, 11}, {65534, 65535}, {65535, 65536}, {65536, 65536}};
	BNode node(file_.c_str());
	ASSERT_EQ(node.InitCheck(), B_OK);
	for (const auto& c : cases) {
		const std::string value = std::string(c.text, 's') + '\0';
		const std::string name = "S" + std::to_string(c.text);
		const ssize_t written =
		    node.WriteAttr(name.c_str(), B_STRING_TYPE, 0, value.data(), value.size());
		if (written == B_DEVICE_FULL || written == B_NO_MEMORY) {
			GTEST_SKIP() << "/dev/shm holds no user attributes this large";
		}
		EXPECT_EQ(written, c.count) << c.text;
		EXPECT_EQ(wellkit::test::get_xattr(file_, name),
		          value.substr(0, static_cast<size_t>(c.count)))
		    << c.text;
	}
}
