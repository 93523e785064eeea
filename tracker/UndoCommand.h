// `wellkit undo` and the journal around an add-on's run: where the undo
// journal lives, how a run journals its changes, and what `undo` and
// `undo --list` print.
//
// Threads: the host's main thread.
#ifndef WELLKIT_UNDO_COMMAND_H
#define WELLKIT_UNDO_COMMAND_H

#include <string>

#include "XdgFolders.h"

namespace wellkit {

// The exit status of an undo that left some attributes as they were, and
// of a run whose journal refused changes.
inline constexpr int kChangesLeftStatus = 4;

// The journal's folder for these base folders: $XDG_STATE_HOME/wellkit/undo,
// beside the integration record. Empty when there is no state folder.
std::string undo_journal_folder(const XdgFolders& folders);

// Starts journalling the run of `addon`. False after a message on
// standard error when the journal cannot be kept: the add-on must then not
// run.
[[nodiscard]] bool begin_run_journal(const std::string& addon);

// Ends the run's journal. Returns status, or kChangesLeftStatus when the
// journal refused changes (said on standard error) and status was 0.
int end_run_journal(int status);

// `wellkit undo` (list: `undo --list`). Returns the exit status: 0 when
// every attribute was restored (or the list printed), kChangesLeftStatus
// when some were left as they were, 1 when there was nothing to undo or the
// journal cannot be used (nothing changed). from_menu (a run with --log):
// what an undo did is also shown as a desktop notification.
int run_undo(bool list, bool from_menu);

} // namespace wellkit

#endif
