// The hook through which an on-screen backend takes over beep(). Internal
// to the stand-in.
#ifndef WELLKIT_BEEP_HANDLER_H
#define WELLKIT_BEEP_HANDLER_H

namespace wellkit {

using BeepHandler = void (*)();

// Installs the function beep() calls instead of the terminal bell; NULL
// removes it. Any thread may call this; beep() sees the latest handler.
void set_beep_handler(BeepHandler handler);

} // namespace wellkit

#endif
