// The selection window: construction, commands, closing and the transfer
// of the ticked pairs to the clipboard.
#include "PK_window.h"

#include <Button.h>
#include <CheckBox.h>
#include <Clipboard.h>
#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <OS.h>
#include <Path.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AboutWindow.h"
#include "ClipboardRecord.h"
#include "ErrorCheck.h"
#include "SelectionVariant.h"

namespace {

constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr float kRowHeight = 30;

void print_pair(const BString& name, const BString& value)
{
	printf("attribute: %s\n", name.String());
	printf("value: %s\n\n", value.String());
}

#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
// Whether the attribute still holds the bytes the window was built on: the
// value read, with or without its terminating NUL (the two forms in which
// a string attribute holds it). A value that was cut short at a NUL when it
// was read, one that cannot be read now, and one that is gone are not.
bool still_as_read(const BNode& node, const BString& name, const BString& value)
{
	const size_t length = static_cast<size_t>(value.Length());
	// One byte more than either form, so that a longer value shows.
	std::vector<char> bytes(length + 2);
	const ssize_t count =
	    node.ReadAttr(name.String(), B_STRING_TYPE, 0, bytes.data(), bytes.size());
	if (count < 0)
		return false;
	const bool terminated = static_cast<size_t>(count) == length + 1 && bytes[length] == '\0';
	if (static_cast<size_t>(count) != length && !terminated)
		return false;
	return std::memcmp(bytes.data(), value.String(), length) == 0;
}
#endif

} // namespace

#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
PK_window::PK_window(BList* nameList, BList* valueList, BString* fileName, BNode* subjectNode)
#else
PK_window::PK_window(BList* nameList, BList* valueList, BString* fileName)
#endif
    : BWindow(BRect(0, 0, 400, 400), kWindowTitle, B_TITLED_WINDOW,
              B_NOT_ZOOMABLE | B_NOT_RESIZABLE, B_CURRENT_WORKSPACE)
{
	fputs("Window constructor()\n", stdout);

	text_controls = new BList(10);
	check_boxes = new BList(10);
	names = nameList;
	values = valueList;
#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
	node = subjectNode;
#endif

	BView* mainView = new BView(BRect(0, 0, 400, 400), "main", B_FOLLOW_ALL_SIDES, B_NAVIGABLE);
	mainView->SetViewColor(rgb_color{200, 200, 200, 0});

	fileName->Prepend("File:        ");
	mainView->AddChild(new BStringView(BRect(10, 10, 380, 30), "about", fileName->String(),
	                                   kFollowLeftTop, B_WILL_DRAW));

	int32 row = 0;
	float top = 40;
	float bottom = 60;
	for (BString* name; (name = static_cast<BString*>(names->ItemAt(row))) != NULL; row++) {
		BString* value = static_cast<BString*>(values->ItemAt(row));
		if (value != NULL) {
			print_pair(*name, *value);
			BTextControl* textControl = new BTextControl(
			    BRect(10, top, 330, bottom), "attr", name->String(), value->String(),
			    new BMessage(kTextEditedCommand), kFollowLeftTop, kControlFlags);
			BCheckBox* checkBox = new BCheckBox(BRect(340, top, 360, bottom), "aaa", "bbb",
			                                    new BMessage(static_cast<uint32>(row)),
			                                    kFollowLeftTop, kControlFlags);
			checkBox->SetValue(B_CONTROL_OFF);
			textControl->SetEnabled(false);
			textControl->SetDivider(90);
			text_controls->AddItem(textControl);
			check_boxes->AddItem(checkBox);
			mainView->AddChild(textControl);
			mainView->AddChild(checkBox);
		} else {
			fputs("Attribute names and values do -not- add up !!\n", stdout);
			print_pair(*name, BString());
		}
		top += kRowHeight;
		bottom += kRowHeight;
	}

	// The buttons sit below the last name, whether or not it made a row.
	mainView->AddChild(new BButton(BRect(10, top, 60, bottom), "about", "About",
	                               new BMessage(kAboutCommand), kFollowLeftTop, kControlFlags));
	mainView->AddChild(new BButton(BRect(140, top, 240, bottom), "tick", "Invert Selection",
	                               new BMessage(kInvertCommand), kFollowLeftTop, kControlFlags));
	mainView->AddChild(new BButton(BRect(250, top, 300, bottom), kCancelButtonName, "Cancel",
	                               new BMessage(kCancelCommand), kFollowLeftTop, kControlFlags));
	mainView->AddChild(new BButton(BRect(310, top, 360, bottom), kTransferButtonName,
	                               kTransferButtonLabel, new BMessage(kTransferCommand),
	                               kFollowLeftTop, kControlFlags));

	AddChild(mainView);
	ResizeTo(380, 80 + kRowHeight * row);
	restore_position();
}

bool window_location_from(BDataIO* settings, BPoint* location)
{
	BMessage message;
	if (message.Unflatten(settings) != B_OK)
		return false;
	// A damaged file can hold anything; a point that is not a number is no
	// position and leaves the window where it is.
	BPoint found;
	if (message.FindPoint(kWindowLocationField, &found) != B_OK || !std::isfinite(found.x) ||
	    !std::isfinite(found.y))
		return false;
	*location = found;
	return true;
}

PK_window::~PK_window()
{
	fputs("window destructor\n", stdout);
	// The controls belong to the view tree; only the lists are the window's.
	delete text_controls;
	delete check_boxes;
}

void PK_window::restore_position()
{
	BPath path;
	if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false, NULL) != B_OK)
		return;
	path.SetTo(path.Path(), kWindowSettingsName, false);
	BFile file(path.Path(), B_READ_ONLY | B_OPEN_NO_TRAVERSE);
	BPoint location;
	if (file.InitCheck() == B_OK && window_location_from(&file, &location))
		MoveTo(location);
}

void PK_window::save_position()
{
	BMessage settings(0);
	settings.AddPoint(kWindowLocationField, Frame().LeftTop());
	BPath path;
	if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false, NULL) != B_OK)
		return;
	path.SetTo(path.Path(), kWindowSettingsName, false);
	// Only the settings file itself is rewritten: a link or a device put in
	// its place is left alone.
	BFile file(path.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE | B_OPEN_NO_TRAVERSE);
	if (file.InitCheck() == B_OK)
		settings.Flatten(&file);
}

void PK_window::MessageReceived(BMessage* message)
{
	fputs("window::MessageReceived()\n", stdout);
	message->PrintToStream();

	switch (message->what) {
		case kAboutCommand: about(); break;
		case kTransferCommand:
#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
			cut();
#else
			copy();
#endif
			Quit();
			break;
		case kCancelCommand: Quit(); break;
		case kInvertCommand: invert_rows(); break;
		default: follow_check_box(static_cast<int32>(message->what)); break;
	}
}

void PK_window::invert_rows()
{
	BCheckBox* checkBox;
	for (int32 i = 0; (checkBox = static_cast<BCheckBox*>(check_boxes->ItemAt(i))) != NULL; i++) {
		BTextControl* textControl = static_cast<BTextControl*>(text_controls->ItemAt(i));
		bool wasOn = checkBox->Value() == B_CONTROL_ON;
		checkBox->SetValue(wasOn ? B_CONTROL_OFF : B_CONTROL_ON);
		textControl->SetEnabled(!wasOn);
	}
}

void PK_window::follow_check_box(int32 row)
{
	// Any code that is no row's number (a text control's edit message, a
	// message of some other sender) is dropped after the trace.
	BCheckBox* checkBox = static_cast<BCheckBox*>(check_boxes->ItemAt(row));
	if (checkBox == NULL)
		return;
	BTextControl* textControl = static_cast<BTextControl*>(text_controls->ItemAt(row));
	textControl->SetEnabled(checkBox->Value() == B_CONTROL_ON);
}

void PK_window::Quit()
{
	save_position();
	BWindow::Quit();
}

void PK_window::about()
{
	myAboutWindow();
}

void PK_window::error_check(const char* label, status_t code)
{
	error_check_known(label, code, kWindowKnownStatusCount);
}

#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
void PK_window::cut()
#else
void PK_window::copy()
#endif
{
	fputs(kTransferTrace, stdout);

	// Emptying step: one lock, one commit. A refused lock leaves the earlier
	// content, and the pairs below are appended behind it.
	if (!be_clipboard->Lock()) {
		fputs("Could not remove previous attributes from clipboard.\n", stdout);
	} else {
		status_t result = be_clipboard->Clear();
		if (result != B_OK)
			error_check("be_clipboard->Clear(): ", result);
		BMessage* clipper = be_clipboard->Data();
		if (clipper == NULL) {
			fputs("be_clipboard->Data(): NULL", stdout);
		} else {
			clipper->RemoveName(kClipboardNameField);
			clipper->RemoveName(kClipboardValueField);
			if (be_clipboard->Commit() != B_OK) {
				fputs("Could not commit remove action.\n", stdout);
				beep();
				be_clipboard->Unlock();
				return;
			}
		}
		be_clipboard->Unlock();
	}

	// Row walk: each ticked pair is added and committed under a lock of its
	// own, so a failure costs only its own row.
	BString heldName;
	BString heldValue;
	for (int32 i = 0; names->ItemAt(i) != NULL; i++) {
		if (values->ItemAt(i) == NULL) {
			fputs("Attribute names and values do -not- add up !!\n", stdout);
			print_pair(heldName, heldValue);
			continue;
		}
		BCheckBox* checkBox = static_cast<BCheckBox*>(check_boxes->ItemAt(i));
		BTextControl* textControl = static_cast<BTextControl*>(text_controls->ItemAt(i));
		if (checkBox == NULL || textControl == NULL) {
			fputs("NULL pointer in check_list.\n", stdout);
			continue;
		}
		if (checkBox->Value() != B_CONTROL_ON) {
			fputs(kNotTickedTrace, stdout);
			continue;
		}
		heldName = *static_cast<BString*>(names->ItemAt(i));
		heldValue = textControl->Text();
		print_pair(heldName, heldValue);

		if (!be_clipboard->Lock()) {
			fputs("Could not lock clipboard.\n", stdout);
			continue;
		}
		BMessage* clipper = be_clipboard->Data();
		if (clipper == NULL) {
			fputs("be_clipboard->Data(): ", stdout);
			be_clipboard->Unlock();
			continue;
		}
		// A name added without its value is never committed: the next lock
		// presents the last committed contents, so the fields stay in step.
		status_t result = clipper->AddString(kClipboardNameField, heldName.String());
		if (result == B_OK)
			result = clipper->AddString(kClipboardValueField, heldValue.String());
		if (result != B_OK) {
			error_check("clipper->AddString(): ", result);
			be_clipboard->Unlock();
			continue;
		}
		result = be_clipboard->Commit();
#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
		if (result != B_OK) {
			error_check("be_clipboard->Commit(): ", result);
			be_clipboard->Unlock();
			printf("Could not commit strings '%s' and '%s' to clipboard.\n", heldName.String(),
			       heldValue.String());
			continue;
		}
		// Only a committed pair is taken off the file, so a failed commit
		// loses nothing; and only while the attribute holds what was read,
		// so a value another program wrote since is not lost. The check
		// reads it again just before the removal (see BNode::RemoveAttr).
		if (!still_as_read(*node, heldName, *static_cast<BString*>(values->ItemAt(i)))) {
			printf("Attribute '%s' is not as it was read; left as it is.\n", heldName.String());
		} else {
			result = node->RemoveAttr(heldName.String());
			if (result != B_OK)
				error_check("node->RemoveAttr(): ", result);
		}
		be_clipboard->Unlock();
#else
		if (result != B_OK) {
			error_check("be_clipboard->Commit(): ", result);
			be_clipboard->Unlock();
			continue;
		}
		be_clipboard->Unlock();
		printf("added strings '%s' and '%s' to clipboard.\n", heldName.String(),
		       heldValue.String());
#endif
	}
}
