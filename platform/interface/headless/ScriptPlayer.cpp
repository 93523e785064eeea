// The input script player of the headless backend.
#include "ScriptPlayer.h"

#include "HeadlessDriver.h"

#include <Button.h>
#include <CheckBox.h>
#include <StringView.h>
#include <TextControl.h>
#include <UserInput.h>
#include <View.h>
#include <Window.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace wellkit {

namespace {

// Every report is of a script that fell short of what it says.
void report(FILE* out, int line_number, const std::string& what)
{
	note_input_script_fell_short();
	fprintf(out, "wellkit: input line %d: %s\n", line_number, what.c_str());
	fflush(out);
}

void report_unreadable(FILE* out, const char* path, const std::string& why)
{
	note_input_script_fell_short();
	fprintf(out, "wellkit: cannot read the input script \"%s\": %s\n", path, why.c_str());
	fflush(out);
}

// Whether `st` is the null device, the one device that reads as an empty
// script.
bool is_null_device(const struct stat& st)
{
	struct stat null_st;
	return S_ISCHR(st.st_mode) && stat("/dev/null", &null_st) == 0 && S_ISCHR(null_st.st_mode) &&
	       st.st_rdev == null_st.st_rdev;
}

// What a script may be read from: a regular file, a pipe or a FIFO.
bool is_readable_kind(const struct stat& st)
{
	return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode);
}

// The script's bytes, read as they arrive. Before each read the player
// waits (poll) for bytes or for the end: a FIFO opened without blocking
// reads as ended while no writer has come, and poll waits for that writer
// instead, as a blocking open would. A regular file is always ready.
class ScriptInput {
public:
	// Reads from fd, which the caller keeps open while this lives and
	// closes afterwards.
	explicit ScriptInput(int fd) : fd_(fd) {}
	ScriptInput(const ScriptInput&) = delete;
	ScriptInput& operator=(const ScriptInput&) = delete;

	// The next byte, or EOF at the end or on a read error (failed()).
	int get()
	{
		if (at_ < size_)
			return static_cast<unsigned char>(buffer_[at_++]);
		if (ended_)
			return EOF;
		while (true) {
			struct pollfd ready = {fd_, POLLIN, 0};
			if (poll(&ready, 1, -1) < 0) {
				if (errno == EINTR)
					continue;
				return stop(errno);
			}
			const ssize_t got = read(fd_, buffer_, sizeof buffer_);
			if (got > 0) {
				size_ = static_cast<size_t>(got);
				at_ = 1;
				return static_cast<unsigned char>(buffer_[0]);
			}
			if (got == 0)
				return stop(0);
			if (errno != EINTR && errno != EAGAIN)
				return stop(errno);
		}
	}
	bool failed() const { return error_ != 0; }
	int error() const { return error_; }

private:
	int stop(int error)
	{
		ended_ = true;
		error_ = error;
		return EOF;
	}

	int fd_;
	char buffer_[4096];
	size_t size_ = 0;
	size_t at_ = 0;
	bool ended_ = false;
	int error_ = 0;
};

// Opens the script for reading: "-" is standard input, anything else a
// path. Only a regular file, a pipe or a FIFO is read; a device can be
// endless or act on being opened, so it is refused before it is opened
// (the null device reads as an empty script). The open does not block, so
// a FIFO is opened before its writer comes (reading then waits for it, see
// ScriptInput), and what was opened is checked again, for a node swapped
// after the stat. -1 with *why set on failure, and with *why empty for the
// null device.
int open_script(const char* path, std::string* why)
{
	why->clear();
	const bool standard_input = std::strcmp(path, "-") == 0;
	struct stat st;
	if ((standard_input ? fstat(STDIN_FILENO, &st) : stat(path, &st)) != 0) {
		*why = strerror(errno);
		return -1;
	}
	if (S_ISDIR(st.st_mode)) {
		*why = strerror(EISDIR);
		return -1;
	}
	if (is_null_device(st))
		return -1;
	const char* const kNotReadable = "not a regular file, a pipe or a FIFO";
	if (!is_readable_kind(st)) {
		*why = kNotReadable;
		return -1;
	}
	// Standard input keeps its own flags: it is shared with other programs.
	const int fd = standard_input ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0)
	                              : open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (fd < 0) {
		*why = strerror(errno);
		return -1;
	}
	if (fstat(fd, &st) != 0 || !is_readable_kind(st)) {
		*why = is_readable_kind(st) ? strerror(errno) : kNotReadable;
		close(fd);
		return -1;
	}
	return fd;
}

enum class LineRead { kLine, kEnd, kTooLong, kError };

// Whether a line as read, with its carriage return if it has one, is
// within kMaxLineLength bytes.
bool within_bound(const std::string& line)
{
	return line.size() <= ScriptPlayer::kMaxLineLength ||
	       (line.size() == ScriptPlayer::kMaxLineLength + 1 && line.back() == '\r');
}

// Reads the next line of `input` into *line, the line feed left off (a
// carriage return before it stays); never more than kMaxLineLength bytes
// of it besides that return (kTooLong then, with the rest unread). A line
// is handed over as soon as its line feed arrives.
LineRead read_line(ScriptInput& input, std::string* line)
{
	line->clear();
	int c;
	while ((c = input.get()) != EOF) {
		if (c == '\n')
			return within_bound(*line) ? LineRead::kLine : LineRead::kTooLong;
		if (line->size() > ScriptPlayer::kMaxLineLength)
			return LineRead::kTooLong;
		*line += static_cast<char>(c);
	}
	if (input.failed())
		return LineRead::kError;
	if (line->empty())
		return LineRead::kEnd;
	return within_bound(*line) ? LineRead::kLine : LineRead::kTooLong;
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

// Takes a name or label off the front of `rest`: a double-quoted string
// (\" and \\ inside stand for " and \), else the rest of the line without
// its trailing blanks when `whole_line`, else one word. After a quoted one
// `rest` keeps what follows, without the one blank after it; for a
// `whole_line` nothing may follow. false, with *problem set, for a quote
// that is not closed or words after it that do not belong.
bool take_name(std::string& rest, bool whole_line, std::string* name, std::string* problem)
{
	const size_t start = rest.find_first_not_of(" \t");
	if (start == std::string::npos || rest[start] != '"') {
		if (!whole_line) {
			*name = next_word(rest);
			return true;
		}
		const size_t end = rest.find_last_not_of(" \t");
		*name = start == std::string::npos ? "" : rest.substr(start, end - start + 1);
		rest.clear();
		return true;
	}
	name->clear();
	size_t i = start + 1;
	for (; i < rest.size() && rest[i] != '"'; i++) {
		if (rest[i] == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\'))
			i++;
		*name += rest[i];
	}
	if (i == rest.size()) {
		*problem = "the quote is not closed";
		return false;
	}
	rest = rest.substr(i + 1);
	if (whole_line) {
		if (!is_blank(rest)) {
			*problem = "words after the closing quote";
			return false;
		}
		rest.clear();
		return true;
	}
	if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') {
		*problem = "no blank after the closing quote";
		return false;
	}
	if (!rest.empty())
		rest = rest.substr(1);
	return true;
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

std::string quoted(const std::string& text)
{
	return "\"" + text + "\"";
}

void collect_all(BView* view, std::vector<BView*>& found)
{
	found.push_back(view);
	for (int32 i = 0; i < view->CountChildren(); i++)
		collect_all(view->ChildAt(i), found);
}

// Every view of the window, in tree order.
std::vector<BView*> all_views(BWindow* window)
{
	// Room for a dialog's views at once, as every action looks them over.
	std::vector<BView*> found;
	found.reserve(32);
	for (int32 i = 0; i < window->CountChildren(); i++)
		collect_all(window->ChildAt(i), found);
	return found;
}

// The view's frame in its window's coordinates.
BRect window_frame(const BView* view)
{
	BRect frame = view->Frame();
	for (const BView* parent = view->Parent(); parent != nullptr; parent = parent->Parent()) {
		const BRect outer = parent->Frame();
		frame.left += outer.left;
		frame.right += outer.left;
		frame.top += outer.top;
		frame.bottom += outer.top;
	}
	return frame;
}

// The text a person reads on a view that names a row: a text control's or
// a check box's label, a string view's text; NULL for any other view.
const char* seen_text(const BView* view)
{
	if (auto* text = dynamic_cast<const BTextControl*>(view))
		return text->Label();
	if (auto* box = dynamic_cast<const BCheckBox*>(view))
		return box->Label();
	if (auto* string_view = dynamic_cast<const BStringView*>(view))
		return string_view->Text();
	return nullptr;
}

// The one Control of the row `name` (see ScriptPlayer.h), enabled or not,
// or NULL with *problem set; `kind` names the control in the problem.
template <class Control>
Control* row_control(BWindow* window, const std::string& name, const char* kind,
                     std::string* problem)
{
	const std::vector<BView*> views = all_views(window);
	std::vector<Control*> found;
	bool named = false;
	bool crowded = false;
	for (BView* view : views) {
		const char* seen = seen_text(view);
		if (seen == nullptr || name != seen)
			continue;
		named = true;
		Control* control = dynamic_cast<Control*>(view);
		if (control == nullptr) {
			const BRect band = window_frame(view);
			int beside = 0;
			for (BView* other : views) {
				auto* candidate = dynamic_cast<Control*>(other);
				if (candidate == nullptr)
					continue;
				const BRect frame = window_frame(other);
				if (frame.top < band.bottom && band.top < frame.bottom) {
					control = candidate;
					beside++;
				}
			}
			if (beside > 1)
				crowded = true;
			if (beside != 1)
				control = nullptr;
		}
		if (control != nullptr && std::find(found.begin(), found.end(), control) == found.end())
			found.push_back(control);
	}
	if (crowded || found.size() > 1) {
		*problem = quoted(name) + " names more than one " + kind + " in the front window";
		return nullptr;
	}
	if (found.empty()) {
		*problem = named ? std::string("no ") + kind + " in the row " + quoted(name)
		                 : "no row " + quoted(name) + " in the front window";
		return nullptr;
	}
	return found[0];
}

// What play() knows of a line: the driver, where reports go, the line's
// number, its action (the first word) and the rest of the line after it.
// A copy goes with an action posted to the window, which reports on it.
struct Line {
	HeadlessDriver* driver;
	FILE* out;
	int number;
	std::string action;
	std::string rest;

	// Reports the line as not carried out, for `what`.
	void report(const std::string& what) const { wellkit::report(out, number, what); }
};

// Posts `act` to the front window; a line that finds none is reported.
void on_front_window(const Line& line, std::function<void(BWindow*)> act)
{
	if (!line.driver->post_to_front_window(std::move(act)))
		line.report("no window is open");
}

// Whether only blanks follow on the line; a line with more is reported.
bool at_line_end(const Line& line)
{
	if (is_blank(line.rest))
		return true;
	line.report("too many words after " + quoted(line.action));
	return false;
}

// Takes the LABEL of press or the NAME of tick, untick and set off the
// line (see take_name; set's is one word); false after a report when it is
// badly quoted or empty.
bool take_row_name(Line& line, std::string* name)
{
	std::string problem;
	if (!take_name(line.rest, line.action != "set", name, &problem)) {
		line.report(problem);
		return false;
	}
	if (name->empty()) {
		line.report(quoted(line.action) +
		            (line.action == "press" ? " needs a label" : " needs a name"));
		return false;
	}
	return true;
}

// press LABEL: the front window's one enabled button labelled LABEL, or
// the open alert's button so labelled.
void play_press(Line& line)
{
	std::string label;
	if (!take_row_name(line, &label))
		return;
	std::string block;
	const HeadlessDriver::Front front = line.driver->post_to_front(
	    [line, label](BWindow* window) {
		    std::vector<BButton*> found;
		    for (BView* view : all_views(window)) {
			    auto* button = dynamic_cast<BButton*>(view);
			    if (button != nullptr && button->Label() != nullptr && label == button->Label())
				    found.push_back(button);
		    }
		    if (found.empty()) {
			    line.report("no button " + quoted(label) + " in the front window");
		    } else if (found.size() > 1) {
			    line.report("more than one button " + quoted(label) + " in the front window");
		    } else if (!found[0]->IsEnabled()) {
			    line.report("the button " + quoted(label) + " is disabled");
		    } else if (user_click(found[0]) != B_OK) {
			    line.report("the button " + quoted(label) + " could not send its message");
		    }
	    },
	    &block);
	if (front == HeadlessDriver::Front::kNone) {
		line.report("no window is open");
	} else if (front == HeadlessDriver::Front::kAlert) {
		const int32 matches = line.driver->answer_labelled(label);
		if (matches == 0)
			line.report("the alert has no button " + quoted(label));
		else if (matches > 1)
			line.report("the alert has more than one button " + quoted(label));
	}
}

// tick NAME, untick NAME: the row's check box, left alone when it is as
// asked already.
void play_tick(Line& line)
{
	std::string name;
	if (!take_row_name(line, &name))
		return;
	const bool tick = line.action == "tick";
	on_front_window(line, [line, name, tick](BWindow* window) {
		std::string why;
		BCheckBox* box = row_control<BCheckBox>(window, name, "check box", &why);
		if (box == nullptr) {
			line.report(why);
			return;
		}
		// A box that is as asked already is left alone, enabled or not.
		if ((box->Value() == B_CONTROL_ON) == tick)
			return;
		if (!box->IsEnabled())
			line.report("the check box of " + quoted(name) + " is disabled");
		else if (user_click(box) != B_OK)
			line.report("the check box of " + quoted(name) + " could not send its message");
	});
}

// set NAME TEXT: the row's text field gets TEXT.
void play_set(Line& line)
{
	std::string name;
	if (!take_row_name(line, &name))
		return;
	const std::string text = line.rest;
	on_front_window(line, [line, name, text](BWindow* window) {
		std::string why;
		BTextControl* field = row_control<BTextControl>(window, name, "text field", &why);
		if (field == nullptr)
			line.report(why);
		else if (!field->IsEnabled())
			line.report("the text field of " + quoted(name) + " is disabled");
		else
			(void)user_type(field, text.c_str());
	});
}

// Takes the NAME of click, enter and type off the line; false after a
// report when there is none.
bool take_view_name(Line& line, std::string* name)
{
	*name = next_word(line.rest);
	if (!name->empty())
		return true;
	line.report(quoted(line.action) + " needs a view name");
	return false;
}

// Clicks, presses Enter in or types `text` into the index-th view `name`
// of the front window, as the line's action says.
void act_on_view(const Line& line, const std::string& name, int32 index, const std::string& text)
{
	on_front_window(line, [line, name, index, text](BWindow* window) {
		BView* view = find_named(window, name, index);
		if (view == nullptr) {
			line.report("no view named " + view_ref(name, index) + " in the front window");
			return;
		}
		status_t status;
		if (line.action == "click")
			status = user_click(view);
		else if (line.action == "enter")
			status = user_enter(view);
		else
			status = user_type(view, text.c_str());
		if (status == B_BAD_TYPE) {
			if (line.action == "click")
				line.report(view_ref(name, index) + " takes no clicks");
			else
				line.report(view_ref(name, index) + " is not a text control");
		} else if (status != B_OK) {
			line.report(view_ref(name, index) + " could not send its message");
		}
	});
}

// click NAME [N], enter NAME [N].
void play_click(Line& line)
{
	std::string name;
	if (!take_view_name(line, &name))
		return;
	int32 index = 0;
	const std::string word = next_word(line.rest);
	if (!word.empty() && !parse_index(word, &index)) {
		line.report("bad number " + quoted(word));
		return;
	}
	if (at_line_end(line))
		act_on_view(line, name, index, "");
}

// type NAME [N] TEXT: a number right after the name is the index only when
// a text follows it; "type NAME 42" types 42.
void play_type(Line& line)
{
	std::string name;
	if (!take_view_name(line, &name))
		return;
	std::string after = line.rest;
	const std::string word = next_word(after);
	int32 index = 0;
	if (parse_index(word, &index) && !after.empty()) {
		act_on_view(line, name, index, after);
		return;
	}
	act_on_view(line, name, 0, line.rest);
}

// close: the front window's close box.
void play_close(Line& line)
{
	if (!at_line_end(line))
		return;
	on_front_window(line, [line](BWindow* window) {
		if (user_close(window) != B_OK)
			line.report("the front window has no close box");
	});
}

// dump: the front window written out, or the open alert's block.
void play_dump(Line& line)
{
	if (!at_line_end(line))
		return;
	HeadlessDriver& driver = *line.driver;
	std::string block;
	const HeadlessDriver::Front front = driver.post_to_front(
	    [&driver](BWindow* window) { driver.write_out(HeadlessDriver::describe(window)); }, &block);
	if (front == HeadlessDriver::Front::kAlert)
		driver.write_out(block);
	else if (front == HeadlessDriver::Front::kNone)
		line.report("no window is open");
}

// move X Y: the front window's content corner dragged to (X, Y).
void play_move(Line& line)
{
	const std::string xs = next_word(line.rest);
	const std::string ys = next_word(line.rest);
	float x = 0;
	float y = 0;
	if (!parse_coordinate(xs, &x)) {
		line.report("bad number " + quoted(xs));
		return;
	}
	if (!parse_coordinate(ys, &y)) {
		line.report("bad number " + quoted(ys));
		return;
	}
	if (!at_line_end(line))
		return;
	on_front_window(line, [line, x, y](BWindow* window) {
		if (user_move(window, BPoint(x, y)) != B_OK)
			line.report("the front window cannot be moved");
	});
}

// answer N: the open alert, or the next one, answered with button N.
void play_answer(Line& line)
{
	const std::string word = next_word(line.rest);
	int32 button = 0;
	if (!parse_index(word, &button)) {
		line.report("bad number " + quoted(word));
		return;
	}
	if (!at_line_end(line))
		return;
	if (line.driver->answer(button, line.number) != B_OK)
		line.report("the alert has no button " + std::to_string(button));
}

// Every action of the script language, by the word that starts its line.
struct Verb {
	const char* word;
	void (*play)(Line& line);
};

const Verb kVerbs[] = {
    {"press", play_press}, {"tick", play_tick},   {"untick", play_tick},   {"set", play_set},
    {"click", play_click}, {"enter", play_click}, {"type", play_type},     {"close", play_close},
    {"dump", play_dump},   {"move", play_move},   {"answer", play_answer},
};

} // namespace

void ScriptPlayer::start(HeadlessDriver& driver)
{
	ScriptPlayer* player = new ScriptPlayer(driver);
	std::thread([player] { player->run(); }).detach();
}

void ScriptPlayer::run()
{
	const char* path = getenv("WELLKIT_INPUT");
	if (path == nullptr || path[0] == '\0')
		no_script_ = true;
	else
		(void)play_file(path);
	finish();
}

bool ScriptPlayer::play_file(const char* path)
{
	std::string why;
	const int fd = open_script(path, &why);
	if (fd < 0) {
		if (why.empty())
			return true;
		report_unreadable(driver_.output(), path, why);
		return false;
	}
	const bool whole = play_open(fd, path);
	close(fd);
	return whole;
}

bool ScriptPlayer::play_open(int fd, const char* path)
{
	FILE* out = driver_.output();
	ScriptInput input(fd);
	bool whole = true;
	std::string line;
	for (int n = 1;; n++) {
		const LineRead read = read_line(input, &line);
		if (read == LineRead::kEnd)
			break;
		if (read == LineRead::kError) {
			report_unreadable(
			    out, path, "after line " + std::to_string(n - 1) + ": " + strerror(input.error()));
			whole = false;
			break;
		}
		if (read == LineRead::kTooLong) {
			report(out, n,
			       "longer than " + std::to_string(kMaxLineLength) +
			           " bytes; the rest of the script is not played");
			whole = false;
			break;
		}
		if (!line.empty() && line.back() == '\r')
			line.pop_back();
		if (line.find('\0') != std::string::npos) {
			report(out, n, "holds a NUL byte");
			whole = false;
			continue;
		}
		play(n, line);
	}
	return whole;
}

void ScriptPlayer::finish()
{
	driver_.wait_idle();
	driver_.answer_rest_with_first_button();
	FILE* out = driver_.output();
	const bool no_script = no_script_;
	driver_.close_windows_left_open([out, no_script](BWindow* window) {
		if (user_close(window) != B_OK) {
			fprintf(out, "wellkit: window \"%s\" has no close box; it stays open\n",
			        window->Title());
			fflush(out);
		} else if (no_script) {
			fprintf(out,
			        "wellkit: the window \"%s\" closes at once for lack of input (headless, "
			        "and no WELLKIT_INPUT names a script)\n",
			        window->Title());
			fflush(out);
		}
	});
}

void ScriptPlayer::play(int n, const std::string& text)
{
	driver_.wait_idle();
	Line line{&driver_, driver_.output(), n, "", text};
	line.action = next_word(line.rest);
	if (line.action.empty() || line.action[0] == '#')
		return;
	for (const Verb& verb : kVerbs) {
		if (line.action == verb.word) {
			verb.play(line);
			return;
		}
	}
	line.report("unknown action " + quoted(line.action));
}

} // namespace wellkit
