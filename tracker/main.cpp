// wellkit, the host that loads Tracker add-ons: reads the command line and
// does the one job it names.
#include <cstdio>
#include <string>
#include <unistd.h>

#include "HostCommand.h"
#include "ResourcePrinter.h"
#include "TrackerAddOnFolder.h"
#include "TrackerHost.h"

// Standard output, when it is not a terminal, gets a buffer large enough
// that a long trace costs few writes; a terminal keeps its line buffering.
// Set before anything is written, as setvbuf requires. Everything still
// reaches the stream in order, and the flush at the end of main writes
// what is left.
namespace {

void buffer_standard_output()
{
	static char buffer[64 * 1024];
	if (!isatty(STDOUT_FILENO))
		(void)std::setvbuf(stdout, buffer, _IOFBF, sizeof(buffer));
}

} // namespace

int main(int argc, char** argv)
{
	buffer_standard_output();
	using wellkit::HostCommand;
	HostCommand command;
	std::string error;
	if (!HostCommand::parse(argc, argv, &command, &error)) {
		std::fprintf(stderr, "wellkit: %s\nTry 'wellkit --help' for more.\n", error.c_str());
		return 2;
	}
	int status = 0;
	switch (command.mode) {
		case HostCommand::Mode::kHelp: std::fputs(wellkit::kHostUsage, stdout); break;
		case HostCommand::Mode::kList:
			for (const std::string& name : wellkit::TrackerAddOnFolder::list())
				std::printf("%s\n", name.c_str());
			break;
		case HostCommand::Mode::kResources:
			status = wellkit::print_resources(command.resource_file.c_str(),
			                                  command.png_dir.empty() ? nullptr
			                                                          : command.png_dir.c_str());
			break;
		case HostCommand::Mode::kRun: status = wellkit::TrackerHost::run(command); break;
	}
	if (std::fflush(stdout) != 0 && status == 0) {
		std::perror("wellkit: standard output");
		status = 1;
	}
	return status;
}
