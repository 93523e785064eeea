// The host's main job: resolve the add-on and the selection, load the
// add-on and call its process_refs the way the file manager does, on a
// thread of its own, then unload it.
//
// Threads: run() is called once, on the main thread; it makes the
// application object, so no other application object may exist.
#ifndef WELLKIT_TRACKER_HOST_H
#define WELLKIT_TRACKER_HOST_H

#include <OutcomeTally.h>

#include "HostCommand.h"

namespace wellkit {

class TrackerHost {
public:
	// The application signature the host runs under.
	static const char kSignature[];

	// The exit statuses of a run. kCannotRunStatus: the add-on, the folder
	// or a selected path cannot be used, and nothing was called.
	// kUsageStatus: the command line is wrong (also an add-on that opens a
	// window, given --jobs above 1). kOutcomeFailedStatus: the add-on
	// ran while an attribute write or removal, or a read or commit of the
	// clipboard, failed (each reported on standard error; see
	// report_outcome). kInputScriptStatus: the add-on ran while its input script fell
	// short: the script could not be read whole, or a line of it could not
	// be played (each reported on standard error). kTraceCutStatus: the
	// add-on ran to its end, but its trace did not reach standard output
	// whole.
	static constexpr int kCannotRunStatus = 1;
	static constexpr int kUsageStatus = 2;
	static constexpr int kInputScriptStatus = 3;
	static constexpr int kOutcomeFailedStatus = 4;
	static constexpr int kTraceCutStatus = 5;

	// Of two exit statuses, the one the run reports when both apply, in
	// the order 1, 2, 4, 3, 5, 0; a status outside that list (a slice
	// ended by a signal: 128 plus its number) comes before all of them.
	static int weightier_status(int a, int b);

	// Runs command (mode kRun). Returns the process's exit status: 0 once
	// the add-on's process_refs has returned and the add-on is unloaded,
	// kOutcomeFailedStatus instead when a write, removal or clipboard read
	// or commit failed, else kInputScriptStatus when the input script fell
	// short; kCannotRunStatus, with one line on standard error and nothing
	// called, when the add-on, the folder or a selected path cannot be
	// used. At the end of the run, what failed and a paste's empty
	// clipboard are reported (see report_outcome). Writes nothing to
	// standard output: that belongs to the add-on.
	//
	// With command.jobs above 1 and more than one entry selected, the
	// selection is cut into that many slices in selection order (as many
	// as there are entries, at most), and a process forked for each calls
	// the add-on with its slice, all at once. The first slice's trace and
	// messages go straight to standard output and error; each later
	// slice's are kept in unnamed temporary files and written out after
	// the slice before, so the output shows whole runs in slice order.
	// Each slice hands its outcome to the host through one more unnamed
	// file and reports nothing itself; the host merges them and reports
	// the run's outcome once, after every slice, naming each slice whose
	// outcome never arrived (that slice's process ended first). The status
	// is the weightiest of every slice's (and of the trace cut, when
	// copying a slice's trace out fails; kOutcomeFailedStatus for an
	// outcome that never arrived). An add-on that uses windows is refused
	// with kUsageStatus before anything is called: its windows would show
	// at once, one for each slice.
	static int run(const HostCommand& command);

	// Reports the outcome of command's run: the lines of outcome_report on
	// standard error and, for a run with --log, the desktop notification
	// (outcome_notification), or a line on standard error saying why none
	// could be shown.
	static void report_outcome(const HostCommand& command, const OutcomeTally& outcome);
};

} // namespace wellkit

#endif
