// The host's printf against the C library's: the same bytes and the same
// result for the formats it writes itself and for those it hands on, and
// the same failure when the stream fails.
#include "TracePrintf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

// A null string the compiler cannot see through, so that the call that
// prints it compiles as any other.
extern const char* null_string;
const char* null_string = nullptr;

namespace {

__attribute__((format(printf, 2, 3))) int ours(FILE* stream, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	const int result = wellkit::trace_vfprintf(stream, format, args);
	va_end(args);
	return result;
}

struct Output {
	std::string text;
	int result;
};

// What a call writes into a memory stream, and returns.
template <typename Print> Output printed(Print print)
{
	char* bytes = nullptr;
	size_t size = 0;
	FILE* stream = open_memstream(&bytes, &size);
	EXPECT_NE(stream, nullptr);
	const int result = print(stream);
	std::fclose(stream);
	Output output{std::string(bytes, size), result};
	std::free(bytes);
	return output;
}

const std::string kLong(5000, 'v');

#define PRINT_CASE(...)                                                                            \
	{                                                                                              \
#__VA_ARGS__,                                                                              \
		    [](FILE *                                                                              \
		       f) { return ours(f, __VA_ARGS__); }, [](FILE *                                      \
			                                           f) { return std::fprintf(f, __VA_ARGS__); } \
	}

struct Case {
	const char* call;
	int (*ours)(FILE*);
	int (*libc)(FILE*);
};

TEST(TracePrintfTest, WritesWhatTheCLibraryWrites)
{
	const Case cases[] = {
	    // Written here: text, %s, %d and %%; first the add-ons' own lines.
	    PRINT_CASE("\nDropwell -- process_refs()\n"),
	    PRINT_CASE("Written: '%s'\t'%s'\t%d written bytes.\n", "xdg.comment", "Scanned", 8),
	    PRINT_CASE("Written: '%s'\t'%s'\t%d written bytes.\n", "xdg.origin.url",
	               "https://example.org/collections/letters/1932/index.html", 56),
	    PRINT_CASE("Attribute value not saved properly. %d written bytes. Length of value %d", -1,
	               21),
	    PRINT_CASE("BMessage contains %d refs.\n", 100000),
	    PRINT_CASE("FindRef(\"refs\") and node.SetTo failed. index: %d\n", 3),
	    PRINT_CASE("BMessage clipper is NULL. :("),
	    PRINT_CASE("added strings '%s' and '%s' to clipboard.\n", "xdg.tags", "a,b"),
	    PRINT_CASE("Attr name:  %s\n", "xdg.language"),
	    PRINT_CASE("value: %s\n\n", "en"),
	    PRINT_CASE("%%"),
	    PRINT_CASE("%%%%%s%%", "x"),
	    PRINT_CASE("%d %d %d %d", 0, -1, INT_MAX, INT_MIN),
	    PRINT_CASE("100%% of %s%%", "it"),
	    PRINT_CASE("%s|%s", "", null_string),
	    PRINT_CASE("long: %s, again: %s.", kLong.c_str(), kLong.c_str()),
	    PRINT_CASE("%s", ""),
	    PRINT_CASE("%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s", "1", "2", "3", "4", "5", "6", "7", "8",
	               "9", "10", "11", "12", "13", "14", "15", "16", "17"),
	    // Handed to the C library: anything else.
	    PRINT_CASE("[%5d|%-4s|%.2s]", 42, "ab", "xyz"),
	    PRINT_CASE("%x %c %ld %u %p", 255u, 'q', 1L << 40, 7u, static_cast<void*>(nullptr)),
	    PRINT_CASE("%s and then %.1f", "text", 2.5),
	    PRINT_CASE("Attr size:  %lld\n", 1LL << 40),
	    PRINT_CASE("Read bytes: %zd\n\n", ssize_t(-1)),
	    PRINT_CASE("%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s%%", "1", "2", "3", "4", "5", "6", "7", "8",
	               "9", "10", "11", "12", "13", "14", "15", "16"),
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.call);
		const Output mine = printed(c.ours);
		const Output theirs = printed(c.libc);
		EXPECT_EQ(mine.text, theirs.text);
		EXPECT_EQ(mine.result, theirs.result);
	}
}

// Formats whose bytes are known only when the test runs, printed with
// one string and one int as every format below takes them (or fewer).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
int ours_at(FILE* stream, const char* format, const char* string, int number)
{
	return ours(stream, format, string, number);
}
int libc_at(FILE* stream, const char* format, const char* string, int number)
{
	return std::fprintf(stream, format, string, number);
}
#pragma GCC diagnostic pop

// What each printf writes for a run of formats, all put in turn at the
// same address (where each is printed twice, as a trace repeats its
// lines), or each at an address of its own; each call's result follows
// its output in brackets.
Output printed_at(int (*print)(FILE*, const char*, const char*, int),
                  const std::vector<std::string>& formats, bool same_address)
{
	return printed([&](FILE* f) {
		std::vector<std::vector<char>> places(same_address ? 1 : formats.size());
		int calls = 0;
		for (int round = 0; round < 2; round++) {
			for (size_t i = 0; i < formats.size(); i++) {
				std::vector<char>& place = places[same_address ? 0 : i];
				if (same_address) {
					place.assign(320, '\0');
					std::copy(formats[i].begin(), formats[i].end(), place.begin());
				} else if (place.empty()) {
					place.assign(formats[i].begin(), formats[i].end());
					place.push_back('\0');
				}
				for (int again = 0; again < (same_address ? 2 : 1); again++) {
					const int result = print(f, place.data(), "xdg.tags", -37);
					calls++;
					std::fprintf(f, "[%d]", result);
				}
			}
		}
		return calls;
	});
}

// Each format's bytes decide what is written, whatever format was at its
// address at the call before: changed by one byte, cut shorter or made
// longer, given a conversion that is written here or one that is not, and
// formats too long for what the host keeps of them.
TEST(TracePrintfTest, WritesTheBytesNowAtTheFormatsAddress)
{
	const std::vector<std::string> formats = {
	    "Written: '%s'\t%d written bytes.\n",
	    "Written: '%s'\t%d written bytes!\n",
	    "Written: '%s'\n",
	    "Written: '%s'\t%d written bytes, and a longer line after it.\n",
	    "Written: '%5s'\t%-3d|\n",
	    "Written: '%s'\t%d written bytes.\n",
	    "100%% '%s'",
	    "",
	    "%",
	    "%s and a lone %",
	    "no conversion at all",
	    // 239, 240 and 241 bytes: the longest the host keeps is 240.
	    std::string(232, 'a') + " %s %d\n",
	    std::string(233, 'b') + " %s %d\n",
	    std::string(234, 'c') + " %s %d\n",
	    std::string(300, 'd') + "%s %d\n",
	    std::string(300, 'e') + "%s %x\n",
	};
	for (const bool same_address : {true, false}) {
		SCOPED_TRACE(same_address ? "one address" : "an address each");
		const Output mine = printed_at(ours_at, formats, same_address);
		const Output theirs = printed_at(libc_at, formats, same_address);
		EXPECT_EQ(mine.text, theirs.text);
		EXPECT_EQ(mine.result, theirs.result);
	}
}

// Many formats met in turn, more than the host keeps: each is written as
// the C library writes it, whichever it keeps.
TEST(TracePrintfTest, WritesManyFormatsInTurnAsTheCLibraryDoes)
{
	std::vector<std::string> formats;
	for (int i = 0; i < 100; i++)
		formats.push_back("line " + std::to_string(i) + ": '%s'\t%d" +
		                  std::string(size_t(i % 7), '.') + "\n");
	const Output mine = printed_at(ours_at, formats, false);
	const Output theirs = printed_at(libc_at, formats, false);
	EXPECT_EQ(mine.text, theirs.text);
	EXPECT_EQ(mine.result, theirs.result);
}

// A fully buffered stream with a buffer of any size, lines that fill it
// exactly or cross its end: the file holds what the C library writes.
TEST(TracePrintfTest, FillsABufferOfAnySizeAsTheCLibraryDoes)
{
	const auto file_of = [](size_t buffer, bool mine) {
		FILE* f = std::tmpfile();
		EXPECT_NE(f, nullptr);
		std::vector<char> bytes(buffer);
		EXPECT_EQ(std::setvbuf(f, bytes.data(), _IOFBF, buffer), 0);
		for (int i = 0; i < 60; i++) {
			const char* value = i % 3 == 0 ? "en" : i % 3 == 1 ? "Scanned at the library" : "";
			if (mine) {
				ours(f, "Written: '%s'\t'%s'\t%d written bytes.\n", "xdg.language", value, i);
				wellkit::trace_puts(f, i % 2 == 0 ? "LOCK()" : "");
				ours(f, "%d", i);
			} else {
				std::fprintf(f, "Written: '%s'\t'%s'\t%d written bytes.\n", "xdg.language", value,
				             i);
				std::fprintf(f, "%s\n", i % 2 == 0 ? "LOCK()" : "");
				std::fprintf(f, "%d", i);
			}
		}
		std::fflush(f);
		std::string text(size_t(std::ftell(f)), '\0');
		std::rewind(f);
		EXPECT_EQ(std::fread(&text[0], 1, text.size(), f), text.size());
		std::fclose(f);
		return text;
	};
	for (size_t buffer : {1, 2, 15, 16, 17, 31, 47, 48, 49, 64, 100, 4096}) {
		SCOPED_TRACE(buffer);
		EXPECT_EQ(file_of(buffer, true), file_of(buffer, false));
	}
}

// puts writes the text and a new line, as the C library's does, and says
// how many bytes.
TEST(TracePrintfTest, PutsWritesTheLineAsTheCLibraryDoes)
{
	const std::string kLongLine(5000, 'p');
	for (const char* text : {"LOCK()", "", "clipper is not NULL. Good.", kLongLine.c_str()}) {
		SCOPED_TRACE(text);
		const Output mine = printed([text](FILE* f) { return wellkit::trace_puts(f, text); });
		const Output theirs = printed([text](FILE* f) {
			std::fputs(text, f);
			return std::fputc('\n', f);
		});
		EXPECT_EQ(mine.text, theirs.text);
		EXPECT_EQ(mine.result, int(theirs.text.size()));
	}
}

// A stream that refuses the bytes: printf's result is negative and the
// stream keeps the error, which the host reads at its end.
TEST(TracePrintfTest, FailsAsTheStreamFails)
{
	FILE* full = std::fopen("/dev/full", "w");
	ASSERT_NE(full, nullptr);
	ASSERT_EQ(std::setvbuf(full, nullptr, _IONBF, 0), 0);
	EXPECT_LT(ours(full, "Written: '%s'\t%d written bytes.\n", "xdg.tags", 21), 0);
	EXPECT_NE(std::ferror(full), 0);
	std::clearerr(full);
	EXPECT_EQ(wellkit::trace_puts(full, "LOCK()"), EOF);
	EXPECT_NE(std::ferror(full), 0);
	std::fclose(full);
}

// A stream oriented to wide characters takes no bytes from either, as
// from the C library's own.
TEST(TracePrintfTest, AWideStreamIsRefusedAsTheCLibraryRefusesIt)
{
	const auto wide = [](int (*print)(FILE*)) {
		FILE* f = std::tmpfile();
		EXPECT_NE(f, nullptr);
		EXPECT_GT(fwide(f, 1), 0);
		Output output{"", print(f)};
		std::fflush(f);
		output.text = std::to_string(std::ftell(f)) + " bytes";
		std::fclose(f);
		return output;
	};
	const Output mine = wide([](FILE* f) { return ours(f, "Written: '%s'\n", "a"); });
	const Output theirs = wide([](FILE* f) { return std::fprintf(f, "Written: '%s'\n", "a"); });
	EXPECT_EQ(mine.text, theirs.text);
	EXPECT_EQ(mine.result, theirs.result);
	const Output line = wide([](FILE* f) { return wellkit::trace_puts(f, "LOCK()"); });
	const Output libc_line = wide([](FILE* f) { return std::fputs("LOCK()", f); });
	EXPECT_EQ(line.text, libc_line.text);
	EXPECT_EQ(line.result, EOF);
	EXPECT_EQ(libc_line.result, EOF);
}

// The lines go through the stream's buffer, in order with the other
// writes to it.
TEST(TracePrintfTest, KeepsItsPlaceAmongTheStreamsWrites)
{
	const Output output = printed([](FILE* f) {
		std::fputs("LOCK()\n", f);
		const int result = ours(f, "Written: '%s'\n", "a");
		std::fputc('\n', f);
		return result;
	});
	EXPECT_EQ(output.text, "LOCK()\nWritten: 'a'\n\n");
	EXPECT_EQ(output.result, 13);
}

// Threads that print at once each get their lines whole, none cut into
// another's.
TEST(TracePrintfTest, LinesFromThreadsAtOnceStayWhole)
{
	const int kLines = 2000;
	const Output output = printed([](FILE* f) {
		std::vector<std::thread> threads;
		for (const char* who : {"first", "second", "third"})
			threads.emplace_back([f, who] {
				for (int i = 0; i < kLines; i++)
					ours(f, "Written: '%s'\t'%d'\n", who, i);
			});
		for (std::thread& thread : threads)
			thread.join();
		return 0;
	});
	size_t lines = 0;
	size_t start = 0;
	while (start < output.text.size()) {
		const size_t end = output.text.find('\n', start);
		ASSERT_NE(end, std::string::npos);
		const std::string line = output.text.substr(start, end - start);
		EXPECT_TRUE(line.rfind("Written: 'first'\t'", 0) == 0 ||
		            line.rfind("Written: 'second'\t'", 0) == 0 ||
		            line.rfind("Written: 'third'\t'", 0) == 0)
		    << line;
		lines++;
		start = end + 1;
	}
	EXPECT_EQ(lines, size_t(3 * kLines));
}

} // namespace
