// The boot volume's host folder, its standard folders and find_directory.
#include "StorageFixture.h"

#include <BootVolume.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Path.h>

#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using wellkit::BootVolume;

using BootVolumeTest = StorageTest;

namespace {

mode_t folder_mode(const std::string& path)
{
	struct stat st;
	if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
		return 0;
	return st.st_mode & 07777;
}

} // namespace

TEST_F(BootVolumeTest, MapsBothWays)
{
	struct Case {
		std::string platform;
		std::string host;
	};
	const Case cases[] = {
	    {"/boot", boot()},
	    {"/boot/home/config/add-ons", boot() + "/home/config/add-ons"},
	    {"/usr/lib", "/usr/lib"},
	    {"/bootstrap", "/bootstrap"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(BootVolume::to_host(c.platform), c.host);
		std::string host;
		ASSERT_EQ(BootVolume::to_host(c.platform, &host), B_OK);
		EXPECT_EQ(host, c.host);
		EXPECT_EQ(BootVolume::to_platform(c.host), c.platform);
	}
	EXPECT_EQ(BootVolume::to_platform(boot() + "x"), boot() + "x");
}

TEST_F(BootVolumeTest, RootComesFromTheEnvironment)
{
	std::string root;
	ASSERT_EQ(BootVolume::root(&root), B_OK);
	EXPECT_EQ(root, boot());
	setenv("WELLKIT_BOOT", (boot() + "//").c_str(), 1);
	ASSERT_EQ(BootVolume::root(&root), B_OK);
	EXPECT_EQ(root, boot());

	unsetenv("WELLKIT_BOOT");
	const char* savedXdg = std::getenv("XDG_DATA_HOME");
	std::string xdg = savedXdg ? savedXdg : "";
	setenv("XDG_DATA_HOME", "/data", 1);
	ASSERT_EQ(BootVolume::root(&root), B_OK);
	EXPECT_EQ(root, "/data/wellkit/boot");
	// A relative XDG_DATA_HOME is no folder: the home folder's default
	// applies.
	setenv("XDG_DATA_HOME", "relative", 1);
	const char* home = std::getenv("HOME");
	if (home != nullptr && home[0] == '/') {
		ASSERT_EQ(BootVolume::root(&root), B_OK);
		EXPECT_EQ(root, std::string(home) + "/.local/share/wellkit/boot");
	} else {
		EXPECT_EQ(BootVolume::root(&root), B_ERROR);
	}
	setenv("WELLKIT_BOOT", boot().c_str(), 1);
	if (savedXdg)
		setenv("XDG_DATA_HOME", xdg.c_str(), 1);
	else
		unsetenv("XDG_DATA_HOME");
}

// A relative WELLKIT_BOOT names a folder below the one the process started
// in, even after the process has moved elsewhere; an empty one is refused
// with a message instead of giving way to the default volume.
TEST_F(BootVolumeTest, RelativeAndEmptyValuesOfWellkitBoot)
{
	char started[4096];
	ASSERT_NE(getcwd(started, sizeof(started)), nullptr);
	const std::string start = started;
	ASSERT_EQ(chdir(temp_.path().c_str()), 0);
	struct Case {
		const char* value;
		std::string root;
	};
	const Case cases[] = {
	    {"relboot", start + "/relboot"},
	    {"./relboot/", start + "/relboot"},
	    {"a//b/./c", start + "/a/b/c"},
	    {"../up", start + "/../up"},
	    {".", start},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.value);
		setenv("WELLKIT_BOOT", c.value, 1);
		std::string root;
		ASSERT_EQ(BootVolume::root(&root), B_OK);
		EXPECT_EQ(root, c.root);
		EXPECT_EQ(BootVolume::to_host("/boot/home"), c.root + "/home");
	}

	unsetenv("WELLKIT_BOOT");
	std::string fallback;
	ASSERT_EQ(BootVolume::root(&fallback), B_OK);
	setenv("WELLKIT_BOOT", "", 1);
	testing::internal::CaptureStderr();
	std::string root = "untouched";
	EXPECT_EQ(BootVolume::root(&root), B_BAD_VALUE);
	EXPECT_EQ(root, "untouched");
	EXPECT_EQ(BootVolume::ensure_created(), B_BAD_VALUE);
	BPath settings;
	EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &settings, true), B_BAD_VALUE);
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "wellkit: WELLKIT_BOOT is set but empty: set it to the folder of the boot volume, "
	          "or unset it for the default, " +
	              fallback + "\n");
	EXPECT_EQ(chdir(started), 0);
	setenv("WELLKIT_BOOT", boot().c_str(), 1);
}

TEST_F(BootVolumeTest, MadePrivateOnFirstUseWithTheStandardFolders)
{
	EXPECT_EQ(folder_mode(boot()), 0u);
	BEntry home("/boot/home");
	ASSERT_EQ(home.InitCheck(), B_OK);
	EXPECT_TRUE(home.IsDirectory());
	for (const char* folder :
	     {"", "/home", "/home/config", "/home/config/settings", "/home/config/add-ons"})
		EXPECT_EQ(folder_mode(boot() + folder), 0700u) << folder;
	EXPECT_EQ(folder_mode(boot() + "/home/config/add-ons/Tracker"), 0u);
}

TEST_F(BootVolumeTest, FindDirectoryWithAndWithoutCreate)
{
	BPath addons;
	ASSERT_EQ(find_directory(B_USER_ADDONS_DIRECTORY, &addons, true), B_OK);
	EXPECT_STREQ(addons.Path(), "/boot/home/config/add-ons");
	BPath settings;
	ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &settings), B_OK);
	EXPECT_STREQ(settings.Path(), "/boot/home/config/settings");
	BPath user;
	ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &user), B_OK);
	EXPECT_TRUE(user == settings);

	// Removed after the volume was made, a folder is missing until some
	// caller asks for it to be created.
	ASSERT_EQ(rmdir((boot() + "/home/config/settings").c_str()), 0);
	ASSERT_EQ(rmdir((boot() + "/home/config/add-ons").c_str()), 0);
	ASSERT_EQ(rmdir((boot() + "/home/config").c_str()), 0);
	BPath missing;
	EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &missing, false), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(missing.InitCheck(), B_NO_INIT);
	ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &missing, true), B_OK);
	EXPECT_EQ(folder_mode(boot() + "/home/config"), 0700u);
	EXPECT_EQ(folder_mode(boot() + "/home/config/settings"), 0700u);

	EXPECT_EQ(find_directory(static_cast<directory_which>(1), &missing), B_BAD_VALUE);
	EXPECT_EQ(find_directory(B_USER_ADDONS_DIRECTORY, nullptr), B_BAD_VALUE);
	EXPECT_EQ(find_directory(B_BEOS_ADDONS_DIRECTORY, nullptr), B_BAD_VALUE);
}

// The system add-ons folder is the installation's: a build has none, and
// asking to create it makes nothing, in the volume or beside the library.
TEST_F(BootVolumeTest, SystemAddOnsFolderIsNeverMade)
{
	for (bool create : {false, true}) {
		BPath system;
		EXPECT_EQ(find_directory(B_BEOS_ADDONS_DIRECTORY, &system, create), B_ENTRY_NOT_FOUND)
		    << create;
		EXPECT_EQ(system.InitCheck(), B_NO_INIT);
	}
	Dl_info self{};
	ASSERT_NE(dladdr(reinterpret_cast<void*>(&find_directory), &self), 0);
	std::string library(self.dli_fname);
	EXPECT_EQ(folder_mode(library.substr(0, library.rfind('/')) + "/add-ons"), 0u);
}
