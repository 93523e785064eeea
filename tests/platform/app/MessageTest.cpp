// BMessage: typed fields, copies, the classic flattened form in both byte
// orders, refusal of malformed input, and the dump.
#include <DataIO.h>
#include <Entry.h>
#include <Message.h>
#include <String.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<char> flatten(const BMessage& message)
{
	std::vector<char> flat(size_t(message.FlattenedSize()));
	EXPECT_EQ(message.Flatten(flat.data(), ssize_t(flat.size())), B_OK);
	return flat;
}

// A message with one field of every kind the platform gives a call for.
BMessage every_kind()
{
	BMessage nested('nest');
	nested.AddString("inner", "deep");
	EXPECT_EQ(nested.AddInt32("inner", 7), B_BAD_TYPE);

	entry_ref ref;
	ref.device = 3;
	ref.directory = 0x123456789aLL;
	EXPECT_EQ(ref.set_name("file name"), B_OK);

	BMessage message('full');
	EXPECT_EQ(message.AddString("text", "first"), B_OK);
	EXPECT_EQ(message.AddString("text", ""), B_OK);
	EXPECT_EQ(message.AddString("text", BString("third")), B_OK);
	EXPECT_EQ(message.AddInt32("number", -5), B_OK);
	EXPECT_EQ(message.AddInt32("number", 0x7fffffff), B_OK);
	EXPECT_EQ(message.AddBool("flag", true), B_OK);
	EXPECT_EQ(message.AddPoint("winloc", BPoint(12.5f, -3)), B_OK);
	EXPECT_EQ(message.AddRect("frame", BRect(1, 2, 300, 400)), B_OK);
	EXPECT_EQ(message.AddRef("refs", &ref), B_OK);
	EXPECT_EQ(message.AddMessage("child", &nested), B_OK);
	const char raw[] = {1, 0, 2, 0, 3};
	EXPECT_EQ(message.AddData("raw", B_RAW_TYPE, raw, sizeof(raw), false), B_OK);
	EXPECT_EQ(message.AddData("fixed", 'FIXD', raw, 2), B_OK);
	EXPECT_EQ(message.AddData("fixed", 'FIXD', raw + 2, 2), B_OK);
	return message;
}

void expect_every_kind(const BMessage& message)
{
	EXPECT_EQ(message.what, uint32('full'));
	const char* text = nullptr;
	EXPECT_EQ(message.FindString("text", 0, &text), B_OK);
	EXPECT_STREQ(text, "first");
	EXPECT_EQ(message.FindString("text", 1, &text), B_OK);
	EXPECT_STREQ(text, "");
	BString third;
	EXPECT_EQ(message.FindString("text", 2, &third), B_OK);
	EXPECT_STREQ(third.String(), "third");

	int32 number = 0;
	EXPECT_EQ(message.FindInt32("number", 0, &number), B_OK);
	EXPECT_EQ(number, -5);
	EXPECT_EQ(message.FindInt32("number", 1, &number), B_OK);
	EXPECT_EQ(number, 0x7fffffff);
	bool flag = false;
	EXPECT_EQ(message.FindBool("flag", &flag), B_OK);
	EXPECT_TRUE(flag);
	BPoint point;
	EXPECT_EQ(message.FindPoint("winloc", &point), B_OK);
	EXPECT_EQ(point, BPoint(12.5f, -3));
	BRect rect;
	EXPECT_EQ(message.FindRect("frame", &rect), B_OK);
	EXPECT_EQ(rect.LeftTop(), BPoint(1, 2));
	EXPECT_EQ(rect.RightBottom(), BPoint(300, 400));

	entry_ref ref;
	EXPECT_EQ(message.FindRef("refs", &ref), B_OK);
	EXPECT_EQ(ref.device, dev_t(3));
	EXPECT_EQ(ref.directory, ino_t(0x123456789aLL));
	EXPECT_STREQ(ref.name, "file name");

	BMessage nested;
	EXPECT_EQ(message.FindMessage("child", &nested), B_OK);
	EXPECT_EQ(nested.what, uint32('nest'));
	EXPECT_EQ(nested.FindString("inner", &text), B_OK);
	EXPECT_STREQ(text, "deep");

	const void* data = nullptr;
	ssize_t size = 0;
	EXPECT_EQ(message.FindData("raw", B_RAW_TYPE, 0, &data, &size), B_OK);
	ASSERT_EQ(size, 5);
	EXPECT_EQ(std::memcmp(data, "\1\0\2\0\3", 5), 0);
	EXPECT_EQ(message.FindData("fixed", 'FIXD', 1, &data, &size), B_OK);
	ASSERT_EQ(size, 2);
	EXPECT_EQ(std::memcmp(data, "\2\0", 2), 0);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 9);
}

TEST(MessageTest, EveryKindRoundTripsThroughBufferAndStream)
{
	BMessage original = every_kind();
	expect_every_kind(original);

	std::vector<char> flat = flatten(original);
	BMessage from_buffer;
	ASSERT_EQ(from_buffer.Unflatten(flat.data()), B_OK);
	expect_every_kind(from_buffer);
	EXPECT_EQ(flatten(from_buffer), flat);

	BMallocIO stream;
	ssize_t written = 0;
	ASSERT_EQ(original.Flatten(&stream, &written), B_OK);
	EXPECT_EQ(written, ssize_t(flat.size()));
	// Something behind the message must stay unread.
	stream.Write("tail", 4);
	stream.Seek(0, SEEK_SET);
	BMessage from_stream;
	ASSERT_EQ(from_stream.Unflatten(&stream), B_OK);
	expect_every_kind(from_stream);
	EXPECT_EQ(stream.Position(), off_t(flat.size()));
}

TEST(MessageTest, CopyIsIndependentOfItsSource)
{
	BMessage* source = new BMessage(every_kind());
	BMessage copy(*source);
	BMessage assigned('xxxx');
	assigned.AddString("gone", "soon");
	assigned = *source;

	source->RemoveName("text");
	source->AddString("number", "x");
	source->what = 1;
	delete source;

	expect_every_kind(copy);
	expect_every_kind(assigned);
	EXPECT_FALSE(assigned.HasString("gone"));
}

// Copies share their items until one side changes a field: every change,
// made to either side after a copy (and after items were taken from the
// front), shows only on that side. Each side is compared with a message
// built afresh with the items it should hold, flattened form included.
TEST(MessageTest, ChangesAfterACopyShowOnlyOnTheChangedSide)
{
	using Strings = std::vector<std::string>;
	struct Step {
		const char* what;
		std::function<void(BMessage*)> change;
		Strings names; // what "names" holds afterwards
		std::vector<int32> numbers;
	};
	const Step steps[] = {
	    {"the front string taken",
	     [](BMessage* m) { m->RemoveData("names", 0); },
	     {"b", "c", "d"},
	     {1, 2, 3}},
	    {"the front number taken",
	     [](BMessage* m) { m->RemoveData("numbers", 0); },
	     {"a", "b", "c", "d"},
	     {2, 3}},
	    {"a middle string taken",
	     [](BMessage* m) { m->RemoveData("names", 2); },
	     {"a", "b", "d"},
	     {1, 2, 3}},
	    {"a string added",
	     [](BMessage* m) { m->AddString("names", "e"); },
	     {"a", "b", "c", "d", "e"},
	     {1, 2, 3}},
	    {"the front taken, then one added",
	     [](BMessage* m) {
		     m->RemoveData("names", 0);
		     m->RemoveData("names", 0);
		     m->AddString("names", "e");
		     m->RemoveData("numbers", 0);
		     m->AddInt32("numbers", 4);
	     },
	     {"c", "d", "e"},
	     {2, 3, 4}},
	    {"the front taken, then a middle one",
	     [](BMessage* m) {
		     m->RemoveData("names", 0);
		     m->RemoveData("names", 1);
	     },
	     {"b", "d"},
	     {1, 2, 3}},
	    {"every string taken from the front",
	     [](BMessage* m) {
		     for (int i = 0; i < 4; i++)
			     m->RemoveData("names", 0);
	     },
	     {},
	     {1, 2, 3}},
	};
	auto built = [](const Strings& names, const std::vector<int32>& numbers) {
		BMessage message('test');
		for (const std::string& name : names)
			message.AddString("names", name.c_str());
		for (int32 number : numbers)
			message.AddInt32("numbers", number);
		return message;
	};
	auto holds = [&](const BMessage& message, const Strings& names,
	                 const std::vector<int32>& numbers) {
		Strings found;
		const char* text = nullptr;
		for (int32 i = 0; message.FindString("names", i, &text) == B_OK; i++)
			found.push_back(text);
		std::vector<int32> values;
		int32 value = 0;
		for (int32 i = 0; message.FindInt32("numbers", i, &value) == B_OK; i++)
			values.push_back(value);
		EXPECT_EQ(found, names);
		EXPECT_EQ(values, numbers);
		// The fields' order decides the flattened form: "names" first,
		// while it is there.
		BMessage expected = built(names, numbers);
		if (!names.empty() && message.CountNames(B_ANY_TYPE) == 2) {
			char* first = nullptr;
			ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 0, &first, nullptr), B_OK);
			if (std::string(first) == "numbers") {
				expected = BMessage('test');
				for (int32 number : numbers)
					expected.AddInt32("numbers", number);
				for (const std::string& name : names)
					expected.AddString("names", name.c_str());
			}
		}
		EXPECT_EQ(flatten(message), flatten(expected));
	};
	const Strings kNames = {"a", "b", "c", "d"};
	const std::vector<int32> kNumbers = {1, 2, 3};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.what);
		for (bool change_the_copy : {true, false}) {
			SCOPED_TRACE(change_the_copy ? "the copy changed" : "the source changed");
			// The source has already lost an item from the front, so a copy
			// starts from a field that does not begin at its buffer's start.
			Strings longer = kNames;
			longer.insert(longer.begin(), "z");
			BMessage source = built(longer, kNumbers);
			ASSERT_EQ(source.RemoveData("names", 0), B_OK);
			BMessage copy(source);
			BMessage assigned;
			assigned = source;
			step.change(change_the_copy ? &copy : &source);
			holds(change_the_copy ? copy : source, step.names, step.numbers);
			holds(change_the_copy ? source : copy, kNames, kNumbers);
			holds(assigned, kNames, kNumbers);
		}
	}
}

// A field used as a queue, taken from the front and added to at the back
// many times over, keeps its items in order.
TEST(MessageTest, AFieldUsedAsAQueueKeepsItsOrder)
{
	BMessage queue;
	int32 next_in = 0;
	int32 next_out = 0;
	for (int round = 0; round < 1000; round++) {
		for (int k = 0; k < round % 3 + 1; k++)
			ASSERT_EQ(queue.AddInt32("q", next_in++), B_OK);
		ASSERT_EQ(queue.AddString("s", std::to_string(next_in).c_str()), B_OK);
		int32 value = -1;
		ASSERT_EQ(queue.FindInt32("q", &value), B_OK);
		ASSERT_EQ(value, next_out++);
		ASSERT_EQ(queue.RemoveData("q", 0), B_OK);
		BMessage copy(queue);
		ASSERT_EQ(copy.RemoveData("s", 0), B_OK);
		ASSERT_EQ(queue.RemoveData("s", 0), B_OK);
	}
	int32 count = 0;
	ASSERT_EQ(queue.GetInfo("q", nullptr, &count), B_OK);
	EXPECT_EQ(count, next_in - next_out);
	BMessage read;
	const std::vector<char> flat = flatten(queue);
	ASSERT_EQ(read.Unflatten(flat.data(), flat.size()), B_OK);
	for (int32 i = 0; i < count; i++) {
		int32 value = -1;
		ASSERT_EQ(read.FindInt32("q", i, &value), B_OK);
		EXPECT_EQ(value, next_out + i);
	}
}

TEST(MessageTest, RemoveDataShiftsLaterItemsDown)
{
	BMessage message;
	for (const char* s : {"a", "b", "c", "d"})
		ASSERT_EQ(message.AddString("names", s), B_OK);
	message.AddInt32("other", 1);

	EXPECT_EQ(message.RemoveData("names", 1), B_OK);
	std::vector<std::string> left;
	const char* s = nullptr;
	for (int32 i = 0; message.FindString("names", i, &s) == B_OK; i++)
		left.push_back(s);
	EXPECT_EQ(left, (std::vector<std::string>{"a", "c", "d"}));

	EXPECT_EQ(message.RemoveData("names", 3), B_BAD_INDEX);
	EXPECT_EQ(message.RemoveData("missing"), B_NAME_NOT_FOUND);
	for (const char* expected : {"a", "c", "d"}) {
		ASSERT_EQ(message.FindString("names", &s), B_OK);
		EXPECT_STREQ(s, expected);
		EXPECT_EQ(message.RemoveData("names", 0), B_OK);
	}
	type_code type = 0;
	EXPECT_EQ(message.GetInfo("names", &type), B_NAME_NOT_FOUND);
	EXPECT_EQ(type, type_code(0));

	message.AddInt32("other", 2);
	message.AddInt32("other", 3);
	EXPECT_EQ(message.RemoveData("other", 0), B_OK);
	int32 value = 0;
	EXPECT_EQ(message.FindInt32("other", 1, &value), B_OK);
	EXPECT_EQ(value, 3);
	EXPECT_EQ(message.RemoveName("other"), B_OK);
	EXPECT_TRUE(message.IsEmpty());
}

TEST(MessageTest, FailuresNameTheirCauseAndLeaveOutputsAlone)
{
	BMessage message = every_kind();
	entry_ref untouched;
	untouched.device = 99;
	ASSERT_EQ(untouched.set_name("keep"), B_OK);
	const char* name_before = untouched.name;

	struct Case {
		const char* field;
		int32 index;
		status_t expected;
	} cases[] = {
	    {"absent", 0, B_NAME_NOT_FOUND},
	    {"text", 0, B_BAD_TYPE},
	    {"refs", 1, B_BAD_INDEX},
	    {"refs", -1, B_BAD_INDEX},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.field);
		EXPECT_EQ(message.FindRef(c.field, c.index, &untouched), c.expected);
		EXPECT_EQ(untouched.device, dev_t(99));
		EXPECT_EQ(untouched.name, name_before);
		EXPECT_STREQ(untouched.name, "keep");
	}
	int32 value = 42;
	EXPECT_EQ(message.FindInt32("text", &value), B_BAD_TYPE);
	EXPECT_EQ(value, 42);

	// Adding: wrong type for the field, no string, an unusable name.
	EXPECT_EQ(message.AddInt32("text", 1), B_BAD_TYPE);
	EXPECT_EQ(message.AddString("text", static_cast<const char*>(nullptr)), B_BAD_VALUE);
	EXPECT_EQ(message.AddString(std::string(256, 'n').c_str(), "v"), B_BAD_VALUE);
	EXPECT_EQ(message.AddString("", "v"), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("number", B_INT32_TYPE, "12345678", 8), B_BAD_VALUE);
	EXPECT_EQ(message.AddData("junk", B_MESSAGE_TYPE, "not a message", 13, false), B_BAD_VALUE);
	expect_every_kind(message);
}

// A string item is read up to its first NUL, wherever that is, and one
// with no NUL at all is refused, leaving the caller's string alone: items
// added as raw data, as a flattened message from elsewhere can hold them.
TEST(MessageTest, AStringItemEndsAtItsFirstNul)
{
	const struct {
		std::string bytes;
		status_t status;
		const char* text;
	} cases[] = {
	    {std::string("ab\0", 3), B_OK, "ab"},         {std::string("ab\0cd\0", 6), B_OK, "ab"},
	    {std::string("ab\0cd", 5), B_OK, "ab"},       {std::string("\0", 1), B_OK, ""},
	    {std::string("abc", 3), B_BAD_VALUE, "kept"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.bytes));
		BMessage message;
		ASSERT_EQ(
		    message.AddData("s", B_STRING_TYPE, c.bytes.data(), ssize_t(c.bytes.size()), false),
		    B_OK);
		BString string("kept");
		EXPECT_EQ(message.FindString("s", &string), c.status);
		EXPECT_STREQ(string.String(), c.text);
		const char* pointer = "kept";
		EXPECT_EQ(message.FindString("s", &pointer), c.status);
		EXPECT_STREQ(pointer, c.text);
	}
}

// A ref item's name ends at its first NUL, which must lie within the item:
// refs added as raw data may end without one, or hold one earlier.
TEST(MessageTest, ARefItemsNameEndsAtItsFirstNul)
{
	// Device 7, directory 9, then the name's bytes.
	const std::string header("\7\0\0\0\x09\0\0\0\0\0\0\0", 12);
	const struct {
		std::string bytes;
		status_t status;
		const char* name;
	} cases[] = {
	    {header + std::string("abc\0", 4), B_OK, "abc"},
	    {header + std::string("ab\0c", 4), B_OK, "ab"},
	    {header + std::string("\0", 1), B_OK, ""},
	    {header + "abc", B_BAD_VALUE, "kept"},
	    {header, B_BAD_VALUE, "kept"},
	    {header.substr(0, 8), B_BAD_VALUE, "kept"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.bytes));
		BMessage message;
		ASSERT_EQ(message.AddData("r", B_REF_TYPE, c.bytes.data(), ssize_t(c.bytes.size()), false),
		          B_OK);
		entry_ref ref;
		ref.device = 1;
		ref.directory = 2;
		ASSERT_EQ(ref.set_name("kept"), B_OK);
		EXPECT_EQ(message.FindRef("r", &ref), c.status);
		EXPECT_STREQ(ref.name, c.name);
		EXPECT_EQ(ref.device, c.status == B_OK ? dev_t(7) : dev_t(1));
		EXPECT_EQ(ref.directory, c.status == B_OK ? ino_t(9) : ino_t(2));
	}
}

// Whether a field's string items may be copied with their length as is
// is known of the field as a whole: an item with a NUL before its end,
// added to a field of plain ones or the other way round, by hand or in a
// flattened message (where a name met twice joins its fields), is still
// read up to its first NUL, and the plain items still whole.
TEST(MessageTest, StringItemsOfAFieldEachEndAtTheirFirstNul)
{
	const struct {
		const char* label;
		std::vector<std::string> items;
		bool fixed;
		std::vector<const char*> texts;
	} cases[] = {
	    {"plain", {std::string("one\0", 4), std::string("two\0", 4)}, false, {"one", "two"}},
	    {"plain, then a NUL inside",
	     {std::string("one\0", 4), std::string("t\0wo\0", 5)},
	     false,
	     {"one", "t"}},
	    {"a NUL inside, then plain",
	     {std::string("t\0wo\0", 5), std::string("two\0", 4)},
	     false,
	     {"t", "two"}},
	    {"plain, then two NULs",
	     {std::string("one\0", 4), std::string("x\0\0", 3)},
	     false,
	     {"one", "x"}},
	    {"fixed size", {std::string("abc\0", 4), std::string("d\0\0\0", 4)}, true, {"abc", "d"}},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		BMessage built;
		for (const std::string& item : c.items) {
			// Plain items go in as AddString adds them, the others as data.
			if (!c.fixed && item.find('\0') == item.size() - 1)
				ASSERT_EQ(built.AddString("s", item.c_str()), B_OK);
			else
				ASSERT_EQ(
				    built.AddData("s", B_STRING_TYPE, item.data(), ssize_t(item.size()), c.fixed),
				    B_OK);
		}
		// The same items in two fields whose names become one in the
		// flattened bytes: the second field's items join the first's.
		BMessage split;
		for (size_t i = 0; i < c.items.size(); i++) {
			const char* name = i == 0 ? "joined" : "joinee";
			ASSERT_EQ(split.AddData(name, B_STRING_TYPE, c.items[i].data(),
			                        ssize_t(c.items[i].size()), c.fixed),
			          B_OK);
		}
		std::vector<char> split_flat = flatten(split);
		const std::string flat_text(split_flat.begin(), split_flat.end());
		const size_t renamed = flat_text.find("joinee");
		ASSERT_NE(renamed, std::string::npos);
		std::memcpy(split_flat.data() + renamed, "joined", 6);

		std::vector<char> flat = flatten(built);
		BMessage unflattened;
		ASSERT_EQ(unflattened.Unflatten(flat.data(), flat.size()), B_OK);
		BMessage joined;
		ASSERT_EQ(joined.Unflatten(split_flat.data(), split_flat.size()), B_OK);
		const struct {
			const char* label;
			const BMessage* message;
			const char* name;
		} sources[] = {{"built", &built, "s"},
		               {"unflattened", &unflattened, "s"},
		               {"joined", &joined, "joined"}};
		for (const auto& source : sources) {
			SCOPED_TRACE(source.label);
			for (size_t i = 0; i < c.texts.size(); i++) {
				BString text("kept");
				EXPECT_EQ(source.message->FindString(source.name, int32(i), &text), B_OK);
				EXPECT_EQ(std::string(text.String(), size_t(text.Length())), c.texts[i]);
			}
			// The front item removed from a copy: the next one is first.
			BMessage copy(*source.message);
			ASSERT_EQ(copy.RemoveData(source.name, 0), B_OK);
			BString second;
			EXPECT_EQ(copy.FindString(source.name, &second), B_OK);
			EXPECT_EQ(std::string(second.String(), size_t(second.Length())), c.texts[1]);
		}
	}
}

TEST(MessageTest, GetInfoWalksFieldsByType)
{
	BMessage message;
	message.AddString("one", "1");
	message.AddInt32("two", 2);
	message.AddString("three", "3");
	message.AddString("three", "33");

	type_code type = 0;
	int32 count = 0;
	EXPECT_EQ(message.GetInfo("three", &type, &count), B_OK);
	EXPECT_EQ(type, type_code(B_STRING_TYPE));
	EXPECT_EQ(count, 2);

	char* name = nullptr;
	EXPECT_EQ(message.GetInfo(B_STRING_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "three");
	EXPECT_EQ(message.GetInfo(B_ANY_TYPE, 1, &name, &type, &count), B_OK);
	EXPECT_STREQ(name, "two");
	EXPECT_EQ(message.GetInfo(B_STRING_TYPE, 2, &name, &type), B_BAD_INDEX);
	EXPECT_EQ(message.GetInfo(B_RECT_TYPE, 0, &name, &type), B_BAD_TYPE);
	EXPECT_EQ(message.CountNames(B_STRING_TYPE), 2);
	EXPECT_EQ(message.CountNames(B_ANY_TYPE), 3);
}

void put32le(std::vector<char>& out, uint32 v)
{
	for (int i = 0; i < 4; i++)
		out.push_back(char((v >> (8 * i)) & 0xff));
}

// The published example: an int32 field of five items and a single string.
std::vector<char> published_example()
{
	std::vector<char> out;
	put32le(out, 0x464F4231);
	put32le(out, 0x60000001); // checksum over size 96, what 0, flags 1
	put32le(out, 96);
	put32le(out, 0);
	out.push_back(0x01);
	out.push_back(0x07);
	put32le(out, 'LONG');
	out.push_back(5);
	out.push_back(20);
	out.push_back(14);
	for (char c : std::string("ATTRIBUTE_MENU"))
		out.push_back(c);
	for (uint32 v : {8, 8, 6, 8, 6})
		put32le(out, v);
	out.push_back(0x0B);
	put32le(out, 'CSTR');
	out.push_back(24);
	out.push_back(5);
	for (char c : std::string("VALUE"))
		out.push_back(c);
	put32le(out, 18);
	for (char c : std::string("listar@freelists."))
		out.push_back(c);
	out.insert(out.end(), 3, '\0'); // the NUL and two bytes of padding
	out.push_back(0);
	return out;
}

BMessage published_message()
{
	BMessage message;
	for (int32 v : {8, 8, 6, 8, 6})
		message.AddInt32("ATTRIBUTE_MENU", v);
	message.AddString("VALUE", "listar@freelists.");
	return message;
}

TEST(MessageTest, FlattensThePublishedExampleByteForByte)
{
	std::vector<char> expected = published_example();
	ASSERT_EQ(expected.size(), 96u);
	EXPECT_EQ(flatten(published_message()), expected);
}

TEST(MessageTest, ReadsTheOtherByteOrder)
{
	// Big-endian: magic, checksum (wrong on purpose: never checked), size,
	// what 'ping', flags with a target token; an int32 pair, a point, a
	// string and a ref.
	std::vector<char> out;
	auto put32be = [&out](uint32 v) {
		for (int i = 3; i >= 0; i--)
			out.push_back(char((v >> (8 * i)) & 0xff));
	};
	auto put_name = [&out](const char* name) {
		out.push_back(char(std::strlen(name)));
		out.insert(out.end(), name, name + std::strlen(name));
	};
	put32be(0x464F4231);
	put32be(0xdeadbeef);
	size_t size_at = out.size();
	put32be(0);
	put32be('ping');
	out.push_back(0x03);
	put32be(77); // target token
	out.push_back(0x07);
	put32be(B_INT32_TYPE);
	out.push_back(2);
	out.push_back(8);
	put_name("ints");
	put32be(uint32(-2));
	put32be(0x01020304);
	out.push_back(0x0F);
	put32be(B_POINT_TYPE);
	out.push_back(8);
	put_name("pt");
	float x = 1.5f, y = -8.25f;
	uint32 bits;
	std::memcpy(&bits, &x, 4);
	put32be(bits);
	std::memcpy(&bits, &y, 4);
	put32be(bits);
	// A single string in the long (not mini) form.
	out.push_back(0x09);
	put32be(B_STRING_TYPE);
	put32be(8);
	put_name("s");
	put32be(3);
	out.insert(out.end(), {'h', 'i', '\0', '\0'});
	out.push_back(0x0B);
	put32be(B_REF_TYPE);
	out.push_back(24);
	put_name("r");
	put32be(16);
	put32be(9);
	put32be(0);
	put32be(0x1234);
	out.insert(out.end(), {'a', 'b', 'c', '\0', 0, 0, 0, 0});
	out.push_back(0);
	uint32 total = uint32(out.size());
	for (int i = 0; i < 4; i++)
		out[size_at + size_t(i)] = char((total >> (8 * (3 - i))) & 0xff);

	BMessage message;
	ASSERT_EQ(message.Unflatten(out.data(), out.size()), B_OK);
	EXPECT_EQ(message.what, uint32('ping'));
	int32 value = 0;
	EXPECT_EQ(message.FindInt32("ints", 0, &value), B_OK);
	EXPECT_EQ(value, -2);
	EXPECT_EQ(message.FindInt32("ints", 1, &value), B_OK);
	EXPECT_EQ(value, 0x01020304);
	BPoint point;
	EXPECT_EQ(message.FindPoint("pt", &point), B_OK);
	EXPECT_EQ(point, BPoint(1.5f, -8.25f));
	const char* text = nullptr;
	EXPECT_EQ(message.FindString("s", &text), B_OK);
	EXPECT_STREQ(text, "hi");
	entry_ref ref;
	EXPECT_EQ(message.FindRef("r", &ref), B_OK);
	EXPECT_EQ(ref.device, dev_t(9));
	EXPECT_EQ(ref.directory, ino_t(0x1234));
	EXPECT_STREQ(ref.name, "abc");

	// Written back in this machine's order, it reads the same.
	BMessage again;
	std::vector<char> native = flatten(message);
	ASSERT_EQ(again.Unflatten(native.data(), native.size()), B_OK);
	EXPECT_EQ(flatten(again), native);
}

BMessage nested_chain(int depth)
{
	BMessage message('leaf');
	message.AddInt32("depth", depth);
	for (int i = 0; i < depth; i++) {
		BMessage outer('nest');
		outer.AddMessage("inner", &message);
		message = outer;
	}
	return message;
}

void expect_empty_and_usable(BMessage& message)
{
	EXPECT_EQ(message.what, 0u);
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.AddString("after", "works"), B_OK);
	const char* s = nullptr;
	EXPECT_EQ(message.FindString("after", &s), B_OK);
	EXPECT_STREQ(s, "works");
}

TEST(MessageTest, EveryTruncationFailsAndLeavesAnEmptyMessage)
{
	std::vector<char> flat = flatten(every_kind());
	for (size_t length = 0; length < flat.size(); length++) {
		SCOPED_TRACE(length);
		BMessage message = every_kind();
		EXPECT_EQ(message.Unflatten(flat.data(), length), B_BAD_VALUE);
		expect_empty_and_usable(message);

		BMemoryIO stream(flat.data(), length);
		BMessage from_stream('keep');
		EXPECT_NE(from_stream.Unflatten(&stream), B_OK);
		expect_empty_and_usable(from_stream);
	}
}

TEST(MessageTest, CorruptInputFailsWithAStatus)
{
	const std::vector<char> good = published_example();
	// Offsets in the example: 8 total size, 17 first field's flags, 22 its
	// count, 23 its length, 24 its name length, 59 second field's flags,
	// 64 its length, 71 its item's size word.
	auto patched = [&good](size_t at, std::vector<unsigned char> bytes) {
		std::vector<char> out = good;
		for (size_t i = 0; i < bytes.size(); i++)
			out[at + i] = char(bytes[i]);
		return out;
	};
	std::vector<char> no_end = good;
	no_end.pop_back();
	no_end[8] = char(no_end.size());

	struct Case {
		const char* what;
		std::vector<char> data;
	} cases[] = {
	    {"junk magic", patched(0, {'J', 'U', 'N', 'K'})},
	    {"FOB2", patched(0, {'2', 'B', 'O', 'F'})},
	    {"1FMH", patched(0, {'H', 'M', 'F', '1'})},
	    {"size beyond the data", patched(8, {0xff, 0xff, 0, 0})},
	    {"size below a header", patched(8, {5, 0, 0, 0})},
	    {"no end marker", no_end},
	    {"zero count", patched(22, {0})},
	    {"count not dividing the length", patched(22, {3})},
	    {"int32 items of two bytes", patched(22, {10})},
	    {"field length beyond the message", patched(23, {200})},
	    {"name length beyond the data", patched(24, {250})},
	    {"empty name", patched(24, {0})},
	    {"name with a NUL", patched(25, {0})},
	    {"item size beyond the field", patched(71, {40})},
	    {"long count far too large",
	     [&] {
		     // Drop "mini" from the first field: its count and length
		     // are then read as 32-bit numbers from the following bytes.
		     return patched(17, {0x05});
	     }()},
	    {"int32 field of variable items", patched(60, {'G', 'N', 'O', 'L'})},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		BMessage message = published_message();
		EXPECT_EQ(message.Unflatten(c.data.data(), c.data.size()), B_BAD_VALUE);
		expect_empty_and_usable(message);
	}

	BMessage message;
	EXPECT_EQ(message.Unflatten(static_cast<const char*>(nullptr)), B_BAD_VALUE);
	expect_empty_and_usable(message);
}

TEST(MessageTest, NestingIsBounded)
{
	BMessage fine;
	std::vector<char> flat = flatten(nested_chain(BMessage::kMaxNestingDepth));
	ASSERT_EQ(fine.Unflatten(flat.data(), flat.size()), B_OK);
	BMessage bomb('keep');
	flat = flatten(nested_chain(BMessage::kMaxNestingDepth + 1));
	EXPECT_EQ(bomb.Unflatten(flat.data(), flat.size()), B_BAD_VALUE);
	expect_empty_and_usable(bomb);
}

TEST(MessageTest, StreamRefusesAnAnnouncedSizeAboveTheLimit)
{
	std::vector<char> header = published_example();
	uint32 huge = uint32(BMessage::kMaxFlattenedSize + 1);
	std::memcpy(&header[8], &huge, 4);
	BMemoryIO stream(header.data(), header.size());
	BMessage message('keep');
	EXPECT_EQ(message.Unflatten(&stream), B_BAD_VALUE);
	expect_empty_and_usable(message);
}

std::string dump(const BMessage& message)
{
	testing::internal::CaptureStdout();
	message.PrintToStream();
	return testing::internal::GetCapturedStdout();
}

// A dump is not flushed on its own: it goes through stdout's buffer, so it
// keeps its place among the printf lines around it.
TEST(MessageTest, DumpKeepsItsPlaceAmongOtherOutput)
{
	BMessage first('frst');
	first.AddString("name", "one");
	BMessage second;
	second.AddInt32("count", 2);
	testing::internal::CaptureStdout();
	std::printf("before\n");
	first.PrintToStream();
	std::fputs("between\n", stdout);
	second.PrintToStream();
	std::printf("after\n");
	EXPECT_EQ(testing::internal::GetCapturedStdout(),
	          "before\n"
	          "BMessage: what = frst (0x66727374, or 1718776692)\n"
	          "    entry           name, type='CSTR', c=1, size= 4, data[0]: \"one\"\n"
	          "between\n"
	          "BMessage: what =  (0x0, or 0)\n"
	          "    entry          count, type='LONG', c=1, size= 4, data[0]: 0x2 (2, '')\n"
	          "after\n");
}

// The dump's text is reused for a message that is an unchanged copy of
// the one dumped before; a copy changed in any way is dumped afresh.
TEST(MessageTest, DumpOfAChangedCopyShowsTheChange)
{
	BMessage original('orig');
	original.AddString("q", "a");
	original.AddString("q", "b");
	const std::string head = "BMessage: what = orig (0x6f726967, or 1869769063)\n";
	const std::string both =
	    "    entry              q, type='CSTR', c=2, size= 2, data[0]: \"a\"\n"
	    "                                                     data[1]: \"b\"\n";
	const struct {
		const char* label;
		std::function<void(BMessage*)> change;
		std::string text;
	} cases[] = {
	    {"unchanged", [](BMessage*) {}, head + both},
	    {"front item removed", [](BMessage* m) { m->RemoveData("q", 0); },
	     head + "    entry              q, type='CSTR', c=1, size= 2, data[0]: \"b\"\n"},
	    {"last item removed", [](BMessage* m) { m->RemoveData("q", 1); },
	     head + "    entry              q, type='CSTR', c=1, size= 2, data[0]: \"a\"\n"},
	    {"code changed", [](BMessage* m) { m->what = 0; },
	     "BMessage: what =  (0x0, or 0)\n" + both},
	    {"item added", [](BMessage* m) { m->AddString("q", "c"); },
	     head + "    entry              q, type='CSTR', c=3, size= 2, data[0]: \"a\"\n"
	            "                                                     data[1]: \"b\"\n"
	            "                                                     data[2]: \"c\"\n"},
	    {"field removed", [](BMessage* m) { m->RemoveName("q"); }, head},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		EXPECT_EQ(dump(original), head + both);
		BMessage copy(original);
		c.change(&copy);
		EXPECT_EQ(dump(copy), c.text);
	}
}

TEST(MessageTest, DumpShowsCodeAndFields)
{
	BMessage message = published_message();
	EXPECT_EQ(
	    dump(message),
	    "BMessage: what =  (0x0, or 0)\n"
	    "    entry ATTRIBUTE_MENU, type='LONG', c=5, size= 4, data[0]: 0x8 (8, '')\n"
	    "                                                     data[1]: 0x8 (8, '')\n"
	    "                                                     data[2]: 0x6 (6, '')\n"
	    "                                                     data[3]: 0x8 (8, '')\n"
	    "                                                     data[4]: 0x6 (6, '')\n"
	    "    entry          VALUE, type='CSTR', c=1, size=18, data[0]: \"listar@freelists.\"\n");

	BMessage other('cutt');
	other.AddString("format", "%s%n\\");
	other.AddPoint("winloc", BPoint(10, 20.5f));
	other.AddInt32("code", 'abou');
	BMessage inner('in  ');
	inner.AddBool("yes", true);
	other.AddMessage("m", &inner);
	EXPECT_EQ(
	    dump(other),
	    "BMessage: what = cutt (0x63757474, or 1668641908)\n"
	    "    entry         format, type='CSTR', c=1, size= 6, data[0]: \"%s%n\\\"\n"
	    "    entry         winloc, type='BPNT', c=1, size= 8, data[0]: BPoint(x:10.0, y:20.5)\n"
	    "    entry           code, type='LONG', c=1, size= 4, data[0]: 0x61626f75 (1633841013, "
	    "'abou')\n"
	    "    entry              m, type='MSGG', c=1, size=29, data[0]: BMessage: what = in   "
	    "(0x696e2020, or 1768824864)\n"
	    "            entry            yes, type='BOOL', c=1, size= 1, data[0]: true\n");
}

} // namespace
