// Direct launch of a deliverable: started as a program instead of being
// loaded by Tracker, it checks whether it lives in the user's Tracker
// add-ons folder, offers to move itself there, and (Cut and Copy) shows its
// about alert. Runs on the process's main thread only.
#include "DirectLaunch.h"

#include "ErrorCheck.h"

#include <Alert.h>
#include <Application.h>
#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Path.h>
#include <String.h>

#include "AboutWindow.h"

#include <cstdio>
#include <cstring>

namespace {

// What sets the three deliverables apart when they are started directly.
struct LaunchTexts {
	const char* signature;
	const char* main_trace;
	const char* own_file_trace;
	const char* offer_title;
	const char* offer_text;
};

constexpr LaunchTexts kLaunchTexts[] = {
    {"application/x-vnd.Korvendal-Snipwell", "\nSnipwell -- main()\n",
     "Uh, Hullo?..\n It's so dark I can't see where I am..\n", "Snipwell",
     "Hi, I'm Snipwell 001.\n\nI'd like to live in\n/boot/home/config/add-ons/Tracker/\n\n"
     "I could try to move myself, if you like.."},
    {"application/x-vnd.Korvendal-Dupwell", "\nDupwell -- main()\n",
     "Uh, Hullo?..\n It's so dark I can't see where I am..\n", "Dupwell",
     "Hi, I'm Dupwell 001.\n\nI'd like to live in\n/boot/home/config/add-ons/Tracker/\n\n"
     "I could try to move myself, if you like.."},
    {"application/x-vnd.Korvendal-Dropwell", "\nDropwell -- main()\n",
     "Uh, Hullo?..\n It's so dark I can't see where I am..", "Dropwell",
     "Hi! I'm Dropwell 001 !\n\nI'd like to live in\n/boot/home/config/add-ons/Tracker/\n\n"
     "I could try to move myself, if you like.."},
};

// The row of the deliverable being built. Only Cut and Copy have an about
// alert (the Paste build does not define myAboutWindow).
#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
constexpr const LaunchTexts& kTexts = kLaunchTexts[0];
#define WELLKIT_LAUNCH_SHOWS_ABOUT 1
#elif defined(WELLKIT_DELIVERABLE_DUPWELL)
constexpr const LaunchTexts& kTexts = kLaunchTexts[1];
#define WELLKIT_LAUNCH_SHOWS_ABOUT 1
#elif defined(WELLKIT_DELIVERABLE_DROPWELL)
constexpr const LaunchTexts& kTexts = kLaunchTexts[2];
#define WELLKIT_LAUNCH_SHOWS_ABOUT 0
#else
#error "DirectLaunch.cpp is compiled only into a deliverable"
#endif

constexpr char kHomeFolder[] = "/boot/home/config/add-ons/Tracker/";
constexpr char kAtHomeTrace[] = "Add-On is at home. Let's get going with the files! \n";
constexpr char kMoveFailedTrace[] =
    "Help! Something's wrong. I can't move myself to \n/boot/home/config/add-ons/Tracker/";

// Text output: never used as a format, so a '%' in a path is just a '%'.
void write_text(const char* text)
{
	std::fputs(text, stdout);
}

} // namespace

void install_myself()
{
	BEntry app_entry;
	BPath addons_path;
	BDirectory addons_dir;
	BDirectory tracker_dir;

	status = app_entry.SetTo(&my_app_info.ref, false);
	if (status != B_OK) {
		write_text(kMoveFailedTrace);
		return;
	}
	status = find_directory(B_USER_ADDONS_DIRECTORY, &addons_path, true, NULL);
	if (status != B_OK && status != B_FILE_EXISTS) {
		write_text(kMoveFailedTrace);
		return;
	}
	if (addons_dir.SetTo(addons_path.Path()) != B_OK) {
		write_text(kMoveFailedTrace);
		return;
	}
	status = addons_dir.CreateDirectory("Tracker", &tracker_dir);
	if (status == B_FILE_EXISTS)
		status = tracker_dir.SetTo(&addons_dir, "Tracker");
	if (status != B_OK || tracker_dir.InitCheck() != B_OK) {
		write_text(kMoveFailedTrace);
		return;
	}
	status = app_entry.MoveTo(&tracker_dir, NULL, true);
	if (status != B_OK && status != B_FILE_EXISTS)
		write_text(kMoveFailedTrace);
}

void addon_is_at_home()
{
	BEntry my_app_entry;
	BPath my_app_path;
	BString app_folder;

	error_check("addon_is_at_home():my_app_entry.SetTo()",
	            my_app_entry.SetTo(&my_app_info.ref, true));
	error_check("addon_is_at_home():my_app_path.SetTo()", my_app_path.SetTo(&my_app_entry));

	// A path that could not be made counts as empty, and so does its leaf.
	const char* path = my_app_path.Path() != NULL ? my_app_path.Path() : "";
	const char* leaf = my_app_path.Leaf() != NULL ? my_app_path.Leaf() : "";
	const size_t path_length = std::strlen(path);
	const size_t leaf_length = std::strlen(leaf);
	app_folder = path;
	app_folder.Truncate(int32(path_length >= leaf_length ? path_length - leaf_length : 0));

	write_text(app_folder.String());
	write_text("\n");

	if (app_folder == kHomeFolder) {
		write_text(kAtHomeTrace);
		return;
	}

	BAlert* offer = new BAlert(kTexts.offer_title, kTexts.offer_text, "Don't move", "Move", NULL,
	                           B_WIDTH_FROM_WIDEST, B_INFO_ALERT);
	if (offer->Go() == 1)
		install_myself();
}

int main(int, char**)
{
	write_text(kTexts.main_trace);

	// The application object sets be_app; it is deleted through be_app.
	new BApplication(kTexts.signature);
	if (be_app != NULL)
		be_app->GetAppInfo(&my_app_info);

	status = my_app_node.SetTo(&my_app_info.ref);
	if (status != B_OK) {
		write_text(kTexts.own_file_trace);
		std::fflush(stdout);
		return 1;
	}

	addon_is_at_home();

#if WELLKIT_LAUNCH_SHOWS_ABOUT
	myAboutWindow();
#endif

	if (be_app != NULL)
		delete be_app;
	std::fflush(stdout);
	return 0;
}
