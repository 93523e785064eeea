// Desktop notifications for runs from a menu, where nobody sees standard
// error: shown through the desktop's notification service
// (org.freedesktop.Notifications on the session bus) by the module
// libwellkit-notify.so beside the platform library, loaded only here.
//
// Threads: one call at a time.
#ifndef WELLKIT_DESKTOP_NOTIFICATION_H
#define WELLKIT_DESKTOP_NOTIFICATION_H

#include <SupportDefs.h>

#include <string>

namespace wellkit {

// Shows a notification from app_name (with the icon named icon, from the
// icon theme) with summary and body, plain text. Returns B_OK once the
// service has taken it. Otherwise (no module, no session bus, no service,
// no answer within two seconds for each step) returns an error with *why
// saying what was missing; nothing is shown and the caller goes on.
[[nodiscard]] status_t show_desktop_notification(const std::string& app_name,
                                                 const std::string& icon,
                                                 const std::string& summary,
                                                 const std::string& body, std::string* why);

} // namespace wellkit

#endif
