// The Tracker entry of the Cut and Copy add-ons and its attribute reader:
// process_refs opens the first selected entry (the shown folder when nothing
// is selected), reads its string attributes into two parallel lists, shows
// the selection window over them and returns once the window has closed.
#include <Entry.h>
#include <List.h>
#include <Message.h>
#include <Node.h>
#include <OS.h>
#include <Roster.h>
#include <String.h>
#include <fs_attr.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "DirectLaunch.h"
#include "ErrorCheck.h"
#include "PK_window.h"
#include "SelectionVariant.h"

// File-scope state of the deliverable, shared with the direct launch. The
// objects are constructed in this order when the image loads and destroyed
// in the reverse order when it unloads.
status_t status;
app_info my_app_info;
BNode my_app_node;
BEntry file_entry;
BNode file_node;
BList* name_list;
BList* value_list;
attr_info file_attr_info;

namespace {

// Appends the subject's string attributes to name_list and value_list, in
// the order the node lists them. Every other attribute, and one whose info
// or value cannot be read, is traced and left out.
void read_attr()
{
	char name[B_ATTR_NAME_LENGTH];
	while ((status = file_node.GetNextAttrName(name)) == B_OK) {
		printf("Attr name:  %s\n", name);

		status = file_node.GetAttrInfo(name, &file_attr_info);
		if (status != B_OK) {
			// Without its own info the attribute's type and size are
			// unknown; it is reported and skipped.
			error_check("GetAttrInfo() ", status);
			continue;
		}
		if (file_attr_info.type != B_STRING_TYPE) {
			printf("Non-string attribute: %s\n", name);
			continue;
		}

		// The buffer holds exactly the attribute's bytes, so a value without
		// a terminating NUL is never read beyond its end.
		const size_t size = static_cast<size_t>(file_attr_info.size);
		char* buffer = new (std::nothrow) char[size > 0 ? size : 1];
		if (buffer == NULL) {
			error_check("ReadAttr() ", B_NO_MEMORY);
			continue;
		}
		ssize_t count = file_node.ReadAttr(name, file_attr_info.type, 0, buffer, size);
		if (count < 1) {
			error_check("ReadAttr() ", static_cast<status_t>(count));
			delete[] buffer;
			continue;
		}

		BString* value = new BString;
		value->SetTo(buffer, static_cast<int32>(strnlen(buffer, static_cast<size_t>(count))));
		delete[] buffer;
		printf("Attr value: %s\n", value->String());
		printf("Attr size:  %lld\n", static_cast<long long>(file_attr_info.size));
		printf("Read bytes: %zd\n\n", count);

		name_list->AddItem(new BString(name));
		value_list->AddItem(value);
	}
	printf("Name list items: %d\n", static_cast<int>(name_list->CountItems()));
	printf("Value list items: %d\n", static_cast<int>(value_list->CountItems()));
}

// Frees a list of BString* and the list.
void release_strings(BList* list)
{
	for (int32 i = 0; i < list->CountItems(); i++)
		delete static_cast<BString*>(list->ItemAt(i));
	delete list;
}

} // namespace

extern "C" void process_refs(entry_ref dir_ref, BMessage* msg, void*)
{
	fputs(kEntryBanner, stdout);

	// With no "refs" item, FindRef leaves dir_ref alone and the shown folder
	// is the subject.
	status = msg != NULL ? msg->FindRef("refs", 0, &dir_ref) : B_BAD_VALUE;
	error_check("msg->FindRef()", status);
	status = file_entry.SetTo(&dir_ref, false);
	error_check("file_entry.SetTo()", status);
	status = file_node.SetTo(&dir_ref);
	error_check("file_node.SetTo()", status);

	name_list = new BList(5);
	value_list = new BList(5);
	read_attr();

	BString* file_name = new BString;
	*file_name = dir_ref.name;

#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
	PK_window* window = new PK_window(name_list, value_list, file_name, &file_node);
#else
	PK_window* window = new PK_window(name_list, value_list, file_name);
#endif
	// While this thread holds the lock the window cannot handle a message,
	// so it cannot quit and delete itself before its thread is known.
	window->Lock();
	window->Show();
	thread_id window_thread = window->Thread();
	window->Unlock();
	status_t exit_value;
	const bool ended = wait_for_thread(window_thread, &exit_value) == B_OK;

	printf("\n");

	// Only once the window's thread has ended is nothing left that reads
	// the lists; if that cannot be known they are left alone.
	if (ended) {
		release_strings(name_list);
		release_strings(value_list);
		delete file_name;
		name_list = NULL;
		value_list = NULL;
	}
	fflush(stdout);
}
