// The host's own messages that name the places a user has to find: the
// platform's paths with the host folders they stand for, and what to do
// when no add-on is installed. The add-ons' traces are not written here.
#ifndef WELLKIT_HOST_MESSAGES_H
#define WELLKIT_HOST_MESSAGES_H

#include <string>
#include <vector>

namespace wellkit {

// A platform path ("/boot/...") followed by the host folder it stands for
// in parentheses: "/boot/home (/home/ann/.local/share/wellkit/boot/home)".
// Any other path, or one whose volume cannot be found, comes back as it is.
std::string with_host_folder(const std::string& path);

// The installed names nearest to name, a slip of the keyboard away: those
// the fewest single-byte insertions, deletions, substitutions and swaps
// of neighbours from it, at most a third of its length (at least one)
// away, in the order of installed. Empty when none is that near.
//
// Example: nearest_addon_names("Dupwel", {"Dropwell", "Dupwell"}) is
// {"Dupwell"}; nearest_addon_names("Paste", {"Dupwell"}) is {}.
std::vector<std::string> nearest_addon_names(const std::string& name,
                                             const std::vector<std::string>& installed);

// The lines on standard error for an add-on name that is not installed:
// where it was looked for, then the nearest installed names with
// 'wellkit --list', or, when none is near, how to install one or run one
// by its path (naming 'wellkit --list' too when any is installed).
void report_no_addon_named(const std::string& name);

// The lines on standard error for a Tracker add-ons folder with no add-on
// in it (wellkit --list), with how to install one.
void report_no_addons_installed();

} // namespace wellkit

#endif
