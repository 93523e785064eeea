// Xvfb, xdotool and the direct X requests of the GUI tests.
#include "XServer.h"

#include "Needs.h"
#include "RunProcess.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>

namespace wellkit::test {

namespace {

using Clock = std::chrono::steady_clock;

std::string regex_exact(const std::string& text)
{
	std::string out = "^";
	for (char c : text) {
		if (strchr("\\^$.|?*+()[]{}", c) != nullptr)
			out += '\\';
		out += c;
	}
	return out + "$";
}

unsigned long search(const std::string& display, const std::vector<std::string>& how,
                     std::chrono::seconds timeout)
{
	std::vector<std::string> argv = {"xdotool", "search", "--sync", "--onlyvisible"};
	argv.insert(argv.end(), how.begin(), how.end());
	// xdotool gives up at once when a window it looks at goes meanwhile
	// (a window manager makes and drops windows of its own): it is asked
	// again until the time is up.
	auto deadline = Clock::now() + timeout;
	for (;;) {
		auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
		if (left.count() <= 0)
			return 0;
		RunResult r = run_process(argv, {{"DISPLAY", display}}, "", left);
		if (r.exited(0))
			return strtoul(r.out.c_str(), nullptr, 10);
		usleep(50 * 1000);
	}
}

Display* x(void* display)
{
	return static_cast<Display*>(display);
}

// Waits for the next event that `wanted` accepts, until `deadline`.
template <typename Wanted>
bool wait_event(Display* display, Clock::time_point deadline, Wanted wanted)
{
	for (;;) {
		while (XPending(display) > 0) {
			XEvent event;
			XNextEvent(display, &event);
			if (wanted(event))
				return true;
		}
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
		if (left.count() <= 0)
			return false;
		pollfd fd = {ConnectionNumber(display), POLLIN, 0};
		poll(&fd, 1, static_cast<int>(left.count()));
	}
}

} // namespace

std::string gui_tools_missing()
{
	for (const char* tool : {"Xvfb", "xdotool"}) {
		if (!on_path(tool))
			return std::string(tool) +
			       " is not installed (scripts/setup-debian.sh --ci installs it)";
	}
	return "";
}

std::string window_manager_missing()
{
	if (!on_path("openbox"))
		return "openbox is not installed (scripts/setup-debian.sh --ci installs it)";
	return "";
}

void PrintTo(const Geometry& geometry, std::ostream* out)
{
	*out << "(" << geometry.x << ", " << geometry.y << ") " << geometry.width << " x "
	     << geometry.height;
}

XServer::XServer(int width, int height)
{
	const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0) {
		error_ = "pipe failed";
		return;
	}
	pid_t pid = fork();
	if (pid < 0) {
		error_ = "fork failed";
		close(fds[0]);
		close(fds[1]);
		return;
	}
	if (pid == 0) {
		// The display number comes back on descriptor 3.
		dup2(fds[1], 3);
		int null = open("/dev/null", O_RDWR);
		if (null >= 0) {
			dup2(null, 0);
			dup2(null, 1);
			dup2(null, 2);
		}
		setpgid(0, 0);
		// The server installs its own handlers; it must not inherit a
		// blocked or ignored SIGTERM from the test's threads.
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		signal(SIGTERM, SIG_DFL);
		signal(SIGPIPE, SIG_DFL);
		// No GLX: nothing here draws with OpenGL, and the server then loads
		// no GL driver to start or to shut down.
		execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten",
		       "tcp", "-noreset", "-extension", "GLX", static_cast<char*>(nullptr));
		_exit(127);
	}
	// Set on both sides, so the group exists whichever runs first.
	setpgid(pid, pid);
	close(fds[1]);
	pid_ = pid;
	std::string number;
	auto deadline = Clock::now() + std::chrono::seconds(30);
	for (;;) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
		pollfd fd = {fds[0], POLLIN, 0};
		if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0)
			break;
		char c;
		ssize_t n = read(fds[0], &c, 1);
		if (n <= 0 || c == '\n')
			break;
		number += c;
	}
	close(fds[0]);
	if (number.empty()) {
		error_ = "Xvfb did not report a display";
		return;
	}
	display_ = ":" + number;
}

XServer::~XServer()
{
	if (wm_pid_ > 0) {
		kill(wm_pid_, SIGTERM);
		auto deadline = Clock::now() + std::chrono::seconds(10);
		int status;
		while (waitpid(wm_pid_, &status, WNOHANG) == 0) {
			if (Clock::now() >= deadline) {
				kill(wm_pid_, SIGKILL);
				waitpid(wm_pid_, &status, 0);
				break;
			}
			usleep(10 * 1000);
		}
	}
	if (pid_ <= 0)
		return;
	// Xvfb normally ends at once on SIGTERM, but a server stuck in its own
	// shutdown must not hang the test: after a grace period it is killed.
	kill(-pid_, SIGTERM);
	kill(pid_, SIGTERM);
	auto deadline = Clock::now() + std::chrono::seconds(10);
	int status;
	while (waitpid(pid_, &status, WNOHANG) == 0) {
		if (Clock::now() >= deadline) {
			fprintf(stderr, "Xvfb %s did not end within 10 s of SIGTERM; killing it\n",
			        display_.c_str());
			kill(-pid_, SIGKILL);
			kill(pid_, SIGKILL);
			waitpid(pid_, &status, 0);
			return;
		}
		usleep(10 * 1000);
	}
}

bool XServer::start_window_manager(const std::string& home)
{
	if (!ok())
		return false;
	// Everything the child needs is made before the fork: a child of a
	// threaded process must not allocate.
	const std::string log_path = home + "/openbox.log";
	std::vector<std::string> vars = {
	    "DISPLAY=" + display_, "HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
	    "XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_HOME=" + home + "/.local/share"};
	if (const char* path = getenv("PATH"))
		vars.push_back(std::string("PATH=") + path);
	std::vector<char*> envp;
	for (std::string& var : vars)
		envp.push_back(var.data());
	envp.push_back(nullptr);
	char program[] = "openbox";
	char* argv[] = {program, nullptr};
	pid_t pid = fork();
	if (pid < 0)
		return false;
	if (pid == 0) {
		int null = open("/dev/null", O_RDONLY);
		if (null >= 0)
			dup2(null, 0);
		// What it says goes to a log in its home, for a test that fails.
		int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
		if (log >= 0) {
			dup2(log, 1);
			dup2(log, 2);
		}
		sigset_t none;
		sigemptyset(&none);
		sigprocmask(SIG_SETMASK, &none, nullptr);
		signal(SIGTERM, SIG_DFL);
		execvpe(program, argv, envp.data());
		_exit(127);
	}
	wm_pid_ = pid;
	// It manages the screen once it redirects the root window's children
	// and has said who it is (_NET_SUPPORTING_WM_CHECK).
	Display* d = XOpenDisplay(display_.c_str());
	if (d == nullptr)
		return false;
	Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
	bool running = false;
	auto deadline = Clock::now() + std::chrono::seconds(30);
	while (!running && Clock::now() < deadline) {
		XWindowAttributes root;
		Atom type = None;
		int format;
		unsigned long count = 0, after;
		unsigned char* data = nullptr;
		if (XGetWindowAttributes(d, DefaultRootWindow(d), &root) != 0 &&
		    (root.all_event_masks & SubstructureRedirectMask) != 0 &&
		    XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
		                       &format, &count, &after, &data) == Success &&
		    count == 1)
			running = true;
		if (data != nullptr)
			XFree(data);
		if (!running) {
			int status;
			if (waitpid(wm_pid_, &status, WNOHANG) == wm_pid_) {
				wm_pid_ = -1;
				break;
			}
			usleep(20 * 1000);
		}
	}
	// It says so before it takes windows, and a window mapped in between
	// stays unmapped: it takes them once it frames a probe window, mapped
	// again until it does.
	bool framed = false;
	if (running) {
		Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
		int tries = 0;
		while (!framed && Clock::now() < deadline) {
			if (tries++ % 10 == 0) {
				XUnmapWindow(d, probe);
				XMapWindow(d, probe);
				XSync(d, False);
			}
			Window root, parent;
			Window* children = nullptr;
			unsigned int count = 0;
			if (XQueryTree(d, probe, &root, &parent, &children, &count) != 0 && parent != root)
				framed = true;
			if (children != nullptr)
				XFree(children);
			if (!framed)
				usleep(20 * 1000);
		}
		XDestroyWindow(d, probe);
		XSync(d, False);
	}
	XCloseDisplay(d);
	return framed;
}

bool XServer::publish_resources(const std::string& resources)
{
	if (!ok())
		return false;
	Display* d = XOpenDisplay(display_.c_str());
	if (d == nullptr)
		return false;
	XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
	                reinterpret_cast<const unsigned char*>(resources.data()),
	                static_cast<int>(resources.size()));
	XSync(d, False);
	XCloseDisplay(d);
	return true;
}

bool xdotool(const std::string& display, const std::vector<std::string>& args, std::string* out)
{
	std::vector<std::string> argv = {"xdotool"};
	argv.insert(argv.end(), args.begin(), args.end());
	RunResult r = run_process(argv, {{"DISPLAY", display}}, "", std::chrono::seconds(30));
	if (out != nullptr)
		*out = r.out;
	return r.exited(0);
}

unsigned long find_window(const std::string& display, const std::string& title,
                          std::chrono::seconds timeout)
{
	return search(display, {"--name", regex_exact(title)}, timeout);
}

unsigned long find_window_of_class(const std::string& display, const std::string& class_name,
                                   std::chrono::seconds timeout)
{
	return search(display, {"--class", regex_exact(class_name)}, timeout);
}

Geometry geometry_of(const std::string& display, unsigned long window)
{
	Geometry g;
	std::string out;
	if (!xdotool(display, {"getwindowgeometry", "--shell", std::to_string(window)}, &out))
		return g;
	std::istringstream lines(out);
	std::string line;
	while (std::getline(lines, line)) {
		size_t eq = line.find('=');
		if (eq == std::string::npos)
			continue;
		std::string key = line.substr(0, eq);
		int value = atoi(line.c_str() + eq + 1);
		if (key == "X")
			g.x = value;
		else if (key == "Y")
			g.y = value;
		else if (key == "WIDTH")
			g.width = value;
		else if (key == "HEIGHT")
			g.height = value;
	}
	return g;
}

bool click_at(const std::string& display, int px, int py)
{
	// No --sync: it waits for the pointer to move, which never happens when
	// it is already there. The server takes the motion before the click.
	return xdotool(display, {"mousemove", std::to_string(px), std::to_string(py), "click", "1"});
}

XClient::XClient(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

XClient::~XClient()
{
	if (display_ != nullptr)
		XCloseDisplay(x(display_));
}

bool XClient::settle(unsigned long window, std::chrono::seconds timeout)
{
	Display* d = x(display_);
	Atom ping = XInternAtom(d, "_WELLKIT_PING", False);
	Atom pong = XInternAtom(d, "_WELLKIT_PONG", False);
	long n = next_ping_++;
	XSelectInput(d, window, PropertyChangeMask | StructureNotifyMask);
	XEvent e{};
	e.xclient.type = ClientMessage;
	e.xclient.window = window;
	e.xclient.message_type = ping;
	e.xclient.format = 32;
	e.xclient.data.l[0] = n;
	XSendEvent(d, window, False, NoEventMask, &e);
	XFlush(d);
	auto answered = [&](const XEvent& event) {
		if (event.type != PropertyNotify || event.xproperty.atom != pong ||
		    event.xproperty.state != PropertyNewValue)
			return false;
		Atom type;
		int format;
		unsigned long count, after;
		unsigned char* data = nullptr;
		bool done = false;
		if (XGetWindowProperty(d, window, pong, 0, 1, False, XA_CARDINAL, &type, &format, &count,
		                       &after, &data) == Success &&
		    data != nullptr && count == 1)
			done = *reinterpret_cast<long*>(data) == n;
		if (data != nullptr)
			XFree(data);
		return done;
	};
	return wait_event(d, Clock::now() + timeout, answered);
}

void XClient::watch(unsigned long window)
{
	XSelectInput(x(display_), window, PropertyChangeMask | StructureNotifyMask);
	XSync(x(display_), False);
}

bool XClient::wait_gone(unsigned long window, std::chrono::seconds timeout)
{
	return wait_event(x(display_), Clock::now() + timeout, [window](const XEvent& event) {
		return event.type == DestroyNotify && event.xdestroywindow.window == window;
	});
}

bool XClient::send_close_request(unsigned long window)
{
	Display* d = x(display_);
	XEvent e{};
	e.xclient.type = ClientMessage;
	e.xclient.window = window;
	e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
	e.xclient.format = 32;
	e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
	e.xclient.data.l[1] = CurrentTime;
	Status sent = XSendEvent(d, window, False, NoEventMask, &e);
	XSync(d, False);
	return sent != 0;
}

bool XClient::listen_for_bell()
{
	Display* d = x(display_);
	int opcode, error, major = XkbMajorVersion, minor = XkbMinorVersion;
	if (!XkbQueryExtension(d, &opcode, &xkb_event_, &error, &major, &minor))
		return false;
	if (!XkbSelectEvents(d, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask))
		return false;
	XSync(d, False);
	return true;
}

bool XClient::wait_for_bell(std::chrono::seconds timeout)
{
	Display* d = x(display_);
	int base = xkb_event_;
	return wait_event(d, Clock::now() + timeout, [base](const XEvent& event) {
		return event.type == base &&
		       reinterpret_cast<const XkbAnyEvent&>(event).xkb_type == XkbBellNotify;
	});
}

long XClient::pixel(unsigned long window, int px, int py)
{
	Display* d = x(display_);
	// A point outside the window would end the test with an X error.
	XWindowAttributes attributes;
	if (XGetWindowAttributes(d, window, &attributes) == 0 || px < 0 || py < 0 ||
	    px >= attributes.width || py >= attributes.height)
		return -1;
	XImage* image = XGetImage(d, window, px, py, 1, 1, AllPlanes, ZPixmap);
	if (image == nullptr)
		return -1;
	unsigned long value = XGetPixel(image, 0, 0);
	XDestroyImage(image);
	return static_cast<long>(value & 0xffffff);
}

std::vector<long> XClient::pixels(unsigned long window, int px, int py, int width, int height)
{
	Display* d = x(display_);
	std::vector<long> out;
	XWindowAttributes attributes;
	if (XGetWindowAttributes(d, window, &attributes) == 0 || px < 0 || py < 0 || width <= 0 ||
	    height <= 0 || px + width > attributes.width || py + height > attributes.height)
		return out;
	XImage* image = XGetImage(d, window, px, py, static_cast<unsigned>(width),
	                          static_cast<unsigned>(height), AllPlanes, ZPixmap);
	if (image == nullptr)
		return out;
	out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
	for (int row = 0; row < height; ++row) {
		for (int column = 0; column < width; ++column)
			out.push_back(static_cast<long>(XGetPixel(image, column, row) & 0xffffff));
	}
	XDestroyImage(image);
	return out;
}

Geometry XClient::on_screen(unsigned long window)
{
	Geometry g;
	Display* d = x(display_);
	XWindowAttributes attributes;
	if (XGetWindowAttributes(d, window, &attributes) == 0)
		return g;
	Window child;
	XTranslateCoordinates(d, window, attributes.root, 0, 0, &g.x, &g.y, &child);
	g.width = attributes.width;
	g.height = attributes.height;
	return g;
}

bool XClient::frame_extents(unsigned long window, Extents* out)
{
	Display* d = x(display_);
	Atom atom = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
	Atom type;
	int format;
	unsigned long count = 0, after;
	unsigned char* data = nullptr;
	bool found = false;
	if (XGetWindowProperty(d, window, atom, 0, 4, False, XA_CARDINAL, &type, &format, &count,
	                       &after, &data) == Success &&
	    data != nullptr && count == 4) {
		const long* v = reinterpret_cast<const long*>(data);
		*out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
		        static_cast<int>(v[3])};
		found = true;
	}
	if (data != nullptr)
		XFree(data);
	return found;
}

} // namespace wellkit::test
