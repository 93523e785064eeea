// BApplication: the globals it sets and clears, the refusal of a second
// application object, and the app_info of the running executable.
#include <Application.h>
#include <Clipboard.h>
#include <Path.h>

#include "RunProcess.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <unistd.h>

namespace {

using wellkit::test::run_process;
using wellkit::test::RunResult;
using wellkit::test::TempDir;

TEST(ApplicationTest, OwnsTheGlobalsAndRefusesASecondObject)
{
	ASSERT_EQ(be_app, nullptr);
	ASSERT_EQ(be_clipboard, nullptr);
	{
		BApplication app("application/x-vnd.Wellkit-first");
		EXPECT_EQ(be_app, &app);
		ASSERT_NE(be_clipboard, nullptr);
		EXPECT_STREQ(be_clipboard->Name(), "system");
		BClipboard* clipboard = be_clipboard;

		testing::internal::CaptureStderr();
		{
			BApplication second("application/x-vnd.Wellkit-second");
			EXPECT_EQ(be_app, &app);
		}
		EXPECT_NE(testing::internal::GetCapturedStderr().find("second BApplication"),
		          std::string::npos);
		EXPECT_EQ(be_app, &app);
		EXPECT_EQ(be_clipboard, clipboard);

		app_info info;
		ASSERT_EQ(app.GetAppInfo(&info), B_OK);
		EXPECT_STREQ(info.signature, "application/x-vnd.Wellkit-first");
		EXPECT_EQ(info.team, getpid());
		char exe[PATH_MAX] = {};
		ASSERT_GT(readlink("/proc/self/exe", exe, sizeof(exe) - 1), 0);
		EXPECT_STREQ(info.ref.name, std::strrchr(exe, '/') + 1);
		EXPECT_EQ(app.GetAppInfo(nullptr), B_BAD_VALUE);
	}
	EXPECT_EQ(be_app, nullptr);
	EXPECT_EQ(be_clipboard, nullptr);
}

TEST(ApplicationTest, RefNamesTheLinkTheProgramWasStartedThrough)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ASSERT_EQ(symlink(CLIPBOARD_HELPER_PATH, dir.file("started-as").c_str()), 0);
	std::map<std::string, std::string> env{{"WELLKIT_BOOT", dir.file("boot")}};

	RunResult absolute = run_process({dir.file("started-as"), "appinfo"}, env);
	ASSERT_TRUE(absolute.exited(0)) << absolute.describe();
	EXPECT_NE(absolute.out.find("name=started-as\npath=" + dir.file("started-as") + "\n"),
	          std::string::npos)
	    << absolute.out;

	// Started by a relative path, the ref is made absolute against the
	// folder the program started in.
	char cwd[PATH_MAX];
	ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
	ASSERT_EQ(chdir(dir.path().c_str()), 0);
	RunResult relative = run_process({"./started-as", "appinfo"}, env);
	ASSERT_EQ(chdir(cwd), 0);
	ASSERT_TRUE(relative.exited(0)) << relative.describe();
	EXPECT_NE(relative.out.find("path=" + dir.file("started-as") + "\n"), std::string::npos)
	    << relative.out;
}

} // namespace
