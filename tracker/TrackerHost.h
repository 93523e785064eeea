// The host's main job: resolve the add-on and the selection, load the
// add-on and call its process_refs the way the file manager does, on a
// thread of its own, then unload it.
//
// Threads: run() is called once, on the main thread; it makes the
// application object, so no other application object may exist.
#ifndef WELLKIT_TRACKER_HOST_H
#define WELLKIT_TRACKER_HOST_H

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

	// Runs command (mode kRun). Returns the process's exit status: 0 once
	// the add-on's process_refs has returned and the add-on is unloaded,
	// kInputScriptStatus instead when the input script fell short; 1, with
	// one line on standard error and nothing called, when the add-on, the
	// folder or a selected path cannot be used. Writes nothing to standard
	// output: that belongs to the add-on.
	static int run(const HostCommand& command);
};

} // namespace wellkit

#endif
