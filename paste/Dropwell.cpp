// Dropwell, the Paste add-on: Tracker calls process_refs with the selected
// entries, and every pair of the clipboard attribute record is written onto
// each of them as a string attribute, the last selected entry first. There
// is no window; everything shows as attributes and as trace lines on
// standard output. The clipboard is read afresh for every entry and never
// changed, so the same record can be pasted again and again.

#include <stdio.h>

#include <Clipboard.h>
#include <Entry.h>
#include <Message.h>
#include <Node.h>
#include <Roster.h>
#include <String.h>

#include "ClipboardRecord.h"
#include "DirectLaunch.h"
#include "ErrorCheck.h"

// The direct launch's globals, constructed in this order at image load.
// process_refs uses none of them.
app_info my_app_info;
BNode my_app_node;
status_t status = B_OK;

// Writes every pair of `pasted` onto `node`, in record order, consuming the
// pasted copy from the front. A write that does not store the whole value
// with its terminating NUL is reported, and the next pair is still written.
static void write_pairs(BNode& node, BMessage& pasted)
{
	BString name;
	BString value;
	// The value is looked up only when a name was found.
	while (pasted.FindString(kClipboardNameField, &name) == B_OK &&
	       pasted.FindString(kClipboardValueField, &value) == B_OK) {
		const int32 length = value.Length() + 1;
		const ssize_t written =
		    node.WriteAttr(name.String(), B_STRING_TYPE, 0, value.String(), length);
		if (written != length) {
			printf("Attribute value not saved properly. %d written bytes. Length of value %d",
			       static_cast<int>(written), static_cast<int>(length));
			error_check("error-code: ", static_cast<status_t>(written));
		}
		printf("Written: '%s'\t'%s'\t%d written bytes.\n", name.String(), value.String(),
		       static_cast<int>(written));
		pasted.RemoveData(kClipboardNameField, 0);
		pasted.RemoveData(kClipboardValueField, 0);
	}
}

// The shown folder and the reserved pointer are not used.
extern "C" void process_refs(entry_ref, BMessage* msg, void*)
{
	printf("\nDropwell -- process_refs()\n");

	type_code type = 0;
	int32 count = 0;
	if (msg == NULL || msg->GetInfo("refs", &type, &count) != B_OK || type != B_REF_TYPE) {
		printf("BMessage did not contain refs.\n");
		return;
	}
	printf("BMessage contains %d refs.\n", static_cast<int>(count));

	entry_ref ref;
	BNode node;
	for (int32 index = count - 1; index >= 0; index--) {
		if (msg->FindRef("refs", index, &ref) != B_OK || node.SetTo(&ref) != B_OK) {
			printf("FindRef(\"refs\") and node.SetTo failed. index: %d\n",
			       static_cast<int>(index + 1));
			continue;
		}

		if (be_clipboard == NULL || !be_clipboard->Lock()) {
			printf("Could not lock clipboard.\n");
			continue;
		}
		printf("LOCK()\n");
		BMessage* clipper = be_clipboard->Data();
		if (clipper == NULL) {
			printf("BMessage clipper is NULL. :(");
			be_clipboard->Unlock();
			return;
		}
		printf("clipper is not NULL. Good.\n");
		// A private copy, so that the record is consumed without touching the
		// clipboard and the lock is held only while copying.
		BMessage pasted(*clipper);
		be_clipboard->Unlock();
		printf("Unlock()\n");
		pasted.PrintToStream();

		write_pairs(node, pasted);
	}
	printf("\n");
}
