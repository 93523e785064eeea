// The log of an add-on started from a file manager's menu: the file
// manager shows no standard output or error, so with --log both go to
// $XDG_STATE_HOME/wellkit/NAME.log instead, where NAME is the add-on's
// leaf name as menu_entry_id writes it.
//
// Threads: called once, on the main thread, before anything is written
// to standard output.
#ifndef WELLKIT_RUN_LOG_H
#define WELLKIT_RUN_LOG_H

#include <SupportDefs.h>

#include <string>

namespace wellkit {

class RunLog {
public:
	// A log that has reached this size when a run starts is renamed to
	// NAME.log.1 (replacing the one before) and a new one begun, so one
	// add-on's logs stay near twice this size.
	static constexpr long kRotateSize = 1024 * 1024;

	// The log file of the add-on given on the command line (a name or a
	// path); empty when there is no state folder (no HOME).
	static std::string path_for(const std::string& addon);

	// Points standard output and standard error at the end of the add-on's
	// log (made 0600, its folders 0700) and writes a first line naming the
	// run: the time, the add-on, the number of selected files, the process
	// and where its windows go (the display, or none). On failure both stay where they were and one
	// line on standard error says why; the caller runs the add-on all the same.
	[[nodiscard]] static status_t redirect(const std::string& addon, size_t selected);
};

} // namespace wellkit

#endif
