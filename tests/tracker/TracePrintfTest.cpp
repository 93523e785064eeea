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
	    // Written here: text, %s, %d and %%.
	    PRINT_CASE("\nDropwell -- process_refs()\n"),
	    PRINT_CASE("Written: '%s'\t'%s'\t%d written bytes.\n", "xdg.comment", "Scanned", 8),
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
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.call);
		const Output mine = printed(c.ours);
		const Output theirs = printed(c.libc);
		EXPECT_EQ(mine.text, theirs.text);
		EXPECT_EQ(mine.result, theirs.result);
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
