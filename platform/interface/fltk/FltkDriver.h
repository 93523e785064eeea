// The FLTK backend: every BWindow a real top-level X window, drawn and
// operated on one UI thread (UiThread), while each window's own thread
// keeps handling its messages exactly as with the headless backend.
//
// The kit side of this class runs on the kit's threads under the window
// locks: it copies each window's state into a snapshot at the end of every
// message (flush) and hands it to the UI thread. The UI thread hands what
// the user does back to the window's thread as a task (BLooper::PostTask)
// that calls the functions of UserInput.h.
//
// Test seam: a client that sends a window the ClientMessage _WELLKIT_PING
// (format 32, the first long a number N) gets the window's _WELLKIT_PONG
// property set to N once the window's thread has handled the input that
// came before the ping, with the messages that input sent, and what it
// changed is on the screen.
//
// Threads: the UiDriver operations as that interface says; make_fltk_driver
// on any thread.
#ifndef WELLKIT_FLTK_DRIVER_H
#define WELLKIT_FLTK_DRIVER_H

#include <UiDriver.h>

#include <memory>

namespace wellkit {

// Starts the UI thread on the display DISPLAY names. Returns nullptr, after
// a line on standard error that says why, when the display cannot be
// opened. Installs the display's bell as the system beep.
std::unique_ptr<UiDriver> make_fltk_driver();

} // namespace wellkit

// The same, as the module's entry: the driver is the caller's to delete.
extern "C" wellkit::UiDriver* wellkit_make_fltk_driver();

#endif
