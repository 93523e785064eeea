#include <String.h>

#include <gtest/gtest.h>

#include <string>

TEST(StringTest, NullAndEmptyAreTheSameEmptyString)
{
	BString fromNull(static_cast<const char*>(nullptr));
	BString empty;
	ASSERT_NE(fromNull.String(), nullptr);
	EXPECT_STREQ(fromNull.String(), "");
	EXPECT_EQ(fromNull.Length(), 0);
	EXPECT_TRUE(fromNull == empty);
	EXPECT_TRUE(fromNull == static_cast<const char*>(nullptr));
	EXPECT_TRUE(empty == "");
	empty.SetTo(nullptr);
	EXPECT_STREQ(empty.String(), "");
}

TEST(StringTest, TruncateTable)
{
	struct Case {
		const char* start;
		int32 length;
		const char* expected;
	};
	const Case cases[] = {
	    {"Notes", 3, "Not"},   {"Notes", 0, ""},  {"Notes", 5, "Notes"},
	    {"Notes", 9, "Notes"}, {"Notes", -1, ""}, {"", 2, ""},
	};
	for (const Case& c : cases) {
		for (bool lazy : {true, false}) {
			BString s(c.start);
			s.Truncate(c.length, lazy);
			EXPECT_STREQ(s.String(), c.expected) << c.start << " to " << c.length;
			EXPECT_EQ(s.Length(), static_cast<int32>(std::string(c.expected).size()));
		}
	}
}

TEST(StringTest, PrependAppendAndCopiesAreIndependent)
{
	BString label("file.txt");
	BString copy(label);
	label.Prepend("File: ");
	label += " (1)";
	label.Append(nullptr);
	label.Prepend(nullptr);
	EXPECT_STREQ(label.String(), "File: file.txt (1)");
	EXPECT_STREQ(copy.String(), "file.txt");

	BString self("ab");
	self.Append(self);
	self.Prepend(self.String());
	EXPECT_STREQ(self.String(), "abababab");
}

TEST(StringTest, LengthCountsBytesAndStopsAtNul)
{
	BString utf8("\xC3\xA9t\xC3\xA9");
	EXPECT_EQ(utf8.Length(), 5);

	const char bytes[] = {'a', 'b', '\0', 'c'};
	BString cut;
	cut.SetTo(bytes, 4);
	EXPECT_EQ(cut.Length(), 2);
	BString prefix(bytes, 1);
	EXPECT_STREQ(prefix.String(), "a");
	BString noNul;
	noNul.SetTo("abcdef", 3);
	EXPECT_STREQ(noNul.String(), "abc");
}

TEST(StringTest, ComparisonIsExactAndCaseSensitive)
{
	BString value("Title");
	EXPECT_TRUE(value == "Title");
	EXPECT_TRUE("Title" == value);
	EXPECT_TRUE(value != "title");
	EXPECT_TRUE(value != "Title ");
	EXPECT_TRUE(value != "Titl");
	EXPECT_TRUE(BString("A") < BString("B"));
	EXPECT_FALSE(BString("B") < BString("A"));
	BString assigned;
	assigned = value;
	assigned = assigned;
	EXPECT_TRUE(assigned == value);
	assigned = "other";
	EXPECT_TRUE(assigned != value);
}

// Texts on either side of what the object holds itself, and changes that
// carry one across: each step checked against std::string doing the same,
// including a string fed its own bytes.
TEST(StringTest, ChangesAcrossTheInlineLengthKeepEveryByte)
{
	const std::string shorter(BString::kInlineLength, 's');
	const std::string longer(BString::kInlineLength * 3 + 1, 'l');
	struct Case {
		const char* what;
		std::string start;
		void (*change)(BString*);
		void (*expected)(std::string*);
	};
	const Case cases[] = {
	    {"append past the inline length", shorter, [](BString* s) { s->Append("xy"); },
	     [](std::string* s) { s->append("xy"); }},
	    {"append itself", longer, [](BString* s) { s->Append(*s); },
	     [](std::string* s) { s->append(std::string(*s)); }},
	    {"prepend its own tail", shorter, [](BString* s) { s->Prepend(s->String() + 60); },
	     [](std::string* s) { s->insert(0, s->substr(60)); }},
	    {"set to its own tail", longer, [](BString* s) { s->SetTo(s->String() + 10, 100); },
	     [](std::string* s) { *s = s->substr(10, 100); }},
	    {"a long copy then a short one", longer,
	     [](BString* s) {
		     BString copy(*s);
		     copy = "tiny";
		     *s = copy;
	     },
	     [](std::string* s) { *s = "tiny"; }},
	    {"truncate back inside, not lazy", longer, [](BString* s) { s->Truncate(5, false); },
	     [](std::string* s) { s->resize(5); }},
	    {"truncate on the heap, not lazy", longer, [](BString* s) { s->Truncate(100, false); },
	     [](std::string* s) { s->resize(100); }},
	    {"one character at a time", "",
	     [](BString* s) {
		     for (int i = 0; i < 200; i++)
			     *s += char('a' + i % 26);
	     },
	     [](std::string* s) {
		     for (int i = 0; i < 200; i++)
			     *s += char('a' + i % 26);
	     }},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		BString string(c.start.c_str());
		std::string expected = c.start;
		c.change(&string);
		c.expected(&expected);
		EXPECT_EQ(std::string(string.String()), expected);
		EXPECT_EQ(string.Length(), int32(expected.size()));
		string.Append("!");
		EXPECT_EQ(std::string(string.String()), expected + "!");
	}
}
