// A test helper that sets or shows the system clipboard, for scenarios that
// need a record the Copy add-on would never write.
//
//   clipboard_tool set [ITEM...]   empties the clipboard, adds the items in
//                                  order and commits
//   clipboard_tool dump            prints the clipboard's data message
//
// Items: name=TEXT and value=TEXT append to the record's name and value
// fields; str:FIELD=TEXT appends a string and int:FIELD=N an int32 to any
// field. Exit status 0 on success, 1 on a failure (said on standard error),
// 2 on a usage error.

#include <Application.h>
#include <Clipboard.h>
#include <Message.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ClipboardRecord.h"

namespace {

// Adds one item as given on the command line; B_BAD_VALUE for an item of
// no known form.
status_t add_item(BMessage* data, const std::string& item)
{
	const size_t equals = item.find('=');
	if (equals == std::string::npos)
		return B_BAD_VALUE;
	const std::string key = item.substr(0, equals);
	const std::string text = item.substr(equals + 1);
	if (key == "name")
		return data->AddString(kClipboardNameField, text.c_str());
	if (key == "value")
		return data->AddString(kClipboardValueField, text.c_str());
	if (key.compare(0, 4, "str:") == 0)
		return data->AddString(key.substr(4).c_str(), text.c_str());
	if (key.compare(0, 4, "int:") == 0)
		return data->AddInt32(key.substr(4).c_str(),
		                      static_cast<int32>(std::strtol(text.c_str(), nullptr, 10)));
	return B_BAD_VALUE;
}

int set_clipboard(int count, char** items)
{
	if (!be_clipboard->Lock()) {
		std::fprintf(stderr, "clipboard_tool: cannot lock the clipboard\n");
		return 1;
	}
	int result = 0;
	BMessage* data = be_clipboard->Data();
	if (data == nullptr || be_clipboard->Clear() != B_OK) {
		std::fprintf(stderr, "clipboard_tool: cannot clear the clipboard\n");
		result = 1;
	}
	for (int i = 0; result == 0 && i < count; i++) {
		if (add_item(data, items[i]) != B_OK) {
			std::fprintf(stderr, "clipboard_tool: cannot add item %s\n", items[i]);
			result = 1;
		}
	}
	if (result == 0 && be_clipboard->Commit() != B_OK) {
		std::fprintf(stderr, "clipboard_tool: cannot commit\n");
		result = 1;
	}
	be_clipboard->Unlock();
	return result;
}

int dump_clipboard()
{
	if (!be_clipboard->Lock()) {
		std::fprintf(stderr, "clipboard_tool: cannot lock the clipboard\n");
		return 1;
	}
	BMessage* data = be_clipboard->Data();
	if (data != nullptr)
		data->PrintToStream();
	else
		std::printf("no data message\n");
	be_clipboard->Unlock();
	std::fflush(stdout);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2 || (std::strcmp(argv[1], "set") != 0 && std::strcmp(argv[1], "dump") != 0)) {
		std::fprintf(stderr, "usage: clipboard_tool set [ITEM...] | dump\n");
		return 2;
	}
	BApplication app("application/x-vnd.Wellkit-ClipboardTool");
	if (std::strcmp(argv[1], "set") == 0)
		return set_clipboard(argc - 2, argv + 2);
	return dump_clipboard();
}
