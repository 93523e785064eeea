// The resource listing of `wellkit --resources`: its exact output for a
// built deliverable, the PNG files it saves, and its errors.
#include <Resources.h>
#include <SystemColors.h>

#include "BuiltPaths.h"
#include "Needs.h"
#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using wellkit::test::RunResult;
using wellkit::test::TempDir;

RunResult print(const std::vector<std::string>& args)
{
	std::vector<std::string> argv = {PRINT_RESOURCES_PATH};
	argv.insert(argv.end(), args.begin(), args.end());
	return wellkit::test::run_process(argv, {});
}

TEST(ResourcePrinterTest, ListingOfADeliverableMatchesTheGoldenOutput)
{
	const std::string path = wellkit::test::addon_path("Dropwell");
	WELLKIT_SKIP_UNLESS_BUILT("Dropwell");
	const RunResult result = print({path});
	ASSERT_TRUE(result.exited(0)) << result.describe();
	const std::string golden = wellkit::test::read_file(GOLDEN_DIR "/Dropwell.txt");
	ASSERT_FALSE(golden.empty());
	EXPECT_EQ(result.out, path + golden);
	EXPECT_EQ(result.err, "");
}

uint32_t be32(const std::string& s, size_t at)
{
	return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
	       uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

uint32_t crc32(const std::string& data)
{
	uint32_t crc = 0xffffffffu;
	for (const char ch : data) {
		crc ^= uint8_t(ch);
		for (int k = 0; k < 8; k++)
			crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
	}
	return crc ^ 0xffffffffu;
}

// Checks the chunk CRCs and the zlib stream (stored blocks only, with its
// Adler-32) of a PNG file and returns its width and RGBA rows.
::testing::AssertionResult decode_png(const std::string& png, uint32_t* side, std::string* rgba)
{
	if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
		return ::testing::AssertionFailure() << "no PNG signature";
	std::string idat;
	size_t at = 8;
	while (at + 12 <= png.size()) {
		const uint32_t length = be32(png, at);
		if (at + 12 + length > png.size())
			return ::testing::AssertionFailure() << "chunk past the end";
		const std::string type = png.substr(at + 4, 4);
		const std::string body = png.substr(at + 8, length);
		if (crc32(type + body) != be32(png, at + 8 + length))
			return ::testing::AssertionFailure() << "bad CRC of " << type;
		if (type == "IHDR") {
			*side = be32(body, 0);
			if (be32(body, 4) != *side || body.substr(8) != std::string("\x08\x06\0\0\0", 5))
				return ::testing::AssertionFailure() << "unexpected IHDR";
		} else if (type == "IDAT")
			idat += body;
		at += 12 + length;
	}
	if (at != png.size() ||
	    png.compare(png.size() - 12, 12, std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12)) != 0)
		return ::testing::AssertionFailure() << "no IEND at the end";
	std::string raw;
	size_t p = 2;
	for (bool last = false; !last;) {
		last = (idat[p] & 1) != 0;
		const uint32_t len = uint8_t(idat[p + 1]) | uint32_t(uint8_t(idat[p + 2])) << 8;
		const uint32_t nlen = uint8_t(idat[p + 3]) | uint32_t(uint8_t(idat[p + 4])) << 8;
		if ((len ^ 0xffff) != nlen)
			return ::testing::AssertionFailure() << "bad stored block length";
		raw += idat.substr(p + 5, len);
		p += 5 + len;
	}
	uint32_t a = 1, b = 0;
	for (const char ch : raw) {
		a = (a + uint8_t(ch)) % 65521;
		b = (b + a) % 65521;
	}
	if (be32(idat, p) != (b << 16 | a))
		return ::testing::AssertionFailure() << "bad Adler-32";
	rgba->clear();
	for (uint32_t y = 0; y < *side; y++) {
		const size_t row = y * (*side * 4 + 1);
		if (raw[row] != 0)
			return ::testing::AssertionFailure() << "row filter";
		*rgba += raw.substr(row + 1, *side * 4);
	}
	return ::testing::AssertionSuccess();
}

TEST(ResourcePrinterTest, SavesBothIconsAsPngFiles)
{
	const std::string path = wellkit::test::addon_path("Snipwell");
	WELLKIT_SKIP_UNLESS_BUILT("Snipwell");
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const std::string png_dir = dir.file("icons"); // made by the printer
	const RunResult result = print({path, png_dir});
	ASSERT_TRUE(result.exited(0)) << result.describe();

	BResources resources;
	ASSERT_EQ(resources.SetTo(path.c_str()), B_OK);
	const struct {
		const char* file;
		type_code type;
		uint32_t side;
	} icons[] = {{"Snipwell-BEOS_L_STD_ICON.png", 'ICON', 32},
	             {"Snipwell-BEOS_M_STD_ICON.png", 'MICN', 16}};
	for (const auto& icon : icons) {
		SCOPED_TRACE(icon.file);
		const std::string file = png_dir + "/" + icon.file;
		EXPECT_NE(result.out.find("    saved as " + file + "\n"), std::string::npos);
		uint32_t side = 0;
		std::string rgba;
		ASSERT_TRUE(decode_png(wellkit::test::read_file(file), &side, &rgba));
		ASSERT_EQ(side, icon.side);
		size_t size = 0;
		const uint8* pixels =
		    static_cast<const uint8*>(resources.LoadResource(icon.type, 101, &size));
		ASSERT_EQ(size, side * side);
		for (size_t i = 0; i < size; i++) {
			const rgb_color& c = system_colors()->color_list[pixels[i]];
			ASSERT_EQ(rgba.substr(i * 4, 4),
			          std::string({char(c.red), char(c.green), char(c.blue), char(c.alpha)}))
			    << "pixel " << i;
		}
	}
}

TEST(ResourcePrinterTest, UnreadableFilesAreReportedOnStandardError)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const std::string text = dir.file("100%s.txt");
	ASSERT_TRUE(wellkit::test::write_file(text, "not a program\n"));
	const struct {
		std::string path;
		const char* reason;
	} cases[] = {
	    {dir.file("missing"), "no such file"},
	    {text, "not an executable file, or a damaged one"},
	};
	for (const auto& c : cases) {
		const RunResult result = print({c.path});
		EXPECT_TRUE(result.exited(1)) << result.describe();
		EXPECT_EQ(result.out, "");
		EXPECT_EQ(result.err,
		          "wellkit: cannot read the resources of " + c.path + ": " + c.reason + "\n");
	}
}

// The real host, bounded: a run that waits on a FIFO is cut off.
RunResult host(const std::vector<std::string>& args)
{
	std::vector<std::string> argv = {wellkit::test::host_path()};
	argv.insert(argv.end(), args.begin(), args.end());
	return wellkit::test::run_process(argv, {}, "", std::chrono::seconds(20));
}

// Whatever has an icon's name in the folder is replaced by the icon, never
// opened or written through: a link to a file elsewhere keeps that file's
// bytes, a dangling link makes nothing where it points, and a FIFO does not
// hold the run up.
TEST(ResourcePrinterTest, IconsReplaceWhatHasTheirNamesWithoutOpeningIt)
{
	const std::string path = wellkit::test::addon_path("Snipwell");
	WELLKIT_SKIP_UNLESS_BUILT("Snipwell");
	const struct {
		const char* what;
		bool (*plant)(const std::string& name, const std::string& outside);
	} cases[] = {
	    {"a link to a file outside",
	     [](const std::string& name, const std::string& outside) {
		     return wellkit::test::write_file(outside, "victim\n") &&
		            symlink(outside.c_str(), name.c_str()) == 0;
	     }},
	    {"a dangling link",
	     [](const std::string& name, const std::string& outside) {
		     return symlink(outside.c_str(), name.c_str()) == 0;
	     }},
	    {"a FIFO", [](const std::string& name,
	                  const std::string&) { return mkfifo(name.c_str(), 0600) == 0; }},
	    {"an older icon",
	     [](const std::string& name, const std::string&) {
		     return wellkit::test::write_file(name, "old");
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		TempDir dir;
		ASSERT_TRUE(dir.ok());
		const std::string icons = dir.file("icons");
		const std::string outside = dir.file("outside");
		ASSERT_EQ(mkdir(icons.c_str(), 0700), 0);
		const std::string large = icons + "/Snipwell-BEOS_L_STD_ICON.png";
		const std::string mini = icons + "/Snipwell-BEOS_M_STD_ICON.png";
		const std::string outsides[] = {outside, outside + "-mini"};
		ASSERT_TRUE(c.plant(large, outsides[0]));
		ASSERT_TRUE(c.plant(mini, outsides[1]));
		bool was_there[2];
		for (int i = 0; i < 2; i++)
			was_there[i] = access(outsides[i].c_str(), F_OK) == 0;

		const RunResult result = host({"--resources", path, "--png", icons});
		ASSERT_TRUE(result.exited(0)) << result.describe();
		EXPECT_EQ(result.err, "");
		for (const std::string& file : {large, mini}) {
			struct stat st;
			ASSERT_EQ(lstat(file.c_str(), &st), 0) << file;
			EXPECT_TRUE(S_ISREG(st.st_mode)) << file;
			EXPECT_EQ(st.st_mode & 07777, 0644u) << file;
			uint32_t side = 0;
			std::string rgba;
			EXPECT_TRUE(decode_png(wellkit::test::read_file(file), &side, &rgba)) << file;
		}
		for (int i = 0; i < 2; i++) {
			if (was_there[i])
				EXPECT_EQ(wellkit::test::read_file(outsides[i]), "victim\n");
			else
				EXPECT_NE(access(outsides[i].c_str(), F_OK), 0) << outsides[i];
		}
		// Nothing but the two icons is left in the folder.
		const RunResult listed = wellkit::test::run_process({"ls", "-A", icons}, {});
		EXPECT_EQ(listed.out, "Snipwell-BEOS_L_STD_ICON.png\nSnipwell-BEOS_M_STD_ICON.png\n");
	}
}

// A file that is not a regular file is refused before it is read: a FIFO
// without a writer (and a link to it) would hold the open up, a device
// would be read without end.
TEST(ResourcePrinterTest, NodesThatAreNotRegularFilesAreRefusedAtOnce)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const std::string fifo = dir.file("fifo");
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	const std::string link = dir.file("link");
	ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
	const struct {
		std::string path;
		const char* reason;
	} cases[] = {
	    {fifo, "not a regular file"},
	    {link, "not a regular file"},
	    {"/dev/zero", "not a regular file"},
	    {dir.path(), "it is a folder"},
	};
	for (const auto& c : cases) {
		const RunResult result = host({"--resources", c.path});
		EXPECT_TRUE(result.exited(1)) << c.path << ": " << result.describe();
		EXPECT_EQ(result.out, "");
		EXPECT_EQ(result.err,
		          "wellkit: cannot read the resources of " + c.path + ": " + c.reason + "\n");
	}
}

} // namespace
