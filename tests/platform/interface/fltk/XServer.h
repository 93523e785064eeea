// A private X server for one GUI test program, and the few things a test
// does to it as a user or a window manager would: find a window, read its
// geometry and pixels, click, type, close it by its close box, and wait
// until what the input caused is on the screen.
//
// The server is Xvfb on a display number it picks itself (-displayfd), so
// several test programs can run at once. Without a window manager, a
// window sits exactly where its program puts it.
#ifndef WELLKIT_TEST_X_SERVER_H
#define WELLKIT_TEST_X_SERVER_H

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include <sys/types.h>

namespace wellkit::test {

// Why GUI tests cannot run here (Xvfb or xdotool missing), or "".
std::string gui_tools_missing();
// Why tests under a window manager cannot run here (openbox missing), or "".
std::string window_manager_missing();

class XServer {
public:
	// Starts Xvfb with one screen of `width` x `height`. ok() tells
	// whether it runs.
	explicit XServer(int width = 1280, int height = 1024);
	// Stops the server.
	~XServer();
	XServer(const XServer&) = delete;
	XServer& operator=(const XServer&) = delete;

	bool ok() const { return pid_ > 0 && !display_.empty(); }
	// What went wrong when !ok().
	const std::string& error() const { return error_; }
	// ":N", for DISPLAY.
	const std::string& display() const { return display_; }

	// Starts openbox on the server, with a configuration of its own in
	// `home` (and what it says in `home`/openbox.log), and waits (up to
	// 30 s) until it manages the screen; true then. It ends with the
	// server.
	bool start_window_manager(const std::string& home);

	// Publishes `resources` as the resource database of the screen (the
	// root window's RESOURCE_MANAGER), as xrdb does for a desktop session,
	// such as "Xft.dpi:\t192\n". The server keeps it while it runs.
	bool publish_resources(const std::string& resources);

private:
	pid_t pid_ = -1;
	pid_t wm_pid_ = -1;
	std::string display_;
	std::string error_;
};

struct Geometry {
	int x = -1;
	int y = -1;
	int width = -1;
	int height = -1;

	bool operator==(const Geometry& other) const
	{
		return x == other.x && y == other.y && width == other.width && height == other.height;
	}
};
// A geometry in a failure message: "(x, y) width x height".
void PrintTo(const Geometry& geometry, std::ostream* out);

// Runs xdotool with `args` on `display`; true when it exited with 0.
// Its standard output goes to `out` when given.
bool xdotool(const std::string& display, const std::vector<std::string>& args,
             std::string* out = nullptr);

// Waits (up to `timeout`) for a visible window whose title is exactly
// `title` and returns its id, or 0.
unsigned long find_window(const std::string& display, const std::string& title,
                          std::chrono::seconds timeout = std::chrono::seconds(30));
// The same for a window of the X class `class_name` (such as "wellkit-alert").
unsigned long find_window_of_class(const std::string& display, const std::string& class_name,
                                   std::chrono::seconds timeout = std::chrono::seconds(30));

// Where the window's content is on the screen, and its size.
Geometry geometry_of(const std::string& display, unsigned long window);

// A click of the left button at (x, y) on the screen.
bool click_at(const std::string& display, int x, int y);

// A direct X connection for what xdotool does not do.
class XClient {
public:
	explicit XClient(const std::string& display);
	~XClient();
	XClient(const XClient&) = delete;
	XClient& operator=(const XClient&) = delete;

	bool ok() const { return display_ != nullptr; }

	// Asks the window's program whether the input sent so far has been
	// handled and shown (the _WELLKIT_PING/_WELLKIT_PONG exchange of the
	// on-screen backend); true once it says so within `timeout`.
	bool settle(unsigned long window, std::chrono::seconds timeout = std::chrono::seconds(30));

	// Starts watching the window, for wait_gone (settle() does too).
	void watch(unsigned long window);
	// Waits until the watched window is destroyed.
	bool wait_gone(unsigned long window, std::chrono::seconds timeout = std::chrono::seconds(30));

	// What a window manager sends when the user clicks the close box.
	bool send_close_request(unsigned long window);

	// Starts listening for the bell; wait_for_bell then returns true once
	// it has rung (or false after `timeout`).
	bool listen_for_bell();
	bool wait_for_bell(std::chrono::seconds timeout = std::chrono::seconds(30));

	// The colour of one pixel of the window, as 0xRRGGBB, or -1.
	long pixel(unsigned long window, int x, int y);
	// The colours of a rectangle of the window, row by row, as 0xRRGGBB;
	// empty when the rectangle does not lie inside the window.
	std::vector<long> pixels(unsigned long window, int x, int y, int width, int height);

	// Where the window's content is on the screen and its size, also when
	// a window manager has put it into a frame of its own.
	Geometry on_screen(unsigned long window);

	// The frame a window manager has drawn around the window, as it
	// publishes it (_NET_FRAME_EXTENTS); false when it has not.
	struct Extents {
		int left = 0;
		int right = 0;
		int top = 0;
		int bottom = 0;
	};
	bool frame_extents(unsigned long window, Extents* out);

private:
	void* display_ = nullptr;
	long next_ping_ = 1;
	int xkb_event_ = -1;
};

} // namespace wellkit::test

#endif
