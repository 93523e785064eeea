// The headless backend's bookkeeping of windows and alerts.
#include "HeadlessDriver.h"

#include <BeepHandler.h>

#include "ScriptPlayer.h"

#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <LooperActivity.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextEscaping.h>
#include <TextView.h>
#include <UserInput.h>
#include <Window.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

namespace wellkit {

namespace {

// Lets the callbacks that carry no context, activity_changed() and the beep handler, find the
// driver. It is null while no driver exists.
HeadlessDriver* the_driver = nullptr;

// Appends the value as printf's "%g" writes it (six significant digits;
// inf, nan), without the cost of parsing a format: a dump writes four a
// view.
void append_number(std::string& out, float value)
{
	// Six significant digits with sign, point and exponent, as in "-1.17549e-38", stay well below
	// 32 characters, so the conversion's error code is not looked at.
	char buffer[32];
	const std::to_chars_result end = std::to_chars(
	    buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
	out.append(buffer, end.ptr);
}

void append_integer(std::string& out, long value)
{
	// A 64-bit long takes at most 20 characters with its sign.
	char buffer[24];
	const std::to_chars_result end = std::to_chars(buffer, buffer + sizeof buffer, value);
	out.append(buffer, end.ptr);
}

void append_frame(std::string& out, BRect r)
{
	out += '(';
	append_number(out, r.left);
	out += ',';
	append_number(out, r.top);
	out += ',';
	append_number(out, r.right);
	out += ',';
	append_number(out, r.bottom);
	out += ')';
}

void append_control_state(std::string& out, const BControl* control)
{
	out += " value=";
	append_integer(out, control->Value());
	out += control->IsEnabled() ? " enabled=1" : " enabled=0";
}

// Appends the view's line of a dump, without its line end. Built in place,
// as a dump is written for every view of the window each time.
void append_view(std::string& out, const BView* view)
{
	const auto head = [&](const char* kind) {
		out += kind;
		out += ' ';
		out += trace_quoted(view->Name());
		out += " frame=";
		append_frame(out, view->Frame());
	};
	// The order of the casts matters: text controls, check boxes and buttons are BControls too, so
	// testing for BControl first would lose their own names and a text control's text and divider.
	if (auto* text = dynamic_cast<const BTextControl*>(view)) {
		head("BTextControl");
		out += " label=";
		out += trace_quoted(text->Label());
		out += " text=";
		out += trace_quoted(text->Text());
		append_control_state(out, text);
		out += " divider=";
		append_number(out, text->Divider());
	} else if (auto* box = dynamic_cast<const BCheckBox*>(view)) {
		head("BCheckBox");
		out += " label=";
		out += trace_quoted(box->Label());
		append_control_state(out, box);
	} else if (auto* button = dynamic_cast<const BButton*>(view)) {
		head("BButton");
		out += " label=";
		out += trace_quoted(button->Label());
		append_control_state(out, button);
	} else if (auto* control = dynamic_cast<const BControl*>(view)) {
		head("BControl");
		out += " label=";
		out += trace_quoted(control->Label());
		append_control_state(out, control);
	} else if (auto* string_view = dynamic_cast<const BStringView*>(view)) {
		head("BStringView");
		out += " text=";
		out += trace_quoted(string_view->Text());
	} else if (auto* text_view = dynamic_cast<const BTextView*>(view)) {
		head("BTextView");
		out += " text=";
		out += trace_quoted(text_view->Text());
	} else {
		// The colour is written only here, for a view that none of the casts above recognised.
		head("BView");
		const rgb_color c = view->ViewColor();
		out += " color=(";
		append_integer(out, c.red);
		out += ',';
		append_integer(out, c.green);
		out += ',';
		append_integer(out, c.blue);
		out += ',';
		append_integer(out, c.alpha);
		out += ')';
	}
}

const char* alert_type_name(alert_type type)
{
	switch (type) {
		case B_EMPTY_ALERT: return "empty";
		case B_INFO_ALERT: return "info";
		case B_IDEA_ALERT: return "idea";
		case B_WARNING_ALERT: return "warning";
		case B_STOP_ALERT: return "stop";
	}
	// Reached only by a value outside the enumerators above.
	return "unknown type";
}

const char* button_width_name(button_width width)
{
	switch (width) {
		case B_WIDTH_AS_USUAL: return "width as usual";
		case B_WIDTH_FROM_WIDEST: return "width from widest";
		case B_WIDTH_FROM_LABEL: return "width from label";
	}
	return "unknown width";
}

void describe_tree(const BView* view, int depth, std::string& out)
{
	// Two spaces a level: describe() starts the window's own children at depth 1, so they are
	// indented by two and their children by four.
	out.append(2 * static_cast<size_t>(depth), ' ');
	append_view(out, view);
	out += '\n';
	for (int32 i = 0; i < view->CountChildren(); i++)
		describe_tree(view->ChildAt(i), depth + 1, out);
}

} // namespace

std::unique_ptr<UiDriver> make_headless_driver()
{
	return std::make_unique<HeadlessDriver>();
}

HeadlessDriver::HeadlessDriver(FILE* output, PlayerStart start_player, FrontListener front_listener)
    : output_(output), start_player_(std::move(start_player)),
      front_listener_(std::move(front_listener))
{
	// Set before the callbacks are registered, so that one arriving at once already finds the
	// driver.
	the_driver = this;
	LooperActivity::instance().set_listener(&HeadlessDriver::activity_changed);
	// beep() is this backend's: written out. A backend that keeps its
	// bookkeeping here (the terminal's) installs its own handler after.
	set_beep_handler([] {
		if (the_driver != nullptr)
			the_driver->beep();
	});
}

HeadlessDriver::~HeadlessDriver()
{
	// The callbacks are taken down before the pointer they use is cleared.
	set_beep_handler(nullptr);
	LooperActivity::instance().set_listener(nullptr);
	the_driver = nullptr;
}

HeadlessDriver* HeadlessDriver::active()
{
	// Null when the driver in use is not a HeadlessDriver or derived from it.
	return dynamic_cast<HeadlessDriver*>(&ui_driver());
}

void HeadlessDriver::activity_changed()
{
	HeadlessDriver* driver = the_driver;
	if (driver == nullptr)
		return;
	// The waiters' conditions also read the loopers' state, which mutex_ does not guard. Taking
	// the lock before notifying keeps a change from falling between a waiter's check and its
	// sleep, where the wake-up would be lost.
	std::lock_guard<std::mutex> lock(driver->mutex_);
	driver->changed_.notify_all();
}

void HeadlessDriver::window_created(BWindow* window)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The window counts as being built until it is first shown or destroyed; meanwhile
	// settled_locked() does not let an open alert alone settle the front.
	building_.insert(window);
	changed_.notify_all();
}

void HeadlessDriver::window_shown(BWindow* window)
{
	std::lock_guard<std::mutex> lock(mutex_);
	building_.erase(window);
	// The last entry is the front window. Removing the window first keeps it in the list once and
	// brings it forward when shown again: [A, B] becomes [B, A] when A is shown.
	shown_.erase(std::remove(shown_.begin(), shown_.end(), window), shown_.end());
	shown_.push_back(window);
	start_player_locked();
	front_changed_locked();
}

void HeadlessDriver::window_hidden(BWindow* window)
{
	std::lock_guard<std::mutex> lock(mutex_);
	shown_.erase(std::remove(shown_.begin(), shown_.end(), window), shown_.end());
	front_changed_locked();
}

void HeadlessDriver::window_changed(BWindow*) {}

void HeadlessDriver::window_destroyed(BWindow* window)
{
	std::lock_guard<std::mutex> lock(mutex_);
	building_.erase(window);
	// Forgotten as well, so that a later window at the same address is offered its close again.
	offered_close_.erase(window);
	shown_.erase(std::remove(shown_.begin(), shown_.end(), window), shown_.end());
	front_changed_locked();
}

void HeadlessDriver::view_changed(BView*) {}

void HeadlessDriver::view_removed(BView*) {}

void HeadlessDriver::flush(BWindow*) {}

void HeadlessDriver::beep()
{
	fputs("wellkit: beep\n", output_);
	fflush(output_);
}

int32 HeadlessDriver::run_alert(BAlert* alert)
{
	// The labels and the description are copied before the lock is taken, so that answering and
	// reporting later need not ask the alert for them.
	OpenAlert open{alert,
	               alert->CountButtons(),
	               {},
	               describe_alert(alert),
	               LooperActivity::current() != nullptr};
	for (int32 i = 0; i < open.buttons; i++)
		open.labels.push_back(alert->ButtonAt(i)->Label());
	{
		// The lock has a scope of its own, so that the output below is written without it.
		std::lock_guard<std::mutex> lock(mutex_);
		start_player_locked();
	}
	// Written before any answer is looked for, so the alert appears in the output even when it is
	// answered at once.
	write_out(open.block);
	std::unique_lock<std::mutex> lock(mutex_);
	// Answers given before the alert opened are used up oldest first, and one that does not fit is
	// dropped. With 3 and then 1 kept, an alert of two buttons discards 3 and returns 1. Only a
	// dropped answer with a line number is reported.
	while (!kept_answers_.empty()) {
		const KeptAnswer kept = kept_answers_.front();
		kept_answers_.pop_front();
		if (kept.button < open.buttons)
			return kept.button;
		if (kept.line > 0) {
			note_input_script_fell_short();
			fprintf(output_, "wellkit: input line %d: the alert has no button %d\n", kept.line,
			        static_cast<int>(kept.button));
			fflush(output_);
		}
	}
	// Comes after the kept answers, so that those still win over the first button.
	if (first_button_for_rest_) {
		note_first_button_locked(open);
		return 0;
	}
	// The list points at a local variable of this call. That holds because the call returns only
	// once an answer is set, and the code that sets one takes the pointer off the list under the
	// same lock.
	alerts_.push_back(&open);
	if (open.on_looper)
		looper_alerts_++;
	front_changed_locked();
	changed_.wait(lock, [&] { return open.answer >= 0; });
	return open.answer;
}

void HeadlessDriver::write_out(const std::string& text)
{
	fwrite(text.data(), 1, text.size(), output_);
	fflush(output_);
}

void HeadlessDriver::set_player_enabled(bool enabled)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Has an effect only until the player has started; clearing it later does not stop a running
	// one.
	player_enabled_ = enabled;
}

void HeadlessDriver::set_program_ended(bool ended)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Lets a wait for the front end with no window shown, once the loopers are idle.
	program_ended_ = ended;
	front_changed_locked();
}

void HeadlessDriver::forget_kept_answers()
{
	std::lock_guard<std::mutex> lock(mutex_);
	kept_answers_.clear();
}

status_t HeadlessDriver::answer(int32 button, int line)
{
	if (button < 0)
		return B_BAD_INDEX;
	std::lock_guard<std::mutex> lock(mutex_);
	// With no alert open the number of buttons is unknown, so the upper bound is checked later, in
	// run_alert().
	if (alerts_.empty()) {
		kept_answers_.push_back(KeptAnswer{button, line});
		return B_OK;
	}
	if (button >= alerts_.front()->buttons)
		return B_BAD_INDEX;
	answer_oldest_locked(button);
	return B_OK;
}

int32 HeadlessDriver::answer_labelled(const std::string& label)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (alerts_.empty())
		return -1;
	OpenAlert* open = alerts_.front();
	// The result is -1 with no alert open, else the number of buttons with this label. Only a
	// single match is answered; with 0 or with 2 and more the alert stays open.
	int32 matches = 0;
	int32 button = 0;
	for (int32 i = 0; i < static_cast<int32>(open->labels.size()); i++) {
		if (open->labels[i] == label) {
			matches++;
			button = i;
		}
	}
	if (matches != 1)
		return matches;
	answer_oldest_locked(button);
	return 1;
}

void HeadlessDriver::answer_oldest_locked(int32 button)
{
	OpenAlert* open = alerts_.front();
	// The entry may still be used after it leaves the list: the thread waiting in run_alert()
	// cannot return before the caller releases the lock.
	open->answer = button;
	alerts_.pop_front();
	if (open->on_looper)
		looper_alerts_--;
	front_changed_locked();
}

int32 HeadlessDriver::wait_for_alert()
{
	std::unique_lock<std::mutex> lock(mutex_);
	changed_.wait(lock, [this] { return !alerts_.empty(); });
	return static_cast<int32>(alerts_.size());
}

bool HeadlessDriver::wait_for_front(std::chrono::milliseconds timeout)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// Unlike the posting methods this does not wait for idle loopers: a window or an alert is
	// enough. False means that the time ran out with neither.
	return changed_.wait_for(lock, timeout, [this] { return !shown_.empty() || !alerts_.empty(); });
}

bool HeadlessDriver::with_open_alert(const std::string& block,
                                     const std::function<void(BAlert*)>& use)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Alerts with the same text cannot be told apart, so the oldest match is taken. `use` runs
	// with the lock held, which keeps the alert from being answered meanwhile; it must not call a
	// method that takes the lock again.
	for (OpenAlert* open : alerts_) {
		if (open->block == block) {
			use(open->alert);
			return true;
		}
	}
	return false;
}

void HeadlessDriver::wait_idle()
{
	std::unique_lock<std::mutex> lock(mutex_);
	changed_.wait(lock, [this] { return idle_locked(); });
}

bool HeadlessDriver::post_to_front_window(std::function<void(BWindow*)> action)
{
	std::unique_lock<std::mutex> lock(mutex_);
	// An open alert does not stop the action from going to the window here; post_to_front() is the
	// one that gives the alert precedence.
	changed_.wait(lock, [this] { return settled_locked(); });
	if (shown_.empty())
		return false;
	// The window cannot go away while the lock is held: its destructor
	// reports to window_destroyed first.
	BWindow* window = shown_.back();
	return window->PostTask([window, action = std::move(action)] { action(window); }) == B_OK;
}

HeadlessDriver::Front HeadlessDriver::post_to_front(std::function<void(BWindow*)> action,
                                                    std::string* alert_block)
{
	std::unique_lock<std::mutex> lock(mutex_);
	changed_.wait(lock, [this] { return settled_locked(); });
	// An alert comes before any shown window, and `action` is then dropped. The block handed back
	// is the oldest alert's, the one answer() would answer, and is written in this case only.
	if (!alerts_.empty()) {
		*alert_block = alerts_.front()->block;
		return Front::kAlert;
	}
	if (shown_.empty())
		return Front::kNone;
	BWindow* window = shown_.back();
	if (window->PostTask([window, action = std::move(action)] { action(window); }) != B_OK)
		return Front::kNone;
	return Front::kWindow;
}

bool HeadlessDriver::settled_locked()
{
	// With no window shown, the program may still be on its way to one
	// (after an alert, say): only an open alert, which the program waits on,
	// or the program's end settles that none is coming for now.
	return idle_locked() &&
	       (!shown_.empty() || program_ended_ || (building_.empty() && !alerts_.empty()));
}

void HeadlessDriver::answer_rest_with_first_button()
{
	std::lock_guard<std::mutex> lock(mutex_);
	// The flag covers alerts still to come, which run_alert() then answers itself; the loop covers
	// those already open.
	first_button_for_rest_ = true;
	for (OpenAlert* open : alerts_) {
		note_first_button_locked(*open);
		open->answer = 0;
	}
	alerts_.clear();
	// All open alerts were just taken off the list, so none is left to count.
	looper_alerts_ = 0;
	front_changed_locked();
}

void HeadlessDriver::close_windows_left_open(std::function<void(BWindow*)> close)
{
	// The loop has no way out, so the call never returns. The lock is taken anew each round and is
	// free between rounds.
	for (;;) {
		std::unique_lock<std::mutex> lock(mutex_);
		BWindow* target = nullptr;
		changed_.wait(lock, [&] {
			if (!idle_locked())
				return false;
			// Searches from the front window backwards for one not yet offered: with [A, B, C]
			// shown and C already offered, B is next. A window that stays open is not offered
			// twice.
			for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) {
				if (offered_close_.count(*it) == 0) {
					target = *it;
					return true;
				}
			}
			return false;
		});
		// Marked before the task is posted, so the next round passes over this window even if it
		// is still shown.
		offered_close_.insert(target);
		(void)target->PostTask([target, close] { close(target); });
	}
}

std::string HeadlessDriver::describe_alert(BAlert* alert)
{
	const char* title = alert->Title();
	std::string out = "wellkit: alert ";
	out += title[0] != '\0' ? trace_quoted(title) : "(no title)";
	out += std::string(" (") + alert_type_name(alert->AlertType()) + ", " +
	       button_width_name(alert->ButtonWidth()) + ")\n";
	const char* text = alert->TextView()->Text();
	// Each line of the text gets its own indent. An empty text, or the end of a text that closes
	// with a line break, still gives one line of just the indent.
	for (const char* line = text;;) {
		const char* end = strchr(line, '\n');
		out += "  ";
		out.append(line, end != nullptr ? end : line + strlen(line));
		out += "\n";
		if (end == nullptr)
			break;
		line = end + 1;
	}
	out += "  buttons:";
	// One space before the first button and two between the others, as in "  buttons: 0 [Cancel]
	// 1 [OK]".
	for (int32 i = 0; i < alert->CountButtons(); i++)
		out += (i > 0 ? "  " : " ") + std::to_string(i) + " [" + alert->ButtonAt(i)->Label() + "]";
	return out + "\n";
}

std::string HeadlessDriver::describe(BWindow* window)
{
	// Room for a dialog's lines at once.
	std::string out;
	out.reserve(2048);
	out += "window ";
	out += trace_quoted(window->Title());
	out += " frame=";
	append_frame(out, window->Frame());
	out += '\n';
	for (int32 i = 0; i < window->CountChildren(); i++)
		describe_tree(window->ChildAt(i), 1, out);
	return out;
}

void HeadlessDriver::note_first_button_locked(const OpenAlert& open)
{
	const std::string label = open.labels.empty() ? "" : open.labels[0];
	fprintf(output_, "wellkit: for lack of input, the alert takes its first button: 0 [%s]\n",
	        label.c_str());
	fflush(output_);
}

void HeadlessDriver::start_player_locked()
{
	// Started at most once, by the first window shown or alert run while it is enabled. The
	// starter is called with the lock held, so it must not itself call or wait for anything that
	// needs the lock.
	if (player_started_ || !player_enabled_)
		return;
	player_started_ = true;
	if (start_player_)
		start_player_(*this);
	else
		ScriptPlayer::start(*this);
}

void HeadlessDriver::front_changed_locked()
{
	// The listener runs under the lock too and must not call back into a method that takes it.
	changed_.notify_all();
	if (front_listener_)
		front_listener_();
}

bool HeadlessDriver::idle_locked()
{
	// A looper that waits in an alert the driver has not registered yet is
	// between its message and the alert: not idle, or an action taken now
	// would miss the alert.
	int32 modal_waits = 0;
	// With one looper waiting in an alert, modal_waits is 1. Before run_alert() has registered it,
	// looper_alerts_ is 0 and the result is false; afterwards 1 <= 1 holds.
	return LooperActivity::instance().idle(&modal_waits) && modal_waits <= looper_alerts_;
}

} // namespace wellkit
