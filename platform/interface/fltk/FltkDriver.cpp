// The kit side of the FLTK backend: the registry of windows and views, the
// snapshots, and the user's actions carried to the windows' threads.
#include "FltkDriver.h"

#include "Placement.h"
#include "Screen.h"
#include "Snapshot.h"
#include "UiThread.h"

#include <Alert.h>
#include <BeepHandler.h>
#include <Button.h>
#include <CheckBox.h>
#include <LooperActivity.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <UserInput.h>
#include <View.h>
#include <Window.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace wellkit {

PixelRect pixels_of(const BRect& frame)
{
	PixelRect r;
	const int left = saturated_pixel(frame.left);
	const int top = saturated_pixel(frame.top);
	const int right = saturated_pixel(frame.right);
	const int bottom = saturated_pixel(frame.bottom);
	r.x = left;
	r.y = top;
	r.w = right >= left ? right - left + 1 : 0;
	r.h = bottom >= top ? bottom - top + 1 : 0;
	return r;
}

namespace {

// Whether a float holds every whole pixel of the frame: beyond 2^24 the
// kit's frame loses its size to rounding (a window moved to 1e30 is 0 x 0
// there), and NaN holds none.
bool precise(const BRect& frame)
{
	constexpr float kLimit = 16777216.0f;
	return std::fabs(frame.left) < kLimit && std::fabs(frame.top) < kLimit &&
	       std::fabs(frame.right) < kLimit && std::fabs(frame.bottom) < kLimit;
}

class FltkDriver : public UiDriver, public InputSink {
public:
	explicit FltkDriver(std::unique_ptr<UiThread> ui) : ui_(std::move(ui))
	{
		ui_->post([this] { screen_ = std::make_unique<Screen>(this); });
	}

	// Never called while the process runs: the backend outlives every
	// window thread. The UI thread is stopped at exit (see make_fltk_driver).
	~FltkDriver() override = default;

	void stop() { ui_->stop(); }

	void window_created(BWindow* window) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		note_size_locked(record_locked(window), window);
	}

	void window_shown(BWindow* window) override { push(window); }
	void window_hidden(BWindow* window) override { push(window); }

	// A hidden window's change waits for the push that shows it, as a
	// view's change does: a window built hidden and then moved and sized
	// is copied (and its widgets made) once, when it is shown.
	void window_changed(BWindow* window) override
	{
		if (!window->IsHidden()) {
			push(window);
			return;
		}
		std::lock_guard<std::mutex> lock(mutex_);
		Record& record = record_locked(window);
		note_size_locked(record, window);
		record.dirty = true;
	}

	void window_destroyed(BWindow* window) override
	{
		uint64_t id = 0;
		bool pushed = false;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			auto it = windows_.find(window);
			if (it == windows_.end())
				return;
			id = it->second.id;
			pushed = it->second.pushed;
			by_id_.erase(id);
			windows_.erase(it);
		}
		if (pushed)
			ui_->post([this, id] { screen_->destroy(id); });
	}

	void view_changed(BView* view) override
	{
		BWindow* window = view->Window();
		if (window == nullptr)
			return;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			record_locked(window).dirty = true;
		}
		// The window's own thread flushes at the end of each message; a
		// change made by another thread holding the lock goes out now.
		if (!window->IsHidden() && LooperActivity::current() != window)
			push(window);
	}

	void view_removed(BView* view) override
	{
		BWindow* window = view->Window();
		if (window == nullptr)
			return;
		std::lock_guard<std::mutex> lock(mutex_);
		Record& record = record_locked(window);
		forget_subtree_locked(record, view);
		record.dirty = true;
	}

	void flush(BWindow* window) override
	{
		bool dirty;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			auto it = windows_.find(window);
			dirty = it != windows_.end() && it->second.dirty;
		}
		if (dirty)
			push(window);
	}

	int32 run_alert(BAlert* alert) override
	{
		// What the caller's window changed before the alert is shown first.
		if (BWindow* caller = current_window())
			flush(caller);

		AlertSnapshot snapshot;
		snapshot.title = alert->Title();
		if (BTextView* text = alert->TextView())
			snapshot.text = text->Text();
		for (int32 i = 0; i < alert->CountButtons(); ++i)
			snapshot.buttons.push_back(alert->ButtonAt(i)->Label());
		snapshot.button_width = alert->ButtonWidth();
		snapshot.type = alert->AlertType();

		struct Answer {
			std::mutex mutex;
			std::condition_variable given;
			bool done = false;
			int32 index = 0;
		};
		auto answer = std::make_shared<Answer>();
		bool posted = ui_->post([this, snapshot, answer] {
			screen_->show_alert(snapshot, [answer](int32 index) {
				std::lock_guard<std::mutex> lock(answer->mutex);
				answer->index = index;
				answer->done = true;
				answer->given.notify_all();
			});
		});
		if (!posted)
			return 0;
		std::unique_lock<std::mutex> lock(answer->mutex);
		answer->given.wait(lock, [&] { return answer->done; });
		return answer->index;
	}

	void beep() override
	{
		ui_->post([this] { screen_->beep(); });
	}

	// UI thread: carry the action to the window's thread.
	void deliver(uint64_t window_id, UserAction action) override
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto it = by_id_.find(window_id);
		if (it == by_id_.end())
			return;
		BWindow* window = it->second;
		// A window that is quitting drops the task, and its action with it.
		static_cast<void>(window->PostTask(
		    [this, window, window_id, action] { perform(window, window_id, action); }));
	}

private:
	struct Record {
		uint64_t id = 0;
		bool dirty = true;
		// A snapshot went to the UI thread, which keeps a window for it.
		bool pushed = false;
		std::unordered_map<const BView*, uint64_t> view_ids;
		std::unordered_map<uint64_t, BView*> views;
		// The window's size in pixels while its frame was last precise.
		int width = 0;
		int height = 0;
	};

	// Keeps the size of a precise frame, for when a far position has
	// rounded the size away.
	static void note_size_locked(Record& record, BWindow* window)
	{
		BRect frame = window->Frame();
		if (!precise(frame))
			return;
		PixelRect pixels = pixels_of(frame);
		// A frame moved back from far away has lost its size: not this one.
		if (pixels.w <= 0 || pixels.h <= 0)
			return;
		record.width = pixels.w;
		record.height = pixels.h;
	}

	// The window's size as it was before a far position rounded it away.
	bool lost_size(BWindow* window, int* width, int* height)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto it = windows_.find(window);
		if (it == windows_.end() || it->second.width <= 0)
			return false;
		*width = it->second.width;
		*height = it->second.height;
		return true;
	}

	Record& record_locked(BWindow* window)
	{
		auto [it, inserted] = windows_.try_emplace(window);
		if (inserted) {
			it->second.id = next_id_++;
			by_id_[it->second.id] = window;
		}
		return it->second;
	}

	void forget_subtree_locked(Record& record, const BView* view)
	{
		auto it = record.view_ids.find(view);
		if (it != record.view_ids.end()) {
			record.views.erase(it->second);
			record.view_ids.erase(it);
		}
		for (int32 i = 0; i < view->CountChildren(); ++i)
			forget_subtree_locked(record, view->ChildAt(i));
	}

	uint64_t view_id_locked(Record& record, BView* view)
	{
		auto [it, inserted] = record.view_ids.try_emplace(view, 0);
		if (inserted) {
			it->second = next_id_++;
			record.views[it->second] = view;
		}
		return it->second;
	}

	void snapshot_view_locked(Record& record, BView* view, uint64_t parent, BPoint origin,
	                          WindowSnapshot& out)
	{
		ViewSnapshot s;
		s.id = view_id_locked(record, view);
		s.parent = parent;
		BRect frame = view->Frame();
		frame.OffsetBy(origin.x, origin.y);
		s.frame = pixels_of(frame);
		s.color = view->ViewColor();
		s.navigable = (view->Flags() & B_NAVIGABLE) != 0;
		if (auto* control = dynamic_cast<BControl*>(view)) {
			s.label = control->Label();
			s.value = control->Value();
			s.enabled = control->IsEnabled();
		}
		if (auto* text_control = dynamic_cast<BTextControl*>(view)) {
			s.kind = ViewKind::kTextControl;
			s.text = text_control->Text();
			s.divider = saturated_pixel(text_control->Divider());
		} else if (dynamic_cast<BCheckBox*>(view) != nullptr) {
			s.kind = ViewKind::kCheckBox;
		} else if (dynamic_cast<BButton*>(view) != nullptr) {
			s.kind = ViewKind::kButton;
		} else if (auto* string_view = dynamic_cast<BStringView*>(view)) {
			s.kind = ViewKind::kStringView;
			s.text = string_view->Text();
		} else if (auto* text_view = dynamic_cast<BTextView*>(view)) {
			s.kind = ViewKind::kTextView;
			s.text = text_view->Text();
		}
		out.views.push_back(std::move(s));
		uint64_t id = out.views.back().id;
		BPoint inner(frame.left, frame.top);
		for (int32 i = 0; i < view->CountChildren(); ++i)
			snapshot_view_locked(record, view->ChildAt(i), id, inner, out);
	}

	// Copies the window (locked by the caller) and sends it to the UI
	// thread.
	void push(BWindow* window)
	{
		WindowSnapshot snapshot;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			Record& record = record_locked(window);
			record.dirty = false;
			record.pushed = true;
			snapshot.id = record.id;
			snapshot.title = window->Title();
			note_size_locked(record, window);
			snapshot.frame = pixels_of(window->Frame());
			// Shown at the size the window had before a far position.
			if (!precise(window->Frame()) && record.width > 0) {
				snapshot.frame.w = record.width;
				snapshot.frame.h = record.height;
			}
			snapshot.visible = !window->IsHidden();
			snapshot.resizable = (window->Flags() & B_NOT_RESIZABLE) == 0;
			for (int32 i = 0; i < window->CountChildren(); ++i)
				snapshot_view_locked(record, window->ChildAt(i), 0, BPoint(0, 0), snapshot);
		}
		ui_->post([this, snapshot = std::move(snapshot)] { screen_->apply(snapshot); });
	}

	// The window whose loop runs on the calling thread, or NULL.
	BWindow* current_window()
	{
		const void* looper = LooperActivity::current();
		if (looper == nullptr)
			return nullptr;
		std::lock_guard<std::mutex> lock(mutex_);
		for (const auto& [id, window] : by_id_) {
			if (static_cast<const void*>(static_cast<const BLooper*>(window)) == looper)
				return window;
		}
		return nullptr;
	}

	BView* view_of(uint64_t window_id, uint64_t view_id)
	{
		std::lock_guard<std::mutex> lock(mutex_);
		auto w = by_id_.find(window_id);
		if (w == by_id_.end())
			return nullptr;
		Record& record = windows_[w->second];
		auto v = record.views.find(view_id);
		return v == record.views.end() ? nullptr : v->second;
	}

	// On the window's thread with the window locked.
	void perform(BWindow* window, uint64_t window_id, const UserAction& action)
	{
		using Kind = UserAction::Kind;
		switch (action.kind) {
			case Kind::kClick:
				if (BView* view = view_of(window_id, action.view))
					static_cast<void>(user_click(view));
				break;
			case Kind::kType:
				if (BView* view = view_of(window_id, action.view)) {
					static_cast<void>(user_type(view, action.text.c_str()));
					std::string now;
					if (auto* text_control = dynamic_cast<BTextControl*>(view))
						now = text_control->Text();
					uint64_t view_id = action.view;
					ui_->post([this, window_id, view_id, now] {
						screen_->edit_done(window_id, view_id, now);
					});
				}
				break;
			case Kind::kEnter:
				if (BView* view = view_of(window_id, action.view))
					static_cast<void>(user_enter(view));
				break;
			case Kind::kClose: static_cast<void>(user_close(window)); break;
			case Kind::kMove: {
				// Taken before the move, which rounds the size anew.
				int width = 0;
				int height = 0;
				const bool far = !precise(window->Frame()) && lost_size(window, &width, &height);
				static_cast<void>(user_move(
				    window, BPoint(static_cast<float>(action.x), static_cast<float>(action.y))));
				// Back on the screen, the window's frame gets the size it
				// shows again.
				if (far && precise(window->Frame()))
					window->ResizeTo(static_cast<float>(width - 1), static_cast<float>(height - 1));
				break;
			}
			case Kind::kPing: {
				// Behind the messages that the earlier input posted.
				long ping = action.ping;
				static_cast<void>(window->PostTask([this, window, window_id, ping] {
					flush(window);
					ui_->post([this, window_id, ping] { screen_->pong(window_id, ping); });
				}));
				break;
			}
		}
		// Tasks are not messages: the loop does not flush after them.
		flush(window);
	}

	std::unique_ptr<UiThread> ui_;
	// Made and used on the UI thread only.
	std::unique_ptr<Screen> screen_;

	std::mutex mutex_;
	std::unordered_map<const BWindow*, Record> windows_;
	std::unordered_map<uint64_t, BWindow*> by_id_;
	uint64_t next_id_ = 1;
};

FltkDriver* g_driver = nullptr;

void stop_at_exit()
{
	if (g_driver != nullptr)
		g_driver->stop();
}

void ring_display_bell()
{
	if (g_driver != nullptr)
		g_driver->beep();
}

} // namespace

std::unique_ptr<UiDriver> make_fltk_driver()
{
	std::string error;
	std::unique_ptr<UiThread> ui = UiThread::start(&error);
	if (!ui) {
		fprintf(stderr, "wellkit: %s\n", error.c_str());
		return nullptr;
	}
	auto driver = std::make_unique<FltkDriver>(std::move(ui));
	// The UI thread is ended before the libraries' own static objects go,
	// so that it is never drawing while they are torn down.
	g_driver = driver.get();
	std::atexit(stop_at_exit);
	set_beep_handler(ring_display_bell);
	return driver;
}

} // namespace wellkit

// The module's entry, found by name when the backend choice loads it.
extern "C" __attribute__((visibility("default"))) wellkit::UiDriver* wellkit_make_fltk_driver()
{
	return wellkit::make_fltk_driver().release();
}
