// What a backend does when the user operates a window. Each operation runs
// on the window's thread with the window locked, like any message: from a
// task the backend posts there (BLooper::PostTask), or while handling a
// message.
#ifndef _USER_INPUT_H
#define _USER_INPUT_H

#include <Point.h>
#include <SupportDefs.h>

class BView;
class BWindow;

namespace wellkit {

// A click on `view`: a check box flips its value and then sends its
// message; a button sends its message; a disabled control ignores the
// click (B_OK). B_BAD_TYPE for a view that takes no clicks.
[[nodiscard]] status_t user_click(BView* view);
// Replaces the text of a text control; a disabled one takes no typing
// (B_OK, nothing changes). Nothing is sent. B_BAD_TYPE for other views.
[[nodiscard]] status_t user_type(BView* view, const char* text);
// Enter in a text control: it sends its message (not when disabled).
// B_BAD_TYPE for other views.
[[nodiscard]] status_t user_enter(BView* view);
// The close box: posts B_QUIT_REQUESTED to the window. B_NOT_ALLOWED for a
// window made with B_NOT_CLOSABLE.
[[nodiscard]] status_t user_close(BWindow* window);
// A drag of the window: its content's left-top corner goes to `where`.
// B_NOT_ALLOWED for a window made with B_NOT_MOVABLE.
[[nodiscard]] status_t user_move(BWindow* window, BPoint where);

// Whether the process's input script fell short of what it says: it could
// not be read whole, or one of its lines could not be played (each is
// reported on standard error with its line number). A host that runs an
// add-on exits with a status of its own for it once the add-on has
// returned. Any thread.
bool input_script_fell_short();
// Records that the input script fell short. Any thread.
void note_input_script_fell_short();

} // namespace wellkit

#endif
