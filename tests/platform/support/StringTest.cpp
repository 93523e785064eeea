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
