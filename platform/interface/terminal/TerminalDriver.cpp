// The terminal backend: the headless backend's bookkeeping, played by a
// user at the terminal through TerminalPlayer.
#include "TerminalDriver.h"

#include "TerminalPlayer.h"
#include "TerminalScreen.h"

#include <Alert.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace wellkit {

TerminalDriver::TerminalDriver(FILE* log, TerminalScreen& screen)
    : HeadlessDriver(log), screen_(screen)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
		wakeup_read_ = fds[0];
		wakeup_write_ = fds[1];
		TerminalScreen::set_resize_fd(wakeup_write_);
	}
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

void TerminalDriver::front_changed()
{
	front_.notify_all();
	wake();
}

void TerminalDriver::window_shown(BWindow* window)
{
	HeadlessDriver::window_shown(window);
	std::lock_guard<std::mutex> lock(mutex_);
	shown_.insert(window);
	front_changed();
}

void TerminalDriver::window_hidden(BWindow* window)
{
	HeadlessDriver::window_hidden(window);
	std::lock_guard<std::mutex> lock(mutex_);
	shown_.erase(window);
	front_changed();
}

void TerminalDriver::window_destroyed(BWindow* window)
{
	HeadlessDriver::window_destroyed(window);
	std::lock_guard<std::mutex> lock(mutex_);
	shown_.erase(window);
	front_changed();
}

void TerminalDriver::window_changed(BWindow* window)
{
	HeadlessDriver::window_changed(window);
	changed_views_.store(true);
}

void TerminalDriver::view_changed(BView* view)
{
	HeadlessDriver::view_changed(view);
	changed_views_.store(true);
}

void TerminalDriver::view_removed(BView* view)
{
	HeadlessDriver::view_removed(view);
	changed_views_.store(true);
}

void TerminalDriver::flush(BWindow* window)
{
	HeadlessDriver::flush(window);
	// Only a message that changed something redraws: the player's own
	// look at the window changes nothing.
	if (changed_views_.exchange(false))
		wake();
}

int32 TerminalDriver::run_alert(BAlert* alert)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		alerts_.push_back(OpenAlert{describe_alert(alert), AlertBox::of(alert)});
		front_changed();
	}
	const int32 answer = HeadlessDriver::run_alert(alert);
	std::lock_guard<std::mutex> lock(mutex_);
	// The oldest open alert of this text: alerts alike are answered alike.
	const std::string block = describe_alert(alert);
	auto it = std::find_if(alerts_.begin(), alerts_.end(),
	                       [&](const OpenAlert& open) { return open.block == block; });
	if (it != alerts_.end())
		alerts_.erase(it);
	front_changed();
	return answer;
}

void TerminalDriver::beep()
{
	screen_.bell();
}

bool TerminalDriver::wait_for_front(std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(mutex_);
	return front_.wait_for(lock, timeout, [this] { return !shown_.empty() || !alerts_.empty(); });
}

bool TerminalDriver::alert_box(const std::string& block, AlertBox* box)
{
	std::lock_guard<std::mutex> lock(mutex_);
	for (const OpenAlert& open : alerts_) {
		if (open.block == block) {
			*box = open.box;
			return true;
		}
	}
	return false;
}

void TerminalDriver::start_player()
{
	TerminalPlayer::start(*this, screen_);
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
