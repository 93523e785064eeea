// A notification service for the tests: owns org.freedesktop.Notifications
// on the session bus that DBUS_SESSION_BUS_ADDRESS names and appends every
// Notify call to the file given as its argument, one line a call:
//   APP_NAME|ICON|SUMMARY|BODY
// with each line end of the body as "\n". It prints "ready" once it owns
// the name, and runs until the bus goes or it is killed. Its capabilities
// are "body" alone, so the body comes as plain text.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

const char kIntrospection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/>"
    "<arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "</interface></node>";

const char* record_path = nullptr;
guint32 last_id = 0;

std::string one_line(const char* text)
{
	std::string line;
	for (const char* c = text; *c != '\0'; ++c) {
		if (*c == '\n')
			line += "\\n";
		else
			line += *c;
	}
	return line;
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer)
{
	if (g_strcmp0(method, "Notify") == 0) {
		const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
		guint32 replaces = 0;
		g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
		              nullptr, nullptr, nullptr);
		if (FILE* file = std::fopen(record_path, "a")) {
			std::fprintf(file, "%s|%s|%s|%s\n", app, icon, summary, one_line(body).c_str());
			std::fclose(file);
		}
		g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++last_id));
	} else if (g_strcmp0(method, "GetCapabilities") == 0) {
		const gchar* capabilities[] = {"body", nullptr};
		g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
	} else if (g_strcmp0(method, "GetServerInformation") == 0) {
		g_dbus_method_invocation_return_value(
		    invocation, g_variant_new("(ssss)", "recorder", "wellkit tests", "1", "1.2"));
	} else {
		g_dbus_method_invocation_return_value(invocation, nullptr);
	}
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		std::fprintf(stderr, "usage: NotificationRecorder FILE\n");
		return 2;
	}
	record_path = argv[1];
	GError* error = nullptr;
	GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
	if (bus == nullptr) {
		std::fprintf(stderr, "no session bus: %s\n", error->message);
		return 1;
	}
	g_dbus_connection_set_exit_on_close(bus, TRUE);
	GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
	static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
	if (g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
	                                      info->interfaces[0], &vtable, nullptr, nullptr,
	                                      &error) == 0) {
		std::fprintf(stderr, "cannot register: %s\n", error->message);
		return 1;
	}
	GVariant* reply = g_dbus_connection_call_sync(
	    bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
	    g_variant_new("(su)", "org.freedesktop.Notifications", 4u), G_VARIANT_TYPE("(u)"),
	    G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
	guint32 result = 0;
	if (reply != nullptr)
		g_variant_get(reply, "(u)", &result);
	if (result != 1) {
		std::fprintf(stderr, "cannot own the name\n");
		return 1;
	}
	g_variant_unref(reply);
	std::printf("ready\n");
	std::fflush(stdout);
	GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
	g_main_loop_run(loop);
	return 0;
}
