// Message codes that the Application and Interface Kits send and handle
// themselves.
#ifndef _APP_DEFS_H
#define _APP_DEFS_H

#include <SupportDefs.h>

enum : uint32 {
	// Asks a looper to quit: BLooper handles it by calling QuitRequested()
	// and, when that agrees, Quit(). A window's close box sends it.
	B_QUIT_REQUESTED = '_QRQ',
	// A control's default message code when it was given no message.
	B_CONTROL_INVOKED = 'CIVK',
	B_KEY_DOWN = '_KYD',
	B_MOUSE_DOWN = '_MDN',
	B_WINDOW_MOVED = '_WMV',
	B_WINDOW_RESIZED = '_WRS',
};

#endif
