// The host's command line: which of its jobs to do, and with what.
//
//   wellkit [--log] [--no-undo] [--jobs N] [--folder DIR | --folder-of-first] [--]
//           ADDON [PATH...]
//   wellkit integrate [--remove]
//   wellkit [--log] undo [--list]
//   wellkit --list
//   wellkit --resources FILE [--png DIR]
//   wellkit --help
//   wellkit --version
#ifndef WELLKIT_HOST_COMMAND_H
#define WELLKIT_HOST_COMMAND_H

#include <string>
#include <vector>

namespace wellkit {

struct HostCommand {
	enum class Mode { kRun, kList, kResources, kHelp, kIntegrate, kVersion, kUndo };

	// The most slices --jobs may ask for.
	static constexpr int kMaxJobs = 1024;

	Mode mode = Mode::kRun;
	// kRun: the add-on's name or path, the folder shown (empty: the
	// current folder) and the selection, first selected first. With
	// --folder-of-first the folder is the one that holds the first PATH
	// (spelt as that path spells it; empty for a bare name or no PATH). The paths
	// point into the argv given to parse(), which must outlive the command:
	// a selection of many files is then not copied.
	std::string addon;
	std::string folder;
	std::vector<const char*> paths;
	// kRun, kUndo: standard output and error go to the log file (the
	// add-on's, or undo's).
	bool log = false;
	// kRun: how many processes share the selection (1 to kMaxJobs).
	int jobs = 1;
	// kRun: the changes are not journalled, so they cannot be undone.
	bool no_undo = false;
	// kUndo: list the journal's operations instead of undoing one.
	bool list_undo = false;
	// kIntegrate: take the file managers' entries away instead of writing
	// them.
	bool remove = false;
	// kResources: the file to print and the folder for PNG icons (empty:
	// none).
	std::string resource_file;
	std::string png_dir;

	// Reads argv[1..argc-1]. Options are taken before ADDON only; after it
	// (or after "--") every argument is a PATH, whatever it starts with.
	// The words "integrate" and "undo" where ADDON would stand, with no
	// "--" before them, are subcommands; "wellkit -- integrate" runs an
	// add-on of that name.
	// Returns false with a one-line reason in *error for a usage error; a
	// word of the line that the reason repeats is shown as readable_text
	// shows it. Options are read with getopt_long, whose state is the
	// process's: one thread at a time.
	[[nodiscard]] static bool parse(int argc, const char* const* argv, HostCommand* command,
	                                std::string* error);
};

// The text that --help prints.
extern const char kHostUsage[];

} // namespace wellkit

#endif
