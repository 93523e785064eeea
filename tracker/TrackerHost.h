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

	// The exit status of a run whose add-on returned while its input
	// script fell short: the script could not be read whole, or a line of
	// it could not be played (each reported on standard error).
	static constexpr int kInputScriptStatus = 3;

	// The exit status of a run whose add-on returned while an attribute
	// write or removal, or a read or commit of the clipboard, failed (each
	// reported on standard error). It goes before kInputScriptStatus.
	static constexpr int kOutcomeFailedStatus = 4;

	// An internal variable for a host started by another host to run part
	// of a selection: set to the number of a descriptor open for writing
	// (3 or above),
	// it has the run hand its outcome to that descriptor, as
	// OutcomeTally::serialised() writes it, instead of reporting it (no
	// lines on standard error, no notification). The descriptor is closed
	// then, and is not passed on to programs the add-on starts; a run that
	// ends before its add-on is called writes nothing to it. The parent
	// reads it with OutcomeTally::parse, merges the parts and reports them
	// with report_outcome. The variable is taken out of the environment.
	static const char kOutcomeFdVariable[];

	// Runs command (mode kRun). Returns the process's exit status: 0 once
	// the add-on's process_refs has returned and the add-on is unloaded,
	// kOutcomeFailedStatus instead when a write, removal or clipboard read
	// or commit failed, else kInputScriptStatus when the input script fell
	// short; 1, with one line on standard error and nothing called, when
	// the add-on, the folder or a selected path cannot be used. At the end
	// of the run, what failed and a paste's empty clipboard are reported
	// (see report_outcome). Writes nothing to standard output: that
	// belongs to the add-on.
	static int run(const HostCommand& command);

	// Reports the outcome of command's run: the lines of outcome_report on
	// standard error and, for a run with --log, the desktop notification
	// (outcome_notification), or a line on standard error saying why none
	// could be shown.
	static void report_outcome(const HostCommand& command, const OutcomeTally& outcome);
};

} // namespace wellkit

#endif
