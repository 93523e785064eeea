// Parsing the host's command line.
#include "HostCommand.h"

#include <TextEscaping.h>

#include <getopt.h>

#include <cstring>
#include <string>

namespace wellkit {

const char kHostUsage[] =
    "Usage: wellkit [--log] [--no-undo] [--jobs N] [--folder DIR | --folder-of-first]\n"
    "               [--] ADDON [PATH...]\n"
    "       wellkit integrate [--remove]\n"
    "       wellkit [--log] undo [--list]\n"
    "       wellkit --list\n"
    "       wellkit --resources FILE [--png DIR]\n"
    "       wellkit --help\n"
    "       wellkit --version\n"
    "\n"
    "Runs a Tracker add-on as the file manager would: the add-on is loaded and\n"
    "its process_refs entry is called, on a thread of its own, with the folder\n"
    "being shown and a message whose \"refs\" field lists the selected entries.\n"
    "\n"
    "  ADDON           the name of an add-on in /boot/home/config/add-ons/Tracker\n"
    "                  (the folder home/config/add-ons/Tracker of the boot volume,\n"
    "                  see WELLKIT_BOOT), else in the installed\n"
    "                  PREFIX/lib/wellkit/add-ons/Tracker, or the path of an\n"
    "                  add-on file (any name with a '/')\n"
    "  PATH...         the selection, first selected first; a symbolic link\n"
    "                  stands for itself; with none, the message has no \"refs\"\n"
    "  --folder DIR    the folder being shown (default: the current folder)\n"
    "  --folder-of-first  the folder being shown is the one holding the first PATH\n"
    "  --log           append standard output and error to the add-on's log,\n"
    "                  $XDG_STATE_HOME/wellkit/ADDON.log (as the file managers'\n"
    "                  entries do), and tell the outcome as a desktop\n"
    "                  notification: always after a paste, after any other\n"
    "                  run only when something failed\n"
    "  --jobs N        cut the selection into N slices in selection order and run\n"
    "                  the add-on on each in a process of its own, all at once;\n"
    "                  the traces follow one another in slice order, and the\n"
    "                  outcome is told once for all slices (default 1; refused\n"
    "                  for an add-on that opens a window)\n"
    "  integrate       put every installed add-on into the menus of the file\n"
    "                  managers (Thunar, Nautilus, Nemo, Dolphin, Caja and\n"
    "                  PCManFM-Qt) where the entries installed with wellkit do\n"
    "                  not show, and say where each manager shows them; run it\n"
    "                  again after installing or removing one; an add-on named\n"
    "                  integrate runs as: wellkit -- integrate\n"
    "  integrate --remove  take those entries away again (before removing wellkit)\n"
    "  --no-undo       do not journal the add-on's changes, so that they cannot be\n"
    "                  undone (for bulk work)\n"
    "  undo            take back the most recent Paste or Cut not yet undone (run\n"
    "                  again, the one before): each attribute it changed gets its\n"
    "                  earlier value back, or goes where it had none; one changed\n"
    "                  since, and a file gone or not writable, is left as it is\n"
    "                  and named on standard error; an add-on named undo runs\n"
    "                  as: wellkit -- undo\n"
    "  undo --list     list the operations the journal holds, newest first\n"
    "  --list          list the add-ons installed in either Tracker add-ons folder\n"
    "  --resources FILE  print the resources a file carries\n"
    "  --png DIR       with --resources: also save its icons as PNG files in DIR\n"
    "  --help          show this text\n"
    "  --version       print the version of wellkit\n"
    "\n"
    "Environment:\n"
    "  WELLKIT_BOOT    the folder that holds the platform's /boot volume: the\n"
    "                  installed add-ons, the clipboard and the settings\n"
    "                  (default: $XDG_DATA_HOME/wellkit/boot, that is\n"
    "                  ~/.local/share/wellkit/boot); a relative folder is taken\n"
    "                  from the current one; set but empty is an error\n"
    "  WELLKIT_UI      where the add-ons' windows appear: fltk (real windows on\n"
    "                  $DISPLAY), terminal (a form on the terminal) or headless\n"
    "                  (off screen, played by WELLKIT_INPUT); unset: fltk when\n"
    "                  DISPLAY is set, else terminal at a terminal without\n"
    "                  WELLKIT_INPUT, else headless\n"
    "  WELLKIT_INPUT   the input script that plays a headless window (clicks,\n"
    "                  typing, the answers to alerts); without it a headless\n"
    "                  window closes at once\n"
    "  WELLKIT_SCALE   how much larger real windows are drawn, a number from 0.5\n"
    "                  to 4 (such as 2 or 1.5); unset: GDK_SCALE, else\n"
    "                  QT_SCALE_FACTOR, else the desktop's Xft.dpi / 96\n"
    "\n"
    "Every change an add-on makes to attributes is journalled first, in\n"
    "$XDG_STATE_HOME/wellkit/undo (~/.local/state/wellkit/undo), private to you;\n"
    "it keeps the last 20 operations, their files at most 64 MiB together, the\n"
    "oldest dropped first (the newest is kept whatever its size).\n"
    "\n"
    "Standard output belongs to the add-on; wellkit's own messages go to\n"
    "standard error. A reader of standard output that goes away, or a standard\n"
    "output that fails or is closed, does not stop the add-on. When the add-on\n"
    "has returned, wellkit says there which attribute writes and removals and\n"
    "which clipboard reads and commits failed (on which files, and why), and\n"
    "when a paste found nothing to paste. Exit status: 0 once the add-on has\n"
    "returned and all of those succeeded, 1 when it cannot be run, 2 for a\n"
    "usage error, 4 once the add-on has returned when an attribute could not\n"
    "be written or removed (also when the undo journal could not record the\n"
    "change, which was then not made) or the clipboard could not be opened\n"
    "or written,\n"
    "3 once the add-on has returned when its input script could not be read\n"
    "or a line of it could not be played, 5 once the add-on has returned when\n"
    "its trace could not be written whole to standard output (the first of\n"
    "these that applies, in the order 1, 2, 4, 3, 5; with --jobs, over every\n"
    "slice, and 128 plus the number of a signal that ended a slice goes before\n"
    "all); for integrate, 1 when an entry could not be written or removed\n"
    "(the others are). For undo: 0 when every attribute was restored, 4 when\n"
    "some were left as they were, 1 when there is nothing to undo or the\n"
    "journal cannot be used (nothing is changed then).\n";

namespace {

// The long options, each given by its whole name: getopt_long would also
// take an abbreviation, which spelt_out() turns away.
enum OptionCode {
	kListOption = 256,
	kHelpOption,
	kVersionOption,
	kLogOption,
	kNoUndoOption,
	kFolderOfFirstOption,
	kFolderOption,
	kJobsOption,
	kResourcesOption,
	kPngOption,
};

const struct option kLongOptions[] = {
    {"list", no_argument, nullptr, kListOption},
    {"help", no_argument, nullptr, kHelpOption},
    {"version", no_argument, nullptr, kVersionOption},
    {"log", no_argument, nullptr, kLogOption},
    {"no-undo", no_argument, nullptr, kNoUndoOption},
    {"folder-of-first", no_argument, nullptr, kFolderOfFirstOption},
    {"folder", required_argument, nullptr, kFolderOption},
    {"jobs", required_argument, nullptr, kJobsOption},
    {"resources", required_argument, nullptr, kResourcesOption},
    {"png", required_argument, nullptr, kPngOption},
    {nullptr, 0, nullptr, 0},
};

// Options stop at the first word that is none ('+': nothing after ADDON
// is moved before it); missing values come back as ':' and getopt_long
// prints nothing (opterr is 0), so every message is the host's own.
const char kShortOptions[] = "+:h";

// The long option whose code is `code`, or NULL.
const struct option* long_option(int code)
{
	for (const struct option* each = kLongOptions; each->name != nullptr; ++each) {
		if (each->val == code)
			return each;
	}
	return nullptr;
}

// Whether `word` names `option` by its whole name ("--NAME", or
// "--NAME=VALUE" for an option that takes a value).
bool spelt_out(const char* word, const struct option& option)
{
	const size_t length = std::strlen(option.name);
	if (std::strncmp(word, "--", 2) != 0 || std::strncmp(word + 2, option.name, length) != 0)
		return false;
	const char after = word[2 + length];
	return after == '\0' || (after == '=' && option.has_arg == required_argument);
}

bool is_help(const char* word)
{
	return std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

// Reads the words of a subcommand from argv[index] on: `flag`, at most
// once, or "--help" / "-h", which asks for the help instead (*help) and
// ends the reading. false with *error set for any other word.
bool read_subcommand(int argc, const char* const* argv, int index, const char* subcommand,
                     const char* flag, bool* flag_given, bool* help, std::string* error)
{
	for (; index < argc; ++index) {
		if (is_help(argv[index])) {
			*help = true;
			return true;
		}
		if (std::strcmp(argv[index], flag) != 0 || *flag_given) {
			*error = std::string(subcommand) + " takes no argument " + readable_text(argv[index]);
			return false;
		}
		*flag_given = true;
	}
	return true;
}

// Reads a --jobs value: decimal digits only, 1 to kMaxJobs.
bool parse_jobs(const std::string& text, int* jobs)
{
	if (text.empty() || text.size() > 4)
		return false;
	int value = 0;
	for (char c : text) {
		if (c < '0' || c > '9')
			return false;
		value = value * 10 + (c - '0');
	}
	if (value < 1 || value > HostCommand::kMaxJobs)
		return false;
	*jobs = value;
	return true;
}

// The folder that holds the entry path names, as path spells it: "" for
// a bare name (the current folder), "/" for an entry of the root.
std::string holding_folder(std::string path)
{
	while (path.size() > 1 && path.back() == '/')
		path.pop_back();
	if (path.find('/') == std::string::npos)
		return std::string();
	const size_t slash = path.find_last_not_of('/', path.rfind('/'));
	if (slash == std::string::npos)
		return "/";
	return path.substr(0, slash + 1);
}

// The options before ADDON, as read_options() found them.
struct Options {
	bool list = false, help = false, version = false, resources = false, png = false,
	     folder = false;
	bool log = false, folder_of_first = false, jobs = false, no_undo = false;
	std::string jobs_value;
	// Whether a "--" ended the options.
	bool ended = false;
	// The first word after the options (ADDON or a subcommand), or argc.
	int rest = 1;
};

// Reads the options of argv[1..argc-1] into *options, and the values of
// --folder, --resources and --png into *command. false with *error set for
// an unknown option (an abbreviation of one included) or one without its
// value. Uses getopt_long's state, so it is for one thread at a time.
bool read_options(int argc, const char* const* argv, Options* options, HostCommand* command,
                  std::string* error)
{
	// getopt_long starts over (glibc reads optind 0 so) and leaves argv in
	// its order: kShortOptions begins with '+'.
	opterr = 0;
	optind = 0;
	char* const* words = const_cast<char* const*>(argv);
	// The word the option getopt_long returns next starts at.
	int index = 1;
	for (;;) {
		const int chosen = getopt_long(argc, words, kShortOptions, kLongOptions, nullptr);
		if (chosen == -1) {
			// Past a "--", or at ADDON or the end.
			options->ended = optind > index;
			options->rest = optind;
			return true;
		}
		const struct option* named = long_option(chosen == ':' ? optopt : chosen);
		// "-h" on its own only: not "-hh", which getopt_long would read as
		// two options in one word (it then returns before optind moves).
		const bool whole_word = chosen == 'h'
		                            ? optind > index && std::strcmp(argv[index], "-h") == 0
		                            : named != nullptr && spelt_out(argv[index], *named);
		if (chosen == '?' || !whole_word) {
			*error = "unknown option " + readable_text(argv[index]);
			return false;
		}
		if (chosen == ':' ||
		    (named != nullptr && named->has_arg == required_argument && optarg[0] == '\0')) {
			*error = readable_text(argv[index]) + " needs a value";
			return false;
		}
		index = optind;
		switch (chosen) {
			case 'h':
			case kHelpOption: options->help = true; break;
			case kListOption: options->list = true; break;
			case kVersionOption: options->version = true; break;
			case kLogOption: options->log = true; break;
			case kNoUndoOption: options->no_undo = true; break;
			case kFolderOfFirstOption: options->folder_of_first = true; break;
			case kFolderOption:
				options->folder = true;
				command->folder = optarg;
				break;
			case kJobsOption:
				options->jobs = true;
				options->jobs_value = optarg;
				break;
			case kResourcesOption:
				options->resources = true;
				command->resource_file = optarg;
				break;
			case kPngOption:
				options->png = true;
				command->png_dir = optarg;
				break;
		}
	}
}

} // namespace

bool HostCommand::parse(int argc, const char* const* argv, HostCommand* command, std::string* error)
{
	*command = HostCommand();
	Options given;
	if (!read_options(argc, argv, &given, command, error))
		return false;
	int index = given.rest;
	if (given.help) {
		command->mode = Mode::kHelp;
		return true;
	}
	if (given.folder_of_first && given.folder) {
		*error = "--folder and --folder-of-first cannot go together";
		return false;
	}
	given.folder = given.folder || given.folder_of_first;
	if (given.jobs && !parse_jobs(given.jobs_value, &command->jobs)) {
		*error = "--jobs needs a whole number from 1 to " + std::to_string(kMaxJobs);
		return false;
	}
	const bool rest = index < argc;
	if (given.version) {
		if (given.list || given.resources || given.png || given.folder || given.log || given.jobs ||
		    given.no_undo || rest) {
			*error = "--version takes no other arguments";
			return false;
		}
		command->mode = Mode::kVersion;
		return true;
	}
	// "integrate" or "undo" where ADDON would stand, with no "--" before it.
	const char* const subcommand =
	    rest && !given.ended && !given.list && !given.resources ? argv[index] : "";
	if (std::strcmp(subcommand, "integrate") == 0) {
		if (given.png || given.folder || given.log || given.jobs || given.no_undo) {
			*error = "integrate takes no options but --remove";
			return false;
		}
		if (!read_subcommand(argc, argv, index + 1, "integrate", "--remove", &command->remove,
		                     &given.help, error))
			return false;
		command->mode = given.help ? Mode::kHelp : Mode::kIntegrate;
		return true;
	}
	if (std::strcmp(subcommand, "undo") == 0) {
		if (given.png || given.folder || given.no_undo) {
			*error = "undo takes no options but --log and --list";
			return false;
		}
		if (!read_subcommand(argc, argv, index + 1, "undo", "--list", &command->list_undo,
		                     &given.help, error))
			return false;
		if (given.help) {
			command->mode = Mode::kHelp;
			return true;
		}
		command->mode = Mode::kUndo;
		command->log = given.log;
		return true;
	}
	if (given.no_undo && (given.list || given.resources)) {
		*error = "--no-undo goes with an add-on to run";
		return false;
	}
	if (given.log && (given.list || given.resources)) {
		*error = "--log goes with an add-on to run";
		return false;
	}
	if (given.jobs && (given.list || given.resources)) {
		*error = "--jobs goes with an add-on to run";
		return false;
	}
	if (given.list) {
		if (given.resources || given.png || given.folder || rest) {
			*error = "--list takes no other arguments";
			return false;
		}
		command->mode = Mode::kList;
		return true;
	}
	if (given.resources) {
		if (given.folder || rest) {
			*error = "--resources takes only FILE and --png DIR";
			return false;
		}
		command->mode = Mode::kResources;
		return true;
	}
	if (given.png) {
		*error = "--png goes with --resources";
		return false;
	}
	if (!rest) {
		*error = "no add-on given";
		return false;
	}
	command->mode = Mode::kRun;
	command->log = given.log;
	command->no_undo = given.no_undo;
	command->addon = argv[index++];
	if (command->addon.empty()) {
		*error = "the add-on's name is empty";
		return false;
	}
	command->paths.assign(argv + index, argv + argc);
	if (given.folder_of_first && !command->paths.empty())
		command->folder = holding_folder(command->paths.front());
	return true;
}

} // namespace wellkit
