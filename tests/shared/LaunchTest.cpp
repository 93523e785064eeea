// Each deliverable started directly: the home test, the offer to move, the
// move itself (into a new or an existing Tracker folder, replacing an
// entry, through a symbolic link, across file systems), the about alert of
// Cut and Copy only, and the program that cannot find its own file.
//
// The headless backend answers alerts from the input script and writes
// each alert's block to standard error when it opens; an alert that gets
// an answer naming a button it lacks reports that after its block and
// takes its first button, saying so.
#include <Resources.h>

#include "BuiltPaths.h"
#include "IsolatedEnv.h"
#include "LaunchTrace.h"
#include "Needs.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using wellkit::test::IsolatedEnv;
using wellkit::test::RunResult;

constexpr char kHome[] = "/boot/home/config/add-ons/Tracker/";
constexpr char kAtHome[] = "Add-On is at home. Let's get going with the files! \n";
using wellkit::test::kMoveFailed;
using wellkit::test::offer_block;

struct Deliverable {
	const char* name;
	const char* own_file_trace;
	// The offer to move and the about alert (none for Paste), as shown.
	std::string offer_block;
	std::string about_block;
};
const Deliverable kDeliverables[] = {
    {"Snipwell", "Uh, Hullo?..\n It's so dark I can't see where I am..\n",
     offer_block("Snipwell", "Hi, I'm Snipwell 001."),
     "wellkit: alert (no title) (info, width as usual)\n"
     "  Snipwell v001\n"
     "  \n"
     "  Made by Korvendal.\n"
     "  Cuts the string attributes you tick off a file and puts them on the clipboard.\n"
     "  buttons: 0 [Oki]\n"},
    {"Dupwell", "Uh, Hullo?..\n It's so dark I can't see where I am..\n",
     offer_block("Dupwell", "Hi, I'm Dupwell 001."),
     "wellkit: alert (no title) (info, width as usual)\n"
     "  Dupwell v001\n"
     "  \n"
     "  Made by Korvendal.\n"
     "  Copies the string attributes you tick from a file to the clipboard.\n"
     "  buttons: 0 [Oki]\n"},
    {"Dropwell", "Uh, Hullo?..\n It's so dark I can't see where I am..",
     offer_block("Dropwell", "Hi! I'm Dropwell 001 !"), ""},
};

// Standard output of a launch that gets through the home test.
std::string launch_trace(const Deliverable& d, const std::string& folder, const std::string& tail)
{
	return wellkit::test::launch_trace(d.name, folder, tail);
}

// The line of an alert that took its first button for lack of input.
const std::string kOkiForLackOfInput =
    "wellkit: for lack of input, the alert takes its first button: 0 [Oki]\n";

// Standard error of a launch whose script is used up before the about
// alert (Cut and Copy) opens: its block and the line that it took its
// first button; nothing for Paste.
std::string about_unanswered(const Deliverable& d)
{
	return !d.about_block.empty() ? d.about_block + kOkiForLackOfInput : "";
}

// Standard error of a launch: the offer when `offered`, then the about
// alert (Cut and Copy), which got the answer `button` on script line
// `line`, a button it lacks, and then took its first button.
std::string alerts_shown(const Deliverable& d, bool offered, int line, int button)
{
	std::string err = offered ? d.offer_block : "";
	if (!d.about_block.empty())
		err += d.about_block + std::string("wellkit: input line ") + std::to_string(line) +
		       ": the alert has no button " + std::to_string(button) + "\n" + kOkiForLackOfInput;
	return err;
}

::testing::AssertionResult same_file_bytes(const std::string& a, const std::string& b)
{
	const std::string x = wellkit::test::read_file(a);
	if (x.empty() || x != wellkit::test::read_file(b))
		return ::testing::AssertionFailure() << a << " and " << b << " differ";
	return ::testing::AssertionSuccess();
}

class LaunchTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const Deliverable& d : kDeliverables)
			WELLKIT_SKIP_UNLESS_BUILT(d.name);
	}

	// A copy of the built deliverable at `path`, its folders made.
	static void place(const Deliverable& d, const std::string& path)
	{
		ASSERT_TRUE(wellkit::test::make_dirs(fs::path(path).parent_path()));
		fs::copy_file(wellkit::test::addon_path(d.name), path,
		              fs::copy_options::overwrite_existing);
		ASSERT_EQ(chmod(path.c_str(), 0755), 0);
	}

	static RunResult launch(IsolatedEnv& env, const std::string& path, const std::string& script)
	{
		EXPECT_TRUE(env.set_input(script));
		return env.run({path});
	}
};

TEST_F(LaunchTest, AtHomeNoOfferIsShown)
{
	for (const Deliverable& d : kDeliverables) {
		SCOPED_TRACE(d.name);
		IsolatedEnv env;
		ASSERT_TRUE(env.ok());
		const std::string home = env.tracker_addons() + "/" + d.name;
		place(d, home);
		// Only the about alert opens, and it has no second button.
		const RunResult result = launch(env, home, "answer 1\n");
		EXPECT_TRUE(result.exited(0)) << result.describe();
		EXPECT_EQ(result.out, launch_trace(d, kHome, kAtHome));
		EXPECT_EQ(result.err, alerts_shown(d, false, 1, 1));
		EXPECT_TRUE(fs::exists(home));
	}
}

TEST_F(LaunchTest, ElsewhereTheOfferDecidesWhetherItMoves)
{
	struct Case {
		const char* what;
		const char* folder;     // where it is started, under the test folder
		const char* answer;     // to the offer
		bool tracker_has_entry; // a stale entry of the same name waits there
		bool moves;
	};
	const Case cases[] = {
	    {"don't move", "elsewhere", "0", false, false},
	    // The folder is printed as text, never as a format.
	    {"don't move, odd folder name", "100%s %n folder", "0", false, false},
	    {"move, no Tracker folder yet", "elsewhere", "1", false, true},
	    {"move, replacing an entry", "elsewhere", "1", true, true},
	};
	for (const Case& c : cases) {
		for (const Deliverable& d : kDeliverables) {
			SCOPED_TRACE(std::string(c.what) + ", " + d.name);
			IsolatedEnv env;
			ASSERT_TRUE(env.ok());
			const std::string start = env.file(std::string(c.folder) + "/" + d.name);
			place(d, start);
			const std::string installed = env.tracker_addons() + "/" + d.name;
			if (c.tracker_has_entry) {
				ASSERT_TRUE(wellkit::test::make_dirs(env.tracker_addons()));
				ASSERT_TRUE(wellkit::test::write_file(installed, "an older version\n"));
			}

			const RunResult result =
			    launch(env, start, std::string("answer ") + c.answer + "\nanswer 5\n");
			EXPECT_TRUE(result.exited(0)) << result.describe();
			EXPECT_EQ(result.out, launch_trace(d, env.file(c.folder) + "/", ""));
			EXPECT_EQ(result.err, alerts_shown(d, true, 2, 5));

			if (c.moves) {
				EXPECT_FALSE(fs::exists(start));
				EXPECT_TRUE(same_file_bytes(installed, wellkit::test::addon_path(d.name)));
				EXPECT_EQ(access(installed.c_str(), X_OK), 0);
				// Moved, it still carries its resources and is at home.
				BResources resources;
				EXPECT_EQ(resources.SetTo(installed.c_str()), B_OK);
				EXPECT_EQ(resources.CountResources(), 7);
				const RunResult again = launch(env, installed, "");
				EXPECT_EQ(again.out, launch_trace(d, kHome, kAtHome)) << again.describe();
				EXPECT_EQ(again.err, about_unanswered(d));
			} else {
				EXPECT_TRUE(same_file_bytes(start, wellkit::test::addon_path(d.name)));
				EXPECT_FALSE(fs::exists(env.tracker_addons()));
			}
		}
	}
}

TEST_F(LaunchTest, MovedAddOnIsListedByTheHost)
{
	WELLKIT_SKIP_UNLESS_BUILT(wellkit::test::kHost);
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	for (const Deliverable& d : kDeliverables) {
		const std::string start = env.file(std::string("downloads/") + d.name);
		place(d, start);
		EXPECT_TRUE(launch(env, start, "answer 1\n").exited(0));
	}
	const RunResult list = env.run({wellkit::test::host_path(), "--list"});
	EXPECT_TRUE(list.exited(0)) << list.describe();
	EXPECT_EQ(list.out, "Dropwell\nDupwell\nSnipwell\n");
}

TEST_F(LaunchTest, SubfolderOfTheAddOnsFolderIsNotHome)
{
	const Deliverable& d = kDeliverables[0];
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	const std::string start = env.tracker_addons() + "/more/" + d.name;
	place(d, start);
	const RunResult result = launch(env, start, "answer 0\nanswer 5\n");
	EXPECT_TRUE(result.exited(0)) << result.describe();
	EXPECT_EQ(result.out, launch_trace(d, std::string(kHome) + "more/", ""));
	EXPECT_EQ(result.err, alerts_shown(d, true, 2, 5));
	EXPECT_TRUE(fs::exists(start));
}

TEST_F(LaunchTest, ThroughASymbolicLinkTheTargetIsTestedAndTheLinkMoves)
{
	for (const Deliverable& d : {kDeliverables[1], kDeliverables[2]}) {
		SCOPED_TRACE(d.name);
		{
			// A link elsewhere to a deliverable at home: at home.
			IsolatedEnv env;
			ASSERT_TRUE(env.ok());
			const std::string home = env.tracker_addons() + "/" + d.name;
			place(d, home);
			const std::string link = env.file("desktop/") + d.name;
			ASSERT_TRUE(wellkit::test::make_dirs(env.file("desktop")));
			fs::create_symlink(home, link);
			const RunResult result = launch(env, link, "answer 1\n");
			EXPECT_TRUE(result.exited(0)) << result.describe();
			EXPECT_EQ(result.out, launch_trace(d, kHome, kAtHome));
			EXPECT_EQ(result.err, alerts_shown(d, false, 1, 1));
			EXPECT_TRUE(fs::is_symlink(link));
		}
		{
			// A link to a deliverable elsewhere: the offer; the link moves,
			// the file it points to stays.
			IsolatedEnv env;
			ASSERT_TRUE(env.ok());
			const std::string target = env.file("apps/") + d.name;
			place(d, target);
			const std::string link = env.file("desktop/") + d.name;
			ASSERT_TRUE(wellkit::test::make_dirs(env.file("desktop")));
			fs::create_symlink(target, link);
			const RunResult result = launch(env, link, "answer 1\nanswer 5\n");
			EXPECT_TRUE(result.exited(0)) << result.describe();
			EXPECT_EQ(result.out, launch_trace(d, env.file("apps") + "/", ""));
			EXPECT_EQ(result.err, alerts_shown(d, true, 2, 5));
			const std::string installed = env.tracker_addons() + "/" + d.name;
			EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
			ASSERT_TRUE(fs::is_symlink(installed));
			EXPECT_EQ(fs::read_symlink(installed), target);
			EXPECT_TRUE(same_file_bytes(target, wellkit::test::addon_path(d.name)));
		}
	}
}

TEST_F(LaunchTest, MoveAcrossFileSystemsCopiesAndRemoves)
{
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	WELLKIT_SKIP_IF_MISSING(wellkit::test::no_other_file_system(env.root()));

	char pattern[] = "/dev/shm/wellkit-launch-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	const std::string folder = pattern;
	const Deliverable& d = kDeliverables[2];
	const std::string start = folder + "/" + d.name;
	place(d, start);
	const RunResult result = launch(env, start, "answer 1\n");
	EXPECT_TRUE(result.exited(0)) << result.describe();
	EXPECT_EQ(result.out, launch_trace(d, folder + "/", ""));
	EXPECT_EQ(result.err, d.offer_block); // Paste shows no about alert
	const std::string installed = env.tracker_addons() + "/" + d.name;
	EXPECT_FALSE(fs::exists(start));
	EXPECT_TRUE(same_file_bytes(installed, wellkit::test::addon_path(d.name)));
	EXPECT_EQ(access(installed.c_str(), X_OK), 0);
	wellkit::test::remove_tree(folder);
}

TEST_F(LaunchTest, MoveThatCannotBeMadeLeavesItWhereItWas)
{
	const Deliverable& d = kDeliverables[0];
	IsolatedEnv env;
	ASSERT_TRUE(env.ok());
	// "Tracker" is taken by a plain file, so no folder can be opened there.
	ASSERT_TRUE(wellkit::test::make_dirs(fs::path(env.tracker_addons()).parent_path()));
	ASSERT_TRUE(wellkit::test::write_file(env.tracker_addons(), "not a folder\n"));
	const std::string start = env.file("elsewhere/") + d.name;
	place(d, start);
	const RunResult result = launch(env, start, "answer 1\nanswer 5\n");
	EXPECT_TRUE(result.exited(0)) << result.describe();
	EXPECT_EQ(result.out, launch_trace(d, env.file("elsewhere") + "/", kMoveFailed));
	EXPECT_EQ(result.err, alerts_shown(d, true, 2, 5));
	EXPECT_TRUE(same_file_bytes(start, wellkit::test::addon_path(d.name)));
	EXPECT_EQ(wellkit::test::read_file(env.tracker_addons()), "not a folder\n");
}

TEST_F(LaunchTest, OwnFileGoneBeforeMainEndsWithStatusOne)
{
	for (const Deliverable& d : kDeliverables) {
		SCOPED_TRACE(d.name);
		IsolatedEnv env;
		ASSERT_TRUE(env.ok());
		const std::string start = env.file("elsewhere/") + d.name;
		place(d, start);
		env.set("LD_PRELOAD", VANISH_LIBRARY);
		env.set("WELLKIT_TEST_VANISH", start);
		// A sanitizer runtime wants to come first among the libraries; the
		// preloaded one uses nothing of it.
		const char* asan = std::getenv("ASAN_OPTIONS");
		env.set("ASAN_OPTIONS",
		        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
		const RunResult result = launch(env, start, "answer 5\n");
		EXPECT_TRUE(result.exited(1)) << result.describe();
		EXPECT_EQ(result.out, std::string("\n") + d.name + " -- main()\n" + d.own_file_trace);
		EXPECT_EQ(result.err, ""); // no alert was shown
		EXPECT_FALSE(fs::exists(start));
	}
}

TEST_F(LaunchTest, AboutButtonOfTheWindowShowsTheAboutAlert)
{
	WELLKIT_SKIP_UNLESS_BUILT(wellkit::test::kHost);
	// The second view named "about" is the About button in both windows;
	// a dump while the alert is open shows it again.
	for (const Deliverable& d : {kDeliverables[0], kDeliverables[1]}) {
		SCOPED_TRACE(d.name);
		IsolatedEnv env("click about 1\ndump\n");
		ASSERT_TRUE(env.ok());
		const std::string file = env.file("notes.txt");
		ASSERT_TRUE(wellkit::test::write_file(file, "text\n"));
		const RunResult result = env.run({wellkit::test::host_path(), "--folder", env.root(),
		                                  wellkit::test::addon_path(d.name), file});
		EXPECT_TRUE(result.exited(0)) << result.describe();
		EXPECT_EQ(result.err, d.about_block + about_unanswered(d));
		EXPECT_NE(result.out.find("window destructor\n"), std::string::npos) << result.out;
	}
}

} // namespace
