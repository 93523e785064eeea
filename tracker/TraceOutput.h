// The host's standard descriptors, and whether the add-on's trace on
// standard output reached it whole.
//
// The trace is a side channel: a reader that goes away, or a standard
// output that fails or was closed, never stops an add-on's work. Its
// failed output is dropped, and the host's exit status and standard error
// say afterwards that the trace was cut.
//
// Threads: prepare() and leave_report_to_parent() on the main thread before any
// other thread runs; complete() after the add-on has returned.
#ifndef WELLKIT_TRACE_OUTPUT_H
#define WELLKIT_TRACE_OUTPUT_H

namespace wellkit {

class TraceOutput {
public:
	// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so
	// that no file the host or an add-on opens later takes its place (a
	// closed standard output would otherwise receive the trace into the
	// first file opened). Remembers whether standard output was closed.
	// With ignore_broken_pipe, also ignores SIGPIPE: a write to a pipe
	// whose reader has gone then fails with EPIPE instead of ending the
	// process. To be called first in main, before anything is opened.
	static void prepare(bool ignore_broken_pipe);

	// Whether standard output was closed when prepare() ran.
	static bool was_closed();
	// For a process forked to run one slice of a selection: the parent
	// answers for a standard output that was closed, and says once for all
	// slices that the trace was cut, so this process forgets the one and
	// leaves the other unsaid (report_cut writes nothing).
	static void leave_report_to_parent();

	// Flushes standard output and tells whether everything written to it
	// since the start reached it: false when it was closed at the start or
	// any write to it failed (stdio keeps that failure until the end).
	static bool complete();

	// The line on standard error that says the trace was cut, and why.
	static void report_cut();
};

} // namespace wellkit

#endif
