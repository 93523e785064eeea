// The input script player of the headless backend.
#include "ScriptPlayer.h"

#include "HeadlessDriver.h"

#include <UserInput.h>
#include <View.h>
#include <Window.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

namespace wellkit {

namespace {

void report(FILE* out, int line_number, const std::string& what)
{
	fprintf(out, "wellkit: input line %d: %s\n", line_number, what.c_str());
	fflush(out);
}

// Splits off the first word of `rest` (words are separated by blanks);
// `rest` keeps what follows the word, without the one blank after it.
std::string next_word(std::string& rest)
{
	size_t start = rest.find_first_not_of(" \t");
	if (start == std::string::npos) {
		rest.clear();
		return "";
	}
	size_t end = rest.find_first_of(" \t", start);
	std::string word =
	    rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
	rest = end == std::string::npos ? "" : rest.substr(end + 1);
	return word;
}

bool is_blank(const std::string& text)
{
	return text.find_first_not_of(" \t") == std::string::npos;
}

bool parse_index(const std::string& word, int32* index)
{
	if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos)
		return false;
	errno = 0;
	long value = strtol(word.c_str(), nullptr, 10);
	if (errno != 0 || value > INT32_MAX)
		return false;
	*index = static_cast<int32>(value);
	return true;
}

bool parse_coordinate(const std::string& word, float* value)
{
	if (word.empty())
		return false;
	char* end = nullptr;
	errno = 0;
	float parsed = strtof(word.c_str(), &end);
	if (errno != 0 || *end != '\0' || !std::isfinite(parsed))
		return false;
	*value = parsed;
	return true;
}

void collect_named(BView* view, const std::string& name, std::vector<BView*>& found)
{
	if (name == view->Name())
		found.push_back(view);
	for (int32 i = 0; i < view->CountChildren(); i++)
		collect_named(view->ChildAt(i), name, found);
}

// The index-th view named `name` in the window's tree order, or NULL.
BView* find_named(BWindow* window, const std::string& name, int32 index)
{
	std::vector<BView*> found;
	for (int32 i = 0; i < window->CountChildren(); i++)
		collect_named(window->ChildAt(i), name, found);
	if (index < 0 || static_cast<size_t>(index) >= found.size())
		return nullptr;
	return found[index];
}

std::string view_ref(const std::string& name, int32 index)
{
	return "\"" + name + "\" [" + std::to_string(index) + "]";
}

} // namespace

void ScriptPlayer::start(HeadlessDriver& driver)
{
	ScriptPlayer* player = new ScriptPlayer(driver);
	std::thread([player] { player->run(); }).detach();
}

void ScriptPlayer::run()
{
	std::vector<std::string> lines;
	const char* path = getenv("WELLKIT_INPUT");
	if (path != nullptr && path[0] != '\0') {
		FILE* file = fopen(path, "r");
		if (file == nullptr) {
			fprintf(driver_.output(), "wellkit: cannot read the input script \"%s\": %s\n", path,
			        strerror(errno));
		} else {
			std::string line;
			int c;
			while ((c = fgetc(file)) != EOF) {
				if (c == '\n') {
					lines.push_back(line);
					line.clear();
				} else {
					line += static_cast<char>(c);
				}
			}
			if (!line.empty())
				lines.push_back(line);
			if (ferror(file))
				fprintf(driver_.output(), "wellkit: cannot read the input script \"%s\": %s\n",
				        path, strerror(errno));
			fclose(file);
		}
	}
	for (size_t i = 0; i < lines.size(); i++) {
		std::string line = lines[i];
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		play(static_cast<int>(i + 1), line);
	}
	finish();
}

void ScriptPlayer::finish()
{
	driver_.wait_idle();
	driver_.answer_rest_with_first_button();
	FILE* out = driver_.output();
	driver_.close_windows_left_open([out](BWindow* window) {
		if (user_close(window) != B_OK) {
			fprintf(out, "wellkit: window \"%s\" has no close box; it stays open\n",
			        window->Title());
			fflush(out);
		}
	});
}

void ScriptPlayer::play(int n, const std::string& line)
{
	driver_.wait_idle();
	FILE* out = driver_.output();
	std::string rest = line;
	const std::string action = next_word(rest);
	if (action.empty() || action[0] == '#')
		return;

	auto on_front_window = [&](std::function<void(BWindow*)> act) {
		if (!driver_.post_to_front_window(std::move(act)))
			report(out, n, "no window is open");
	};

	if (action == "click" || action == "enter" || action == "type") {
		const std::string name = next_word(rest);
		if (name.empty()) {
			report(out, n, "\"" + action + "\" needs a view name");
			return;
		}
		int32 index = 0;
		std::string text;
		if (action == "type") {
			// A number right after the name is the index only when a text
			// follows it; "type NAME 42" types 42.
			std::string after = rest;
			const std::string word = next_word(after);
			int32 parsed = 0;
			if (parse_index(word, &parsed) && !after.empty()) {
				index = parsed;
				text = after;
			} else {
				text = rest;
			}
		} else {
			const std::string word = next_word(rest);
			if (!word.empty() && !parse_index(word, &index)) {
				report(out, n, "bad number \"" + word + "\"");
				return;
			}
			if (!is_blank(rest)) {
				report(out, n, "too many words after \"" + action + "\"");
				return;
			}
		}
		on_front_window([out, n, action, name, index, text](BWindow* window) {
			BView* view = find_named(window, name, index);
			if (view == nullptr) {
				report(out, n, "no view named " + view_ref(name, index) + " in the front window");
				return;
			}
			status_t status;
			if (action == "click")
				status = user_click(view);
			else if (action == "enter")
				status = user_enter(view);
			else
				status = user_type(view, text.c_str());
			if (status == B_BAD_TYPE) {
				if (action == "click")
					report(out, n, view_ref(name, index) + " takes no clicks");
				else
					report(out, n, view_ref(name, index) + " is not a text control");
			} else if (status != B_OK) {
				report(out, n, view_ref(name, index) + " could not send its message");
			}
		});
		return;
	}
	if (action == "close" || action == "dump") {
		if (!is_blank(rest)) {
			report(out, n, "too many words after \"" + action + "\"");
			return;
		}
		if (action == "close") {
			on_front_window([out, n](BWindow* window) {
				if (user_close(window) != B_OK)
					report(out, n, "the front window has no close box");
			});
			return;
		}
		HeadlessDriver& driver = driver_;
		std::string block;
		const HeadlessDriver::Front front = driver_.post_to_front(
		    [&driver](BWindow* window) { driver.write_out(HeadlessDriver::describe(window)); },
		    &block);
		if (front == HeadlessDriver::Front::kAlert)
			driver_.write_out(block);
		else if (front == HeadlessDriver::Front::kNone)
			report(out, n, "no window is open");
		return;
	}
	if (action == "move") {
		const std::string xs = next_word(rest);
		const std::string ys = next_word(rest);
		float x = 0;
		float y = 0;
		if (!parse_coordinate(xs, &x)) {
			report(out, n, "bad number \"" + xs + "\"");
			return;
		}
		if (!parse_coordinate(ys, &y)) {
			report(out, n, "bad number \"" + ys + "\"");
			return;
		}
		if (!is_blank(rest)) {
			report(out, n, "too many words after \"move\"");
			return;
		}
		on_front_window([out, n, x, y](BWindow* window) {
			if (user_move(window, BPoint(x, y)) != B_OK)
				report(out, n, "the front window cannot be moved");
		});
		return;
	}
	if (action == "answer") {
		const std::string word = next_word(rest);
		int32 button = 0;
		if (!parse_index(word, &button)) {
			report(out, n, "bad number \"" + word + "\"");
			return;
		}
		if (!is_blank(rest)) {
			report(out, n, "too many words after \"answer\"");
			return;
		}
		if (driver_.answer(button, n) != B_OK)
			report(out, n, "the alert has no button " + std::to_string(button));
		return;
	}
	report(out, n, "unknown action \"" + action + "\"");
}

} // namespace wellkit
