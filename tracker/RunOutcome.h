// What a run came to, in words, from the platform's tally of its attribute
// writes and removals and clipboard reads and commits (OutcomeTally.h):
// the lines the host writes on standard error when a run ends, and the
// desktop notification of a run from a menu. Every number and name in them
// comes from the tally.
//
// Threads: the functions keep no state; any thread may call them.
#ifndef WELLKIT_RUN_OUTCOME_H
#define WELLKIT_RUN_OUTCOME_H

#include <OutcomeTally.h>

#include <string>

namespace wellkit {

// A status in words, with its name when it has one:
// "permission denied (B_PERMISSION_DENIED)", or "error 0x80001234".
std::string status_reason(status_t status);

// A paste reads the clipboard and commits nothing; a Cut or a Copy
// commits; any other run is neither.
bool is_paste(const OutcomeTally& tally);

// The lines for standard error, each with its line end: one for each kept
// failure (what could not be done, on which file, and why), and, for a
// paste that wrote nothing and met no failure, that the clipboard held
// nothing to paste. Empty when there is nothing to say.
std::string outcome_report(const OutcomeTally& tally);

// A desktop notification: its summary, and a body of plain lines (the
// caller escapes it for the notification service).
struct NotificationText {
	std::string summary;
	std::string body;
};

// The notification for a run from a menu: for a paste always, for any
// other run only when something failed (false then otherwise). The body
// names at most a few files by their leaf names, then how many more; log,
// when not empty, is named as the place of the details.
bool outcome_notification(const OutcomeTally& tally, const std::string& log,
                          NotificationText* text);

} // namespace wellkit

#endif
