#include <DataIO.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(DataIOTest, MallocIOGrowsAndReadsBack)
{
	BMallocIO stream;
	EXPECT_EQ(stream.BufferLength(), 0u);
	ASSERT_EQ(stream.Write("hello", 5), 5);
	ASSERT_EQ(stream.Write(" world", 6), 6);
	EXPECT_EQ(stream.Position(), 11);
	EXPECT_EQ(std::string(static_cast<const char*>(stream.Buffer()), stream.BufferLength()),
	          "hello world");

	// A write past the end leaves zeros in the gap.
	ASSERT_EQ(stream.WriteAt(14, "!", 1), 1);
	EXPECT_EQ(stream.BufferLength(), 15u);
	EXPECT_EQ(std::memcmp(static_cast<const char*>(stream.Buffer()) + 11, "\0\0\0!", 4), 0);

	ASSERT_EQ(stream.Seek(6, SEEK_SET), 6);
	char buffer[16] = {};
	EXPECT_EQ(stream.Read(buffer, 5), 5);
	EXPECT_STREQ(buffer, "world");
	EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 4);
	EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 0);

	off_t size = 0;
	ASSERT_EQ(stream.SetSize(5), B_OK);
	ASSERT_EQ(stream.GetSize(&size), B_OK);
	EXPECT_EQ(size, 5);
}

TEST(DataIOTest, SeekTable)
{
	struct Case {
		off_t position;
		uint32 mode;
		off_t expected;
	};
	// From position 4 of a 10-byte stream.
	const Case cases[] = {
	    {0, SEEK_SET, 0},
	    {3, SEEK_CUR, 7},
	    {-4, SEEK_CUR, 0},
	    {-1, SEEK_END, 9},
	    {5, SEEK_END, 15},
	    {-11, SEEK_END, B_BAD_VALUE},
	    {-1, SEEK_SET, B_BAD_VALUE},
	    {0, 99, B_BAD_VALUE},
	    {INT64_MAX, SEEK_END, B_BAD_VALUE},
	};
	const char data[10] = {};
	for (const Case& c : cases) {
		BMallocIO growable;
		ASSERT_EQ(growable.Write(data, sizeof(data)), 10);
		BMemoryIO fixed(static_cast<const void*>(data), sizeof(data));
		for (BPositionIO* stream :
		     {static_cast<BPositionIO*>(&growable), static_cast<BPositionIO*>(&fixed)}) {
			ASSERT_EQ(stream->Seek(4, SEEK_SET), 4);
			EXPECT_EQ(stream->Seek(c.position, c.mode), c.expected)
			    << c.position << " mode " << c.mode;
			// A refused seek keeps the position.
			if (c.expected < 0) {
				EXPECT_EQ(stream->Position(), 4);
			}
		}
	}
}

TEST(DataIOTest, MemoryIOOverConstDataIsReadOnly)
{
	const char text[] = "abcdef";
	BMemoryIO stream(static_cast<const void*>(text), 6);
	char buffer[8] = {};
	EXPECT_EQ(stream.Read(buffer, 4), 4);
	EXPECT_STREQ(buffer, "abcd");
	EXPECT_EQ(stream.Read(buffer, 8), 2);
	EXPECT_EQ(stream.Read(buffer, 8), 0);
	EXPECT_EQ(stream.ReadAt(100, buffer, 8), 0);
	EXPECT_EQ(stream.Write("x", 1), B_NOT_ALLOWED);
	EXPECT_EQ(stream.SetSize(2), B_NOT_ALLOWED);
	EXPECT_STREQ(text, "abcdef");

	char writable[4] = {'-', '-', '-', '-'};
	BMemoryIO bounded(static_cast<void*>(writable), sizeof(writable));
	EXPECT_EQ(bounded.WriteAt(2, "xyz", 3), 2);
	EXPECT_EQ(bounded.WriteAt(4, "x", 1), B_BAD_VALUE);
	EXPECT_EQ(std::string(writable, 4), "--xy");
}
