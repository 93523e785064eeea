// The host's own messages that name the places a user has to find: the
// platform's paths with the host folders they stand for, and what to do
// when no add-on is installed. The add-ons' traces are not written here.
#ifndef WELLKIT_HOST_MESSAGES_H
#define WELLKIT_HOST_MESSAGES_H

#include <string>

namespace wellkit {

// A platform path ("/boot/...") followed by the host folder it stands for
// in parentheses: "/boot/home (/home/ann/.local/share/wellkit/boot/home)".
// Any other path, or one whose volume cannot be found, comes back as it is.
std::string with_host_folder(const std::string& path);

// The lines on standard error for an add-on name that is not installed:
// where it was looked for, and how to install one or run one by its path.
void report_no_addon_named(const std::string& name);

// The lines on standard error for a Tracker add-ons folder with no add-on
// in it (wellkit --list), with how to install one.
void report_no_addons_installed();

} // namespace wellkit

#endif
