// The FLTK loop on a thread of its own, woken through a pipe that FLTK
// watches beside the X connection.
#include "UiThread.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace wellkit {

std::unique_ptr<UiThread> UiThread::start(std::string* error)
{
	std::unique_ptr<UiThread> loop(new UiThread());
	int fds[2];
	if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
		*error = "cannot make the UI thread's wake-up pipe";
		return nullptr;
	}
	loop->wake_read_ = fds[0];
	loop->wake_write_ = fds[1];

	std::promise<std::string> opened;
	std::future<std::string> outcome = opened.get_future();
	loop->thread_ = std::thread(&UiThread::run, loop.get(), std::move(opened));
	std::string reason = outcome.get();
	if (!reason.empty()) {
		// The thread has already returned; nothing was ever posted.
		loop->thread_.join();
		{
			std::lock_guard<std::mutex> lock(loop->mutex_);
			loop->stopping_ = true;
		}
		*error = reason;
		return nullptr;
	}
	return loop;
}

UiThread::~UiThread()
{
	stop();
	if (wake_read_ >= 0)
		close(wake_read_);
	if (wake_write_ >= 0)
		close(wake_write_);
}

bool UiThread::post(std::function<void()> task)
{
	bool wake;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (stopping_)
			return false;
		wake = tasks_.empty();
		tasks_.push_back(std::move(task));
	}
	// One byte per empty-to-busy change: the pipe cannot fill up, and a
	// byte left over from a drained queue only costs a spurious wake-up.
	if (wake)
		wake_up();
	return true;
}

void UiThread::stop()
{
	bool wake;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (stopping_)
			return;
		stopping_ = true;
		wake = tasks_.empty();
		tasks_.push_back([this] { done_ = true; });
	}
	if (wake)
		wake_up();
	thread_.join();
}

void UiThread::run(std::promise<std::string> opened)
{
	const char* name = getenv("DISPLAY");
	Display* display = XOpenDisplay(name);
	if (display == nullptr) {
		opened.set_value(std::string("cannot open the X display \"") + (name ? name : "") + "\"");
		return;
	}
	fl_open_display(display);
	Fl::add_fd(wake_read_, FL_READ, &UiThread::on_wake, this);
	opened.set_value(std::string());

	while (!done_)
		Fl::wait(1e20);

	Fl::remove_fd(wake_read_);
	while (Fl_Window* window = Fl::first_window())
		window->hide();
	fl_close_display();
}

void UiThread::wake_up()
{
	char byte = 1;
	while (write(wake_write_, &byte, 1) < 0 && errno == EINTR) {
	}
}

void UiThread::on_wake(int fd, void* self)
{
	char buffer[64];
	while (read(fd, buffer, sizeof buffer) > 0) {
	}
	static_cast<UiThread*>(self)->run_tasks();
}

void UiThread::run_tasks()
{
	std::vector<std::function<void()>> batch;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		batch.swap(tasks_);
	}
	for (auto& task : batch)
		task();
}

} // namespace wellkit
