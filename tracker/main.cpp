// wellkit, the host that loads Tracker add-ons: reads the command line and
// does the one job it names.
#include <BootVolume.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "AddOnImage.h"
#include "FileManagerMenus.h"
#include "HostCommand.h"
#include "HostMessages.h"
#include "ResourcePrinter.h"
#include "RunLog.h"
#include "TraceOutput.h"
#include "TrackerAddOnFolder.h"
#include "TrackerHost.h"
#include "UndoCommand.h"
#include "WellkitVersion.h"

// Standard output, when it is not a terminal, gets a buffer large enough
// that a long trace costs few writes (a crash loses at most what it holds
// of the trace, never an attribute); a terminal keeps its line buffering,
// and so does a log, where the trace's lines must stay in order with the
// messages on standard error. Set before anything is written, as setvbuf
// requires. Everything still reaches the stream in order, and the flush
// at the end of main writes what is left.
namespace {

void buffer_standard_output(bool logged)
{
	static char buffer[256 * 1024];
	if (logged)
		(void)std::setvbuf(stdout, nullptr, _IOLBF, 0);
	else if (!isatty(STDOUT_FILENO))
		(void)std::setvbuf(stdout, buffer, _IOFBF, sizeof(buffer));
}

// Whether the boot volume, which holds the add-ons and the clipboard, can
// be found. A WELLKIT_BOOT that cannot be used has been reported by the
// platform; without it, the default needs a home folder.
bool boot_volume_found()
{
	std::string volume;
	if (wellkit::BootVolume::root(&volume) == B_OK)
		return true;
	if (std::getenv("WELLKIT_BOOT") == nullptr)
		std::fprintf(stderr, "wellkit: cannot find the boot volume: set WELLKIT_BOOT to its "
		                     "folder, or HOME for the default\n");
	return false;
}

// Whether the boot volume can hold the add-ons' clipboard and settings:
// its folder and standard folders are made when missing. When they cannot
// be, standard error names the folder and why, and nothing is run.
bool boot_volume_usable()
{
	std::string failed_at;
	if (wellkit::BootVolume::ensure_created(&failed_at) == B_OK)
		return true;
	const int error = errno;
	std::string volume;
	(void)wellkit::BootVolume::root(&volume);
	std::string why;
	struct stat st;
	if (error == ENAMETOOLONG)
		why = "its path is longer than the system allows";
	else if (lstat(failed_at.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
	         stat(failed_at.c_str(), &st) != 0)
		why = failed_at + " is a symbolic link to nothing";
	else if (error == ENOTDIR)
		why = failed_at + " is not a folder";
	else
		why = "cannot make " + failed_at + ": " + std::strerror(error);
	std::fprintf(stderr, "wellkit: cannot use the boot volume %s (%s): %s\n", volume.c_str(),
	             std::getenv("WELLKIT_BOOT") != nullptr ? "WELLKIT_BOOT" : "the default",
	             why.c_str());
	return false;
}

int integrate(bool remove)
{
	std::string host;
	if (wellkit::FileManagerMenus::running_program(&host) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot find the path of this program\n");
		return 1;
	}
	wellkit::FileManagerMenus menus(host, wellkit::XdgFolders::from_environment());
	return remove ? menus.remove() : menus.integrate();
}

} // namespace

int main(int argc, char** argv)
{
	using wellkit::HostCommand;
	HostCommand command;
	std::string error;
	const bool parsed = HostCommand::parse(argc, argv, &command, &error);
	// Before anything is opened, so that nothing takes the place of a
	// closed standard descriptor.
	const bool running = parsed && command.mode == HostCommand::Mode::kRun;
	wellkit::TraceOutput::prepare(running);
	if (!parsed) {
		std::fprintf(stderr, "wellkit: %s\nTry 'wellkit --help' for more.\n", error.c_str());
		return wellkit::TrackerHost::kUsageStatus;
	}
	// A log that cannot be opened leaves the output where it was; the
	// add-on runs all the same.
	const bool logged =
	    command.log && ((command.mode == HostCommand::Mode::kRun &&
	                     wellkit::RunLog::redirect(command.addon, command.paths.size()) == B_OK) ||
	                    (command.mode == HostCommand::Mode::kUndo &&
	                     wellkit::RunLog::redirect("undo", 0) == B_OK));
	buffer_standard_output(logged);
	if (command.mode != HostCommand::Mode::kHelp && command.mode != HostCommand::Mode::kResources &&
	    command.mode != HostCommand::Mode::kUndo && !boot_volume_found())
		return 1;
	if (command.mode == HostCommand::Mode::kRun && !boot_volume_usable())
		return 1;
	int status = 0;
	switch (command.mode) {
		case HostCommand::Mode::kHelp: std::fputs(wellkit::kHostUsage, stdout); break;
		case HostCommand::Mode::kVersion: std::printf("wellkit %s\n", WELLKIT_VERSION); break;
		case HostCommand::Mode::kList: {
			const std::vector<std::string> names = wellkit::TrackerAddOnFolder::list();
			for (const std::string& name : names) {
				std::printf("%s\n", name.c_str());
				// Standard output keeps one name a line for scripts and
				// completion; an entry that would be refused is marked on
				// standard error.
				std::string path;
				std::string why;
				if (wellkit::TrackerAddOnFolder::find(name, &path) == B_OK &&
				    !wellkit::AddOnImage::trusted(path, &why)) {
					std::fflush(stdout);
					std::fprintf(stderr, "wellkit: %s would not be loaded: %s\n", name.c_str(),
					             why.c_str());
				}
			}
			if (names.empty())
				wellkit::report_no_addons_installed();
			break;
		}
		case HostCommand::Mode::kResources:
			status = wellkit::print_resources(command.resource_file.c_str(),
			                                  command.png_dir.empty() ? nullptr
			                                                          : command.png_dir.c_str());
			break;
		case HostCommand::Mode::kRun: status = wellkit::TrackerHost::run(command); break;
		case HostCommand::Mode::kIntegrate: status = integrate(command.remove); break;
		case HostCommand::Mode::kUndo:
			status = wellkit::run_undo(command.list_undo, command.log);
			break;
	}
	if (running) {
		// The trace is the add-on's side channel: when it was cut, the run
		// still did its work, and the status says so only when nothing
		// weightier does.
		if (!wellkit::TraceOutput::complete()) {
			wellkit::TraceOutput::report_cut();
			status = wellkit::TrackerHost::weightier_status(status,
			                                                wellkit::TrackerHost::kTraceCutStatus);
		}
		return status;
	}
	if (wellkit::TraceOutput::was_closed() && status == 0) {
		std::fputs("wellkit: standard output is closed\n", stderr);
		status = 1;
	} else if (std::fflush(stdout) != 0 && status == 0) {
		std::perror("wellkit: standard output");
		status = 1;
	}
	return status;
}
