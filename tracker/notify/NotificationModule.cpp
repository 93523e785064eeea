// The desktop-notification module, libwellkit-notify.so: sends one
// notification through the session bus's org.freedesktop.Notifications
// service with GIO's D-Bus client. The host loads it only when a run from
// a menu ends, so no other run loads GIO.
//
// Every wait is bounded: connecting to the bus and each call end after
// kTimeout, so a bus or a service that does not answer never holds the
// run up for long.
#include <gio/gio.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace {

constexpr int kTimeoutMs = 2000;

const char kService[] = "org.freedesktop.Notifications";
const char kObject[] = "/org/freedesktop/Notifications";

void set_reason(char* why, size_t size, const std::string& text)
{
	if (size > 0)
		std::snprintf(why, size, "%s", text.c_str());
}

std::string error_text(GError* error)
{
	if (error == nullptr)
		return "no answer";
	g_dbus_error_strip_remote_error(error);
	std::string text = error->message;
	g_error_free(error);
	return text;
}

// Cancels a GCancellable once the time is up, unless stopped first.
class Watchdog {
public:
	explicit Watchdog(GCancellable* cancellable)
	    : thread_([this, cancellable] {
		      std::unique_lock<std::mutex> guard(mutex_);
		      if (!stopped_.wait_for(guard, std::chrono::milliseconds(kTimeoutMs),
		                             [this] { return done_; }))
			      g_cancellable_cancel(cancellable);
	      })
	{
	}
	~Watchdog()
	{
		{
			std::lock_guard<std::mutex> guard(mutex_);
			done_ = true;
		}
		stopped_.notify_one();
		thread_.join();
	}

private:
	std::mutex mutex_;
	std::condition_variable stopped_;
	bool done_ = false;
	std::thread thread_;
};

// The session bus, or null with *why saying why there is none. Its
// address is DBUS_SESSION_BUS_ADDRESS, else the socket $XDG_RUNTIME_DIR/bus
// where one is; no bus is started for the run (as GIO's own look-up may,
// through dbus-launch).
GDBusConnection* session_bus(std::string* why)
{
	std::string address;
	const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
	const char* runtime = std::getenv("XDG_RUNTIME_DIR");
	struct stat st;
	if (given != nullptr && given[0] != '\0') {
		address = given;
	} else if (runtime != nullptr && runtime[0] == '/' &&
	           stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
		gchar* escaped = g_dbus_address_escape_value((std::string(runtime) + "/bus").c_str());
		address = std::string("unix:path=") + escaped;
		g_free(escaped);
	} else {
		*why = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
		return nullptr;
	}
	GError* error = nullptr;
	GCancellable* cancellable = g_cancellable_new();
	GDBusConnection* bus = nullptr;
	{
		Watchdog watchdog(cancellable);
		bus = g_dbus_connection_new_for_address_sync(
		    address.c_str(),
		    static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
		                                      G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
		    nullptr, cancellable, &error);
	}
	g_object_unref(cancellable);
	if (bus == nullptr)
		*why = "cannot reach the session bus at " + address + ": " + error_text(error);
	return bus;
}

// Whether the service shows markup in a notification's body.
bool takes_body_markup(GDBusConnection* bus)
{
	GVariant* reply = g_dbus_connection_call_sync(
	    bus, kService, kObject, kService, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
	    G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
	if (reply == nullptr)
		return false;
	bool markup = false;
	GVariantIter* iter = nullptr;
	const gchar* capability = nullptr;
	g_variant_get(reply, "(as)", &iter);
	while (g_variant_iter_loop(iter, "&s", &capability))
		markup = markup || std::strcmp(capability, "body-markup") == 0;
	g_variant_iter_free(iter);
	g_variant_unref(reply);
	return markup;
}

} // namespace

// Shows one notification. body_markup is body with '&', '<' and '>'
// escaped, sent to a service that reads markup. Returns 0 once the service
// has taken it; otherwise 1, with the reason in why (NUL-terminated, cut
// to why_size).
extern "C" __attribute__((visibility("default"))) int
wellkit_show_notification(const char* app_name, const char* icon, const char* summary,
                          const char* body, const char* body_markup, char* why, size_t why_size)
{
	std::string reason;
	GDBusConnection* bus = session_bus(&reason);
	if (bus == nullptr) {
		set_reason(why, why_size, reason);
		return 1;
	}
	const bool markup = takes_body_markup(bus);
	GVariantBuilder hints;
	g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
	g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
	GError* error = nullptr;
	GVariant* reply = g_dbus_connection_call_sync(
	    bus, kService, kObject, kService, "Notify",
	    g_variant_new("(susssasa{sv}i)", app_name, 0u, icon, summary, markup ? body_markup : body,
	                  nullptr, &hints, -1),
	    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, &error);
	int result = 0;
	if (reply == nullptr) {
		// No daemon on the bus, and none that the bus could start.
		gchar* remote = error != nullptr ? g_dbus_error_get_remote_error(error) : nullptr;
		const bool absent =
		    remote != nullptr &&
		    (std::strcmp(remote, "org.freedesktop.DBus.Error.ServiceUnknown") == 0 ||
		     std::strcmp(remote, "org.freedesktop.DBus.Error.NameHasNoOwner") == 0);
		g_free(remote);
		if (absent) {
			g_error_free(error);
			set_reason(why, why_size, "no notification service runs on the session bus");
		} else {
			set_reason(why, why_size,
			           "the notification service did not take it: " + error_text(error));
		}
		result = 1;
	} else {
		g_variant_unref(reply);
	}
	g_dbus_connection_flush_sync(bus, nullptr, nullptr);
	g_object_unref(bus);
	return result;
}
