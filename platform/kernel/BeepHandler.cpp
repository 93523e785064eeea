// beep(): the installed display bell, else the terminal bell on a terminal.
#include "BeepHandler.h"

#include <OS.h>

#include <atomic>
#include <unistd.h>

namespace wellkit {

namespace {

std::atomic<BeepHandler> beep_handler{nullptr};

} // namespace

void set_beep_handler(BeepHandler handler)
{
	beep_handler.store(handler);
}

} // namespace wellkit

void beep()
{
	wellkit::BeepHandler handler = wellkit::beep_handler.load();
	if (handler != nullptr) {
		handler();
		return;
	}
	if (isatty(STDERR_FILENO) == 1) {
		// The bell is a courtesy: a failed write changes nothing.
		ssize_t written = write(STDERR_FILENO, "\a", 1);
		(void)written;
	}
}
