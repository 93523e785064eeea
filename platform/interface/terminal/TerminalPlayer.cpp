// The terminal backend's player.
#include "TerminalPlayer.h"

#include <Window.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace wellkit {

namespace {

constexpr char kGreeting[] =
    "wellkit: no display: windows are shown on this terminal. Type a check box's number to "
    "tick it, a button's label to press it, \"help\" for every action; Ctrl-D closes the "
    "window.\n";

constexpr char kHelp[] =
    "Actions, one a line:\n"
    "  N                   tick check box N; with an alert open, press its button N\n"
    "  LABEL               press the button with that label (Copy, Cancel, ...)\n"
    "  type NAME [N] TEXT  replace the text of a text field: type attr 0 new text\n"
    "  enter NAME [N]      press Enter in a text field\n"
    "  click NAME [N]      click the N-th view named NAME (counted from 0)\n"
    "  answer N            press button N of the open alert\n"
    "  move X Y            move the window\n"
    "  close               click the window's close box\n"
    "  dump                every view of the front window, in full\n"
    "  show                show the front again (so does an empty line)\n"
    "  help                this list\n"
    "Ctrl-D ends the input: the window's close box is clicked.\n";

// The words that start an action of the input-script language.
constexpr const char* kActions[] = {"click", "type", "enter", "close", "move", "answer", "dump"};

std::string trimmed(const std::string& text)
{
	const size_t start = text.find_first_not_of(" \t");
	if (start == std::string::npos)
		return "";
	const size_t end = text.find_last_not_of(" \t");
	return text.substr(start, end - start + 1);
}

bool same_ignoring_case(const std::string& a, const std::string& b)
{
	if (a.size() != b.size())
		return false;
	for (size_t i = 0; i < a.size(); i++) {
		if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
			return false;
	}
	return true;
}

std::string click_line(const ViewRef& ref)
{
	return "click " + ref.name + " " + std::to_string(ref.index);
}

} // namespace

void TerminalPlayer::start(HeadlessDriver& driver, int input_fd)
{
	driver.write_out(kGreeting);
	TerminalPlayer* player = new TerminalPlayer(driver, input_fd);
	std::thread([player] { player->run(); }).detach();
}

std::string TerminalPlayer::expand(const std::string& line, HeadlessDriver::Front front,
                                   const ShownControls& controls, std::string* note)
{
	note->clear();
	const std::string text = trimmed(line);
	if (text == "help" || text == "?") {
		*note = kHelp;
		return "";
	}
	if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) {
		if (front == HeadlessDriver::Front::kAlert)
			return "answer " + text;
		const size_t number = text.size() <= 9 ? std::stoul(text) : controls.boxes.size();
		if (number < controls.boxes.size())
			return click_line(controls.boxes[number]);
		*note = "wellkit: there is no check box " + text + "\n";
		return "";
	}
	const std::string first = text.substr(0, text.find_first_of(" \t"));
	for (const char* action : kActions)
		if (first == action)
			return line;
	if (front == HeadlessDriver::Front::kWindow) {
		for (const ShownControls::Button& button : controls.buttons)
			if (same_ignoring_case(text, button.label))
				return click_line(button.ref);
	}
	return line;
}

void TerminalPlayer::run()
{
	bool alert_again = false;
	bool show = true;
	HeadlessDriver::Front front = HeadlessDriver::Front::kNone;
	for (int n = 1;; n++) {
		if (show)
			front = show_front(alert_again);
		alert_again = false;
		show = true;
		driver_.write_out(front == HeadlessDriver::Front::kAlert ? "button number> " : "> ");
		std::string line;
		if (!read_line(&line))
			break;
		const std::string text = trimmed(line);
		if (text.empty() || text == "show") {
			alert_again = true;
			continue;
		}
		ShownControls controls;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			controls = shown_;
		}
		std::string note;
		const std::string action = expand(line, front, controls, &note);
		if (!note.empty())
			driver_.write_out(note);
		// Nothing was done: what was shown still stands.
		if (action.empty())
			show = false;
		else
			script_.play(n, action);
	}
	driver_.write_out("\n");
	script_.finish();
}

HeadlessDriver::Front TerminalPlayer::show_front(bool alert_again)
{
	std::string block;
	const HeadlessDriver::Front front = driver_.post_to_front(
	    [this](BWindow* window) {
		    ShownControls controls;
		    const std::string text = render_window(window, &controls);
		    {
			    std::lock_guard<std::mutex> lock(mutex_);
			    shown_ = controls;
		    }
		    driver_.write_out(text);
	    },
	    &block);
	if (front == HeadlessDriver::Front::kWindow)
		driver_.wait_idle(); // the window has shown itself
	else if (front == HeadlessDriver::Front::kAlert && alert_again)
		driver_.write_out(block);
	return front;
}

bool TerminalPlayer::read_line(std::string* line)
{
	// Read with the descriptor, not stdio: a thread waiting in stdio would
	// hold the stream's lock while the program exits.
	for (;;) {
		const size_t end = pending_.find('\n');
		if (end != std::string::npos) {
			*line = pending_.substr(0, end);
			pending_.erase(0, end + 1);
			if (!line->empty() && line->back() == '\r')
				line->pop_back();
			return true;
		}
		char buffer[512];
		const ssize_t got = read(input_fd_, buffer, sizeof buffer);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0) {
			if (pending_.empty())
				return false;
			*line = pending_;
			pending_.clear();
			return true;
		}
		pending_.append(buffer, static_cast<size_t>(got));
	}
}

} // namespace wellkit
