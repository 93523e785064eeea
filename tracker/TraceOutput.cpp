// The host's standard descriptors and the add-on's trace.
#include "TraceOutput.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace wellkit {

namespace {

bool output_closed = false;
bool report_left_to_parent = false;

// Whether descriptor fd is open.
bool is_open(int fd)
{
	return fcntl(fd, F_GETFD) >= 0 || errno != EBADF;
}

} // namespace

void TraceOutput::prepare(bool ignore_broken_pipe)
{
	// The lowest free descriptor is taken, so each open fills the lowest
	// closed one of 0, 1 and 2 in turn. One that cannot be opened stays
	// closed; the host goes on as it did before this was done.
	for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
		if (is_open(fd))
			continue;
		if (fd == STDOUT_FILENO)
			output_closed = true;
		const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
		if (opened >= 0 && opened != fd)
			close(opened);
	}
	if (ignore_broken_pipe)
		(void)std::signal(SIGPIPE, SIG_IGN);
}

bool TraceOutput::was_closed()
{
	return output_closed;
}

void TraceOutput::leave_report_to_parent()
{
	output_closed = false;
	report_left_to_parent = true;
}

bool TraceOutput::complete()
{
	const bool flushed = std::fflush(stdout) == 0;
	return flushed && std::ferror(stdout) == 0 && !output_closed;
}

void TraceOutput::report_cut()
{
	if (report_left_to_parent)
		return;
	if (output_closed)
		std::fputs("wellkit: standard output was closed, so the add-on's trace was lost; the "
		           "add-on ran to its end\n",
		           stderr);
	else
		std::fputs("wellkit: writing to standard output failed, so the add-on's trace was cut "
		           "short; the add-on ran to its end\n",
		           stderr);
}

} // namespace wellkit
