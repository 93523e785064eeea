// PK_window: the selection window of the Cut and Copy add-ons. One row per
// string attribute of the subject file (the name as the label of a text
// control holding the value, and a tick box), then the About, Invert
// Selection, Cancel and Cut (Copy) buttons. Cut (Copy) moves the ticked
// pairs onto the clipboard record; the Cut build also removes them from the
// file. Every close saves the window's position to the settings file that
// the next window of either add-on opens at.
//
// Threads: the constructor runs on the caller's thread before Show. From
// Show on, everything runs on the window's own thread with the window
// locked; the caller only waits for that thread to end. The window deletes
// itself when it quits; the lists, their strings and the node passed to the
// constructor stay the caller's and outlive it.
#ifndef PK_WINDOW_H
#define PK_WINDOW_H

#include <DataIO.h>
#include <List.h>
#include <Node.h>
#include <Point.h>
#include <String.h>
#include <Window.h>

// Command codes of the window's controls.
enum {
	kAboutCommand = 'abou',
	kInvertCommand = 'sall',
	kCancelCommand = 'canc',
	kTextEditedCommand = 'blah',
};

// Leaf name of the window-location settings file in the common settings
// folder, shared by the Cut and the Copy add-on.
inline constexpr char kWindowSettingsName[] = "Korvendal-Dupwell";

// Field of the settings message holding the content area's top-left
// corner in screen coordinates.
inline constexpr char kWindowLocationField[] = "winloc";

// Reads a settings file's contents from `settings`: true with *location
// set when they are a flattened message whose kWindowLocationField is a
// point of finite coordinates; false, *location untouched, for anything
// else (no file, a damaged one, no such point).
bool window_location_from(BDataIO* settings, BPoint* location);

class PK_window : public BWindow {
public:
	// Builds the window hidden, over `nameList` and `valueList` (parallel
	// lists of BString*), and prepends the file label's prefix to `fileName`
	// in place. The window is placed where the settings file says, or at the
	// origin. The Cut build removes transferred attributes through
	// `subjectNode`.
#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
	PK_window(BList* nameList, BList* valueList, BString* fileName, BNode* subjectNode);
#else
	PK_window(BList* nameList, BList* valueList, BString* fileName);
#endif
	~PK_window() override;

	// Traces every message with its dump and dispatches it on its code:
	// the commands, or a row's tick box (the code is the row number).
	void MessageReceived(BMessage* message) override;

	// Saves the window's position to the settings file, if the settings
	// folder exists and the file can be written, then ends the window.
	void Quit() override;

	// Shows the about alert; returns once it has been dismissed.
	void about();

	// Reports a status like the free error_check, knowing only the first
	// twelve codes of its table.
	void error_check(const char* label, status_t code);

	// The transfer: empties the clipboard, then adds each ticked row's
	// name and current text as one pair with a commit of its own. The Cut
	// build removes each committed pair's attribute from the file.
#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
	void cut();
#else
	void copy();
#endif

private:
	void invert_rows();
	void follow_check_box(int32 row);
	void restore_position();
	void save_position();

	BList* names;
	BList* values;
	BList* text_controls;
	BList* check_boxes;
#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
	BNode* node;
#endif
};

#endif
