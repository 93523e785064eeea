// Private tmux servers for the terminal tests.
#include "TmuxSession.h"

#include "RunProcess.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace wellkit::test {

namespace {

constexpr std::chrono::seconds kCommandTimeout(10);

std::string without_trailing_blank_rows(std::string text)
{
	while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
		text.pop_back();
	return text.empty() ? text : text + "\n";
}

} // namespace

bool TmuxSession::available()
{
	return run_process({"tmux", "-V"}, {}, "", kCommandTimeout).exited(0);
}

TmuxSession::TmuxSession()
{
	static std::atomic<int> count{0};
	socket_ = "wellkit-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
}

TmuxSession::~TmuxSession()
{
	if (!started_)
		return;
	run({"kill-server"});
	// The server leaves its socket behind.
	if (!socket_path_.empty())
		unlink(socket_path_.c_str());
}

std::vector<std::string> TmuxSession::command(std::vector<std::string> args) const
{
	args.insert(args.begin(), {"tmux", "-L", socket_, "-f", "/dev/null"});
	return args;
}

std::string TmuxSession::run(const std::vector<std::string>& args, bool* ok) const
{
	const RunResult result = run_process(command(args), {}, "", kCommandTimeout);
	if (ok != nullptr)
		*ok = result.exited(0);
	return result.out;
}

bool TmuxSession::start(const std::map<std::string, std::string>& env,
                        const std::vector<std::string>& argv)
{
	std::vector<std::string> args = {
	    "new-session",    "-d", "-x", "100", "-y", "30", "env", "-u", "DISPLAY", "-u",
	    "WAYLAND_DISPLAY"};
	for (const auto& [name, value] : env) {
		if (value == kUnsetVariable) {
			args.push_back("-u");
			args.push_back(name);
		}
	}
	for (const auto& [name, value] : env) {
		if (value != kUnsetVariable)
			args.push_back(name + "=" + value);
	}
	args.insert(args.end(), argv.begin(), argv.end());
	args.insert(args.end(), {";", "set-option", "-g", "remain-on-exit", "on"});
	bool ok = false;
	run(args, &ok);
	started_ = true;
	if (ok)
		socket_path_ = query("#{socket_path}");
	return ok;
}

bool TmuxSession::send(const std::vector<std::string>& keys)
{
	std::vector<std::string> args = {"send-keys", "-t", "0"};
	args.insert(args.end(), keys.begin(), keys.end());
	bool ok = false;
	run(args, &ok);
	return ok;
}

bool TmuxSession::resize(int columns, int rows)
{
	bool ok = false;
	run({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)},
	    &ok);
	return ok;
}

std::string TmuxSession::screen() const
{
	return without_trailing_blank_rows(run({"capture-pane", "-p", "-t", "0"}));
}

std::string TmuxSession::history() const
{
	std::string text = without_trailing_blank_rows(
	    run({"capture-pane", "-p", "-J", "-S", "-", "-E", "-", "-t", "0"}));
	// A pane kept after its program ended says so on a line of its own.
	const size_t last = text.rfind('\n', text.size() >= 2 ? text.size() - 2 : 0);
	const size_t start = last == std::string::npos ? 0 : last + 1;
	if (text.compare(start, 12, "Pane is dead") == 0)
		text = without_trailing_blank_rows(text.substr(0, start));
	return text;
}

std::string TmuxSession::query(const std::string& format) const
{
	std::string out = run({"display-message", "-p", "-t", "0", format});
	while (!out.empty() && out.back() == '\n')
		out.pop_back();
	return out;
}

bool TmuxSession::wait_for(const std::function<bool(const std::string&)>& ready, std::string* last,
                           std::chrono::milliseconds timeout) const
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		*last = screen();
		if (ready(*last))
			return true;
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
}

bool TmuxSession::wait_exit(int* status, std::chrono::milliseconds timeout) const
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		if (query("#{pane_dead}") == "1") {
			const std::string signal = query("#{pane_dead_signal}");
			if (!signal.empty() && signal != "0")
				*status = 128 + std::stoi(signal);
			else
				*status = std::stoi("0" + query("#{pane_dead_status}"));
			return true;
		}
		if (std::chrono::steady_clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
}

} // namespace wellkit::test
