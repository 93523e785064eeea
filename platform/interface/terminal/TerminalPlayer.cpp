// The terminal backend's player.
#include "TerminalPlayer.h"

#include "TerminalDriver.h"
#include "TerminalScreen.h"

#include <ScriptPlayer.h>
#include <UserInput.h>
#include <Window.h>

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace wellkit {

namespace {

// How long a lone Escape byte waits for the rest of a key's sequence.
constexpr int kEscapeWaitMs = 50;
// How long the form screen stays up with nothing in front, for the next
// window or alert to take over without a flicker.
constexpr std::chrono::milliseconds kLingerTime(150);
// A look at a window that its thread does not answer in this time (it is
// quitting) is given up.
constexpr std::chrono::seconds kLookTimeout(2);
constexpr std::chrono::milliseconds kRetryTime(20);

} // namespace

void TerminalPlayer::start(TerminalDriver& driver, TerminalScreen& screen)
{
	TerminalPlayer* player = new TerminalPlayer(driver, screen);
	std::thread([player] { player->run(); }).detach();
}

void TerminalPlayer::run()
{
	for (;;) {
		if (!driver_.wait_for_front(kLingerTime)) {
			screen_.leave();
			showing_ = Showing::kNothing;
			while (!driver_.wait_for_front(std::chrono::hours(1))) {
			}
		}
		if (!screen_.enter()) {
			// An exiting process has nothing left to show or answer.
			while (screen_.exiting())
				std::this_thread::sleep_for(std::chrono::hours(1));
			terminal_gone();
		}
		driver_.drain_wakeups();
		if (!look()) {
			// What was in front is on its way out: look again shortly.
			std::this_thread::sleep_for(kRetryTime);
			continue;
		}
		handle_queued();
		if (look_due_)
			continue;
		draw();
		if (!serve())
			terminal_gone();
	}
}

bool TerminalPlayer::look()
{
	look_due_ = false;
	uint64_t before = 0;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		before = generation_;
	}
	std::string block;
	const HeadlessDriver::Front front = driver_.headless().post_to_front(
	    [this](BWindow* window) {
		    Form form = snapshot_form(window);
		    std::lock_guard<std::mutex> lock(mutex_);
		    taken_ = std::move(form);
		    generation_++;
		    looked_.notify_all();
	    },
	    &block);
	if (front == HeadlessDriver::Front::kAlert) {
		AlertBox box;
		if (!driver_.alert_box(block, &box))
			return false;
		// A new alert starts on its last button, the default one.
		if (showing_ != Showing::kAlert || block != alert_block_)
			chosen_ = static_cast<int>(box.buttons.size()) - 1;
		alert_ = box;
		alert_block_ = block;
		showing_ = Showing::kAlert;
		return true;
	}
	if (front != HeadlessDriver::Front::kWindow)
		return false;
	{
		std::unique_lock<std::mutex> lock(mutex_);
		if (!looked_.wait_for(lock, kLookTimeout, [&] { return generation_ != before; }))
			return false;
		if (taken_.window != form_.window)
			focus_ = nullptr;
		form_ = taken_;
	}
	showing_ = Showing::kWindow;
	settle_focus();
	return true;
}

void TerminalPlayer::settle_focus()
{
	const std::vector<FormItem>& items = form_.items;
	size_t at = items.size();
	for (size_t i = 0; i < items.size(); i++) {
		if (items[i].view == focus_)
			at = i;
	}
	if (at == items.size() || !items[at].navigable) {
		// The next navigable item after where the focus was, else the
		// first one.
		const size_t start = at == items.size() ? 0 : at;
		focus_ = nullptr;
		for (size_t k = 0; k < items.size(); k++) {
			const FormItem& item = items[(start + k) % items.size()];
			if (item.navigable) {
				focus_ = item.view;
				break;
			}
		}
	}
	const FormItem* item = focused_item();
	if (item == nullptr || item->kind != FormItem::Kind::kTextControl) {
		editing_ = nullptr;
		return;
	}
	if (editing_ != focus_ || (pending_edits_.load() == 0 && editor_.text() != item->text)) {
		editor_.reset(item->text);
		editing_ = focus_;
	}
}

const FormItem* TerminalPlayer::focused_item() const
{
	for (const FormItem& item : form_.items) {
		if (item.view == focus_ && item.navigable)
			return &item;
	}
	return nullptr;
}

void TerminalPlayer::move_focus(int step)
{
	std::vector<const void*> order;
	size_t at = 0;
	for (const FormItem& item : form_.items) {
		if (!item.navigable)
			continue;
		if (item.view == focus_)
			at = order.size();
		order.push_back(item.view);
	}
	if (order.empty())
		return;
	const size_t count = order.size();
	focus_ = order[(at + count + static_cast<size_t>(step + static_cast<int>(count))) % count];
	settle_focus();
}

void TerminalPlayer::draw()
{
	int rows = 0;
	int columns = 0;
	screen_.size(&rows, &columns);
	ScreenBuffer buffer(rows, columns);
	if (showing_ == Showing::kWindow)
		draw_form(form_, focus_, editor_, buffer);
	else if (showing_ == Showing::kAlert)
		alert_.draw(chosen_, buffer);
	screen_.draw(buffer.render());
}

bool TerminalPlayer::serve()
{
	for (;;) {
		pollfd fds[2] = {{screen_.input_fd(), POLLIN, 0}, {driver_.wakeup_fd(), POLLIN, 0}};
		const int ready = poll(fds, 2, decoder_.waiting() ? kEscapeWaitMs : -1);
		if (ready < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		if (ready == 0) {
			for (const Key& key : decoder_.timeout())
				queued_.push_back(key);
		} else if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
			char buffer[512];
			const ssize_t got = read(screen_.input_fd(), buffer, sizeof buffer);
			if (got < 0 && (errno == EINTR || errno == EAGAIN))
				continue;
			if (got <= 0)
				return false;
			for (const Key& key : decoder_.feed(buffer, static_cast<size_t>(got)))
				queued_.push_back(key);
		} else if ((fds[1].revents & POLLIN) != 0) {
			return true;
		}
		handle_queued();
		if (look_due_)
			return true;
		draw();
	}
}

void TerminalPlayer::handle_queued()
{
	while (!queued_.empty() && !look_due_) {
		const Key key = queued_.front();
		queued_.pop_front();
		if (key.kind == Key::Kind::kRedraw)
			continue; // every draw is of the whole screen
		if (key.kind == Key::Kind::kSuspend) {
			// Back here once the job is continued; the form is then drawn
			// anew on the terminal as it is by then.
			screen_.suspend();
			look_due_ = true;
			continue;
		}
		if (showing_ == Showing::kAlert)
			alert_key(key);
		else if (showing_ == Showing::kWindow)
			window_key(key);
	}
}

void TerminalPlayer::alert_key(const Key& key)
{
	const int count = static_cast<int>(alert_.buttons.size());
	if (count == 0)
		return;
	int pressed = -1;
	switch (key.kind) {
		case Key::Kind::kLeft:
		case Key::Kind::kUp:
		case Key::Kind::kBackTab: chosen_ = (chosen_ + count - 1) % count; break;
		case Key::Kind::kRight:
		case Key::Kind::kDown:
		case Key::Kind::kTab: chosen_ = (chosen_ + 1) % count; break;
		case Key::Kind::kEnter: pressed = chosen_; break;
		case Key::Kind::kChar:
			pressed = key.text == " " ? chosen_ : alert_.button_for_letter(key.text);
			break;
		default: break;
	}
	if (pressed >= 0 && driver_.headless().answer(pressed) == B_OK) {
		showing_ = Showing::kNothing;
		look_due_ = true;
	}
}

void TerminalPlayer::window_key(const Key& key)
{
	const FormItem* item = focused_item();
	const FormItem::Kind kind = item != nullptr ? item->kind : FormItem::Kind::kText;
	const bool in_field = kind == FormItem::Kind::kTextControl;
	switch (key.kind) {
		case Key::Kind::kTab:
		case Key::Kind::kDown: move_focus(1); return;
		case Key::Kind::kBackTab:
		case Key::Kind::kUp: move_focus(-1); return;
		case Key::Kind::kEscape:
		case Key::Kind::kInterrupt:
			act([](BWindow* window, BView*) { (void)user_close(window); });
			return;
		default: break;
	}
	if (!in_field) {
		if (key.kind == Key::Kind::kLeft)
			move_focus(-1);
		else if (key.kind == Key::Kind::kRight)
			move_focus(1);
		else if ((key.kind == Key::Kind::kChar && key.text == " ") ||
		         (key.kind == Key::Kind::kEnter && kind == FormItem::Kind::kButton))
			act([](BWindow*, BView* view) {
				if (view != nullptr)
					(void)user_click(view);
			});
		return;
	}
	if (key.kind == Key::Kind::kEnter) {
		act([](BWindow*, BView* view) {
			if (view != nullptr)
				(void)user_enter(view);
		});
		return;
	}
	if (!editor_.apply(key))
		return;
	// Each change reaches the control at once, as typing in a field does.
	pending_edits_++;
	const std::string text = editor_.text();
	act([this, text](BWindow*, BView* view) {
		if (view != nullptr)
			(void)user_type(view, text.c_str());
		pending_edits_--;
	});
}

void TerminalPlayer::act(std::function<void(BWindow*, BView*)> action)
{
	const void* window_id = form_.window;
	const void* view_id = focus_;
	look_due_ = true;
	const bool posted =
	    driver_.headless().post_to_front_window([window_id, view_id, action](BWindow* window) {
		    // Another window came to the front meanwhile: the key was meant
		    // for this one, and goes nowhere.
		    if (window != window_id) {
			    action(nullptr, nullptr);
			    return;
		    }
		    action(window, view_id != nullptr ? find_form_view(window, view_id) : nullptr);
	    });
	if (!posted)
		action(nullptr, nullptr);
}

void TerminalPlayer::terminal_gone()
{
	screen_.leave();
	ScriptPlayer(driver_.headless()).finish();
}

} // namespace wellkit
