// Raw mode, the alternate screen, output capture and their restoration.
#include "TerminalScreen.h"

#include "OutputCapture.h"

#include <SystemCalls.h>
#include <TerminalOutput.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace wellkit {

namespace {

constexpr char kEnterSequence[] = "\x1b[?1049h\x1b[?25l\x1b[2J";
constexpr char kLeaveSequence[] = "\x1b[0m\x1b[?25h\x1b[?1049l";

// The state the signal handlers restore from: set before `entered` is.
int the_input_fd = -1;
int the_output_fd = -1;
termios saved_settings{};
termios raw_settings{};
std::atomic<bool> entered{false};
std::atomic<bool> closed{false};
std::atomic<int> resize_fd{-1};
OutputCapture captured_out(STDOUT_FILENO);
OutputCapture captured_err(STDERR_FILENO);

std::mutex screen_mutex;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previous_actions[NSIG];

// A terminal that refuses output has nothing more to be told, so the
// frame writes below ignore their status.

// Leaves the form screen; async-signal-safe. Only the first caller after
// an enter does the work.
void restore_terminal()
{
	if (!entered.exchange(false))
		return;
	(void)write_all(the_output_fd, kLeaveSequence, sizeof kLeaveSequence - 1);
	(void)tcsetattr(the_input_fd, TCSADRAIN, &saved_settings);
	captured_out.stop();
	captured_err.stop();
}

void on_ending_signal(int signal_number)
{
	TerminalOutput::flush_held();
	restore_terminal();
	sigaction(signal_number, &previous_actions[signal_number], nullptr);
	raise(signal_number);
}

// A fault comes back when the handler returns, to the handler there was
// before (a sanitizer's, or the default one); a fault signal sent by
// another process would not, and is raised again instead.
void on_fault(int signal_number, siginfo_t* info, void*)
{
	TerminalOutput::flush_held();
	restore_terminal();
	sigaction(signal_number, &previous_actions[signal_number], nullptr);
	if (info == nullptr || info->si_code <= 0)
		raise(signal_number);
}

// Wakes the player; async-signal-safe.
void wake_player()
{
	const int fd = resize_fd.load();
	if (fd >= 0) {
		const char byte = 'r';
		(void)!write(fd, &byte, 1);
	}
}

void on_resize(int)
{
	const int saved_errno = errno;
	wake_player();
	errno = saved_errno;
}

struct sigaction stop_action {};
std::atomic<bool> stop_handled{false};
// The stops on_stop has come back from, so that suspend() can wait for the
// one it asked for. Lock-free, so the handler may count.
std::atomic<unsigned> stops_ended{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// SIGTSTP: the terminal goes back as it was, then the process stops as the
// default action would stop it; continued, it asks the player to show the
// form again (enter() takes the terminal's settings anew, as the shell may
// have changed them meanwhile).
void on_stop(int)
{
	const int saved_errno = errno;
	const bool was_shown = entered.load();
	restore_terminal();
	struct sigaction stop {};
	stop.sa_handler = SIG_DFL;
	sigaction(SIGTSTP, &stop, nullptr);
	sigset_t only;
	sigemptyset(&only);
	sigaddset(&only, SIGTSTP);
	sigprocmask(SIG_UNBLOCK, &only, nullptr);
	raise(SIGTSTP);
	// Continued.
	sigprocmask(SIG_BLOCK, &only, nullptr);
	sigaction(SIGTSTP, &stop_action, nullptr);
	if (was_shown)
		wake_player();
	stops_ended.fetch_add(1);
	errno = saved_errno;
}

// SIGCONT after a stop that could not be caught (SIGSTOP): a shell may have
// put the terminal back into cooked mode, so raw mode is set again and the
// form drawn anew.
void on_continue(int)
{
	const int saved_errno = errno;
	if (entered.load()) {
		(void)tcsetattr(the_input_fd, TCSADRAIN, &raw_settings);
		(void)write_all(the_output_fd, kEnterSequence, sizeof kEnterSequence - 1);
		wake_player();
	}
	errno = saved_errno;
}

// Puts `action` in place for `signal_number`, keeping the one before for
// the handler to hand over to. A signal the process ignores stays ignored.
void install(int signal_number, struct sigaction action)
{
	sigemptyset(&action.sa_mask);
	action.sa_flags |= SA_RESTART;
	struct sigaction previous {};
	if (sigaction(signal_number, nullptr, &previous) != 0)
		return;
	if (previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0)
		return;
	previous_actions[signal_number] = previous;
	sigaction(signal_number, &action, nullptr);
}

void install(int signal_number, void (*handler)(int))
{
	struct sigaction action {};
	action.sa_handler = handler;
	install(signal_number, action);
}

void install(int signal_number, void (*handler)(int, siginfo_t*, void*))
{
	struct sigaction action {};
	action.sa_sigaction = handler;
	action.sa_flags = SA_SIGINFO;
	install(signal_number, action);
}

// Output kept in stdio's buffers goes to the capture file first, and no
// stdio writer gets between the flush and the switch back.
void leave_locked()
{
	flockfile(stdout);
	flockfile(stderr);
	fflush_unlocked(stdout);
	fflush_unlocked(stderr);
	restore_terminal();
	funlockfile(stderr);
	funlockfile(stdout);
}

void leave_at_exit()
{
	closed.store(true);
	// A draw in progress finishes first; a player stuck writing to a
	// stopped terminal does not hold the exit up for long.
	bool locked = screen_mutex.try_lock();
	for (int tries = 0; !locked && tries < 50; tries++) {
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
		locked = screen_mutex.try_lock();
	}
	leave_locked();
	if (locked)
		screen_mutex.unlock();
}

// A descriptor of the terminal that `fd` is, of the controlling terminal
// when it is none, or -1.
int terminal_fd(int fd, int flags)
{
	if (isatty(fd) != 0)
		return fcntl(fd, F_DUPFD_CLOEXEC, 3);
	return ::open("/dev/tty", flags | O_CLOEXEC | O_NOCTTY);
}

} // namespace

TerminalScreen* TerminalScreen::open()
{
	static TerminalScreen* const screen = []() -> TerminalScreen* {
		const int input = terminal_fd(STDIN_FILENO, O_RDONLY);
		int output = isatty(STDOUT_FILENO) != 0 ? STDOUT_FILENO : STDERR_FILENO;
		output = terminal_fd(output, O_WRONLY);
		if (input < 0 || output < 0) {
			if (input >= 0)
				close(input);
			if (output >= 0)
				close(output);
			return nullptr;
		}
		the_input_fd = input;
		the_output_fd = output;
		for (int signal_number : kEndingSignals)
			install(signal_number, on_ending_signal);
		for (int signal_number : kFaultSignals)
			install(signal_number, on_fault);
		install(SIGWINCH, on_resize);
		install(SIGCONT, on_continue);
		stop_action.sa_handler = on_stop;
		sigemptyset(&stop_action.sa_mask);
		stop_action.sa_flags = SA_RESTART;
		install(SIGTSTP, stop_action);
		struct sigaction now {};
		stop_handled.store(sigaction(SIGTSTP, nullptr, &now) == 0 && now.sa_handler == on_stop);
		atexit(leave_at_exit);
		return new TerminalScreen(input, output);
	}();
	return screen;
}

bool TerminalScreen::enter()
{
	std::lock_guard<std::mutex> lock(screen_mutex);
	if (entered.load())
		return true;
	if (closed.load())
		return false;
	termios settings{};
	if (tcgetattr(input_fd_, &settings) != 0)
		return false;
	saved_settings = settings;
	settings.c_iflag &=
	    ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
	settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
	settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
	settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
	settings.c_cc[VMIN] = 1;
	settings.c_cc[VTIME] = 0;
	fflush(stdout);
	fflush(stderr);
	raw_settings = settings;
	if (tcsetattr(input_fd_, TCSADRAIN, &settings) != 0)
		return false;
	if (isatty(STDOUT_FILENO) != 0)
		(void)captured_out.start();
	if (isatty(STDERR_FILENO) != 0)
		(void)captured_err.start();
	entered.store(true);
	(void)write_all(output_fd_, kEnterSequence, sizeof kEnterSequence - 1);
	return true;
}

void TerminalScreen::leave()
{
	std::lock_guard<std::mutex> lock(screen_mutex);
	leave_locked();
}

bool TerminalScreen::exiting() const
{
	return closed.load();
}

void TerminalScreen::draw(const std::string& frame)
{
	std::lock_guard<std::mutex> lock(screen_mutex);
	if (entered.load())
		(void)write_all(output_fd_, frame.data(), frame.size());
}

void TerminalScreen::suspend()
{
	// The whole job stops, as with Ctrl-Z in cooked mode. A process that
	// ignores SIGTSTP (started without job control) does not stop, and
	// neither does its job.
	if (!stop_handled.load())
		return;
	// The handler runs in whichever thread the kernel gives the signal to,
	// while this one goes on: the terminal is put back here, and nothing is
	// entered or drawn until the handler is back from the stop, so that
	// the form cannot come back between the terminal being put back and
	// the stop.
	std::lock_guard<std::mutex> lock(screen_mutex);
	leave_locked();
	const unsigned before = stops_ended.load();
	(void)kill(0, SIGTSTP);
	// A handler that never runs holds the form up for a few seconds only.
	const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (stops_ended.load() == before && std::chrono::steady_clock::now() < give_up)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TerminalScreen::bell()
{
	std::lock_guard<std::mutex> lock(screen_mutex);
	(void)write_all(output_fd_, "\a", 1);
}

void TerminalScreen::size(int* rows, int* columns) const
{
	winsize size{};
	if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
		*rows = size.ws_row;
		*columns = size.ws_col;
	} else {
		*rows = 24;
		*columns = 80;
	}
}

void TerminalScreen::set_resize_fd(int fd)
{
	resize_fd.store(fd);
}

} // namespace wellkit
