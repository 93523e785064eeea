// The terminal backend: the headless backend's bookkeeping, played by a
// user at the terminal through TerminalPlayer.
#include "TerminalDriver.h"

#include "TerminalPlayer.h"
#include "TerminalScreen.h"

#include <Alert.h>
#include <BeepHandler.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace wellkit {

namespace {

TerminalDriver* the_terminal = nullptr;

} // namespace

TerminalDriver::TerminalDriver(FILE* log, TerminalScreen& screen)
    : screen_(screen), headless_(
                           log, [this](HeadlessDriver&) { TerminalPlayer::start(*this, screen_); },
                           [this] { wake(); })
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
		wakeup_read_ = fds[0];
		wakeup_write_ = fds[1];
		TerminalScreen::set_resize_fd(wakeup_write_);
	}
	// The headless backend installed its handler; the bell replaces it.
	the_terminal = this;
	set_beep_handler([] {
		if (the_terminal != nullptr)
			the_terminal->beep();
	});
}

TerminalDriver::~TerminalDriver()
{
	set_beep_handler(nullptr);
	the_terminal = nullptr;
}

void TerminalDriver::wake()
{
	if (wakeup_write_ < 0)
		return;
	const char byte = 'w';
	// A full pipe already wakes the player.
	(void)!write(wakeup_write_, &byte, 1);
}

void TerminalDriver::drain_wakeups()
{
	char buffer[256];
	while (wakeup_read_ >= 0 && read(wakeup_read_, buffer, sizeof buffer) > 0) {
	}
}

void TerminalDriver::window_created(BWindow* window)
{
	headless_.window_created(window);
}

void TerminalDriver::window_shown(BWindow* window)
{
	headless_.window_shown(window);
}

void TerminalDriver::window_hidden(BWindow* window)
{
	headless_.window_hidden(window);
}

void TerminalDriver::window_destroyed(BWindow* window)
{
	headless_.window_destroyed(window);
}

void TerminalDriver::window_changed(BWindow* window)
{
	headless_.window_changed(window);
	changed_views_.store(true);
}

void TerminalDriver::view_changed(BView* view)
{
	headless_.view_changed(view);
	changed_views_.store(true);
}

void TerminalDriver::view_removed(BView* view)
{
	headless_.view_removed(view);
	changed_views_.store(true);
}

void TerminalDriver::flush(BWindow* window)
{
	headless_.flush(window);
	// Only a message that changed something redraws: the player's own
	// look at the window changes nothing.
	if (changed_views_.exchange(false))
		wake();
}

int32 TerminalDriver::run_alert(BAlert* alert)
{
	return headless_.run_alert(alert);
}

void TerminalDriver::beep()
{
	screen_.bell();
}

bool TerminalDriver::wait_for_front(std::chrono::milliseconds timeout)
{
	return headless_.wait_for_front(timeout);
}

bool TerminalDriver::alert_box(const std::string& block, AlertBox* box)
{
	return headless_.with_open_alert(block, [box](BAlert* alert) { *box = AlertBox::of(alert); });
}

std::unique_ptr<UiDriver> make_terminal_driver()
{
	TerminalScreen* screen = TerminalScreen::open();
	if (screen == nullptr) {
		fputs("wellkit: no terminal to show windows on; running headless\n", stderr);
		return make_headless_driver();
	}
	// The headless backend's reports (alert blocks) would scramble the
	// form; the form shows what they tell.
	FILE* log = fopen("/dev/null", "we");
	return std::make_unique<TerminalDriver>(log != nullptr ? log : stderr, *screen);
}

} // namespace wellkit
