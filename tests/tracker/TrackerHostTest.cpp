// The host's parts that decide a run with slices on their own: which of
// two exit statuses a run reports, and which add-on files use windows.
#include <gtest/gtest.h>

#include <string>

#include "AddOnImage.h"
#include "BuiltPaths.h"
#include "TempDir.h"
#include "TrackerHost.h"

namespace wellkit::test {
namespace {

TEST(TrackerHostTest, TheWeightierOfTwoStatusesIsReported)
{
	struct Case {
		int a;
		int b;
		int reported;
	};
	// In the order 1, 2, 4, 3, 5, 0; a slice ended by a signal before all.
	const Case cases[] = {
	    {0, 0, 0}, {5, 0, 5}, {3, 5, 3},     {4, 3, 4},     {2, 4, 2}, {1, 2, 1},
	    {1, 5, 1}, {4, 5, 4}, {139, 1, 139}, {137, 0, 137}, {3, 3, 3}, {0, 1, 1},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(std::to_string(c.a) + " and " + std::to_string(c.b));
		EXPECT_EQ(TrackerHost::weightier_status(c.a, c.b), c.reported);
		EXPECT_EQ(TrackerHost::weightier_status(c.b, c.a), c.reported);
	}
}

TEST(TrackerHostTest, AddOnsThatImportWindowMembersUseWindows)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const std::string text = dir.file("text");
	ASSERT_TRUE(write_file(text, "not an add-on\n"));
	struct Case {
		const char* what;
		std::string path;
		bool windows;
	};
	const Case cases[] = {
	    {"the Copy add-on", addon_path("Dupwell"), true},
	    {"the Cut add-on", addon_path("Snipwell"), true},
	    {"the Paste add-on, which shows only alerts as a program", addon_path("Dropwell"), false},
	    {"a file that is not an ELF object", text, false},
	    {"a missing file", dir.file("missing"), false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		if (c.path.find("/add-ons/") != std::string::npos && !is_built(c.path))
			GTEST_SKIP() << "not built: " << c.path;
		EXPECT_EQ(AddOnImage::uses_windows(c.path), c.windows);
	}
	// Cut short inside its section headers, the Copy add-on is not read
	// past its end.
	const std::string whole = read_file(addon_path("Dupwell"));
	ASSERT_GT(whole.size(), 4096u);
	const std::string cut = dir.file("cut");
	ASSERT_TRUE(write_file(cut, whole.substr(0, whole.size() - 64)));
	EXPECT_FALSE(AddOnImage::uses_windows(cut));
}

} // namespace
} // namespace wellkit::test
