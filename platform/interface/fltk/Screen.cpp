// The shown windows and alerts of the process, and the test clients' ping.
#include "Screen.h"

#include "AlertDialog.h"
#include "DisplayScale.h"
#include "ScaledBoxes.h"
#include "ShownWindow.h"
#include "WindowManager.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/x.H>

#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <string>

namespace wellkit {

namespace {

// The one Screen, for FLTK's event handler, which takes no context.
Screen* g_screen = nullptr;

Atom ping_atom()
{
	static Atom atom = XInternAtom(fl_display, "_WELLKIT_PING", False);
	return atom;
}

Atom pong_atom()
{
	static Atom atom = XInternAtom(fl_display, "_WELLKIT_PONG", False);
	return atom;
}

// How often a ping waits to be answered while its window settles.
constexpr double kPongRetrySeconds = 0.02;

// A ping waiting for its window to settle.
struct PendingPong {
	Screen* screen;
	uint64_t window;
	long ping;
};

// FLTK's own sizes at scale 1: its default font size (the tooltips') and
// the scroll bars' width.
constexpr int kFltkFontSize = 14;
constexpr int kFltkScrollbar = 16;

// The desktop's Xft.dpi, as xrdb, GNOME and Plasma publish it in the
// resource database on the root window (RESOURCE_MANAGER), or "".
std::string xft_dpi()
{
	const char* resources = XResourceManagerString(fl_display);
	if (resources == nullptr)
		return "";
	XrmInitialize();
	XrmDatabase database = XrmGetStringDatabase(resources);
	if (database == nullptr)
		return "";
	std::string dpi;
	char* type = nullptr;
	XrmValue value;
	if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) == True &&
	    value.addr != nullptr)
		dpi.assign(value.addr, strnlen(value.addr, value.size));
	XrmDestroyDatabase(database);
	return dpi;
}

// Chooses the scale of the process's windows (see DisplayScale.h) and sets
// FLTK's own sizes and boxes to it.
void use_desktop_scale()
{
	ScaleSources sources;
	sources.wellkit_scale = getenv("WELLKIT_SCALE");
	sources.gdk_scale = getenv("GDK_SCALE");
	sources.qt_scale_factor = getenv("QT_SCALE_FACTOR");
	const std::string dpi = xft_dpi();
	if (!dpi.empty())
		sources.xft_dpi = dpi.c_str();
	ScaleChoice choice = choose_scale(sources);
	if (!choice.warning.empty())
		fprintf(stderr, "wellkit: %s\n", choice.warning.c_str());
	set_display_scale(DisplayScale(choice.factor));
	FL_NORMAL_SIZE = display_scale().length(kFltkFontSize);
	Fl::scrollbar_size(display_scale().length(kFltkScrollbar));
	use_scaled_boxes(display_scale());
}

} // namespace

struct Screen::Alerts {
	std::list<std::unique_ptr<AlertDialog>> open;
};

Screen::Screen(InputSink* sink) : sink_(sink), alerts_(new Alerts)
{
	use_desktop_scale();
	g_screen = this;
	Fl::add_handler(&Screen::on_event);
	Fl::add_system_handler(&Screen::on_system_event, this);
}

Screen::~Screen()
{
	Fl::remove_system_handler(&Screen::on_system_event);
	Fl::remove_handler(&Screen::on_event);
	g_screen = nullptr;
}

void Screen::apply(const WindowSnapshot& snapshot)
{
	auto& slot = windows_[snapshot.id];
	if (!slot)
		slot = std::make_unique<ShownWindow>(snapshot.id, sink_);
	slot->apply(snapshot);
}

void Screen::edit_done(uint64_t window, uint64_t view, const std::string& kit_text)
{
	auto it = windows_.find(window);
	if (it != windows_.end())
		it->second->edit_done(view, kit_text);
}

void Screen::destroy(uint64_t window)
{
	windows_.erase(window);
}

void Screen::show_alert(const AlertSnapshot& alert, std::function<void(int32)> answered)
{
	auto& open = alerts_->open;
	open.emplace_back();
	auto where = std::prev(open.end());
	*where = std::make_unique<AlertDialog>(
	    alert, [this, where, answered = std::move(answered)](int32 index) {
		    answered(index);
		    alerts_->open.erase(where);
	    });
}

void Screen::pong(uint64_t window, long ping)
{
	auto it = windows_.find(window);
	if (it == windows_.end() || !it->second->shown())
		return;
	// A window settles within a bounded time (see ShownWindow).
	if (!it->second->settled()) {
		Fl::add_timeout(kPongRetrySeconds, &Screen::pong_later,
		                new PendingPong{this, window, ping});
		return;
	}
	// Draw what is pending first, so that the answer means "on screen".
	Fl::flush();
	XChangeProperty(fl_display, it->second->xid(), pong_atom(), XA_CARDINAL, 32, PropModeReplace,
	                reinterpret_cast<unsigned char*>(&ping), 1);
	XFlush(fl_display);
}

void Screen::pong_later(void* pending)
{
	std::unique_ptr<PendingPong> p(static_cast<PendingPong*>(pending));
	p->screen->pong(p->window, p->ping);
}

void Screen::beep()
{
	XBell(fl_display, 0);
	XFlush(fl_display);
}

int Screen::on_event(int event)
{
	if (event != 0 || g_screen == nullptr || fl_xevent == nullptr)
		return 0;
	return g_screen->handle_ping() ? 1 : 0;
}

int Screen::on_system_event(void* event, void* screen)
{
	const XEvent& e = *static_cast<const XEvent*>(event);
	if (!is_extents_change(e))
		return 0;
	for (const auto& [id, window] : static_cast<Screen*>(screen)->windows_) {
		if (window->xid() == e.xproperty.window)
			window->extents_changed();
	}
	// FLTK may want the event too.
	return 0;
}

bool Screen::handle_ping()
{
	const XEvent& e = *fl_xevent;
	if (e.type != ClientMessage || e.xclient.message_type != ping_atom())
		return false;
	for (const auto& [id, window] : windows_) {
		if (window->xid() == e.xclient.window) {
			UserAction action;
			action.kind = UserAction::Kind::kPing;
			action.ping = e.xclient.data.l[0];
			sink_->deliver(id, std::move(action));
			break;
		}
	}
	return true;
}

} // namespace wellkit
