// Shows or fills the system clipboard of the boot volume named by
// WELLKIT_BOOT, so that end-to-end tests can check the record an add-on
// leaves and start from records the Copy add-on would never write.
//
//   wellkit_clipboard_tool set [ITEM...]
//       empties the clipboard, adds the items in order and commits
//   wellkit_clipboard_tool show
//       prints every field of the data message, one line a field
//       ("FIELD 'TYPE' COUNT") followed by one line a string item
//       ("  [i] \"TEXT\"")
//   wellkit_clipboard_tool dump
//       prints the data message as the message class dumps it, what code
//       and items of every type included
//   wellkit_clipboard_tool hold
//       takes the lock, prints "holding" and keeps it until killed, so that
//       a test can stop a process that holds the clipboard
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
#include <unistd.h>

#include "ClipboardRecord.h"

namespace {

int fail(const char* what)
{
	std::fprintf(stderr, "wellkit_clipboard_tool: %s\n", what);
	return 1;
}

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

int set(BMessage* data, int count, char** items)
{
	if (be_clipboard->Clear() != B_OK)
		return fail("cannot clear the clipboard");
	for (int i = 0; i < count; i++) {
		if (add_item(data, items[i]) != B_OK) {
			std::fprintf(stderr, "wellkit_clipboard_tool: cannot add item %s\n", items[i]);
			return 1;
		}
	}
	return be_clipboard->Commit() == B_OK ? 0 : fail("cannot commit");
}

void show(const BMessage& message)
{
	char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		std::printf("%s '%c%c%c%c' %d\n", name, static_cast<char>(type >> 24),
		            static_cast<char>(type >> 16), static_cast<char>(type >> 8),
		            static_cast<char>(type), static_cast<int>(count));
		if (type != B_STRING_TYPE)
			continue;
		for (int32 j = 0; j < count; j++) {
			const char* text = nullptr;
			if (message.FindString(name, j, &text) == B_OK)
				std::printf("  [%d] \"%s\"\n", static_cast<int>(j), text);
		}
	}
}

int usage()
{
	std::fprintf(stderr, "usage: wellkit_clipboard_tool set [ITEM...] | show | dump | hold\n");
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
		return usage();
	const char* command = argv[1];
	const bool setting = std::strcmp(command, "set") == 0;
	const bool showing = std::strcmp(command, "show") == 0;
	const bool dumping = std::strcmp(command, "dump") == 0;
	const bool holding = std::strcmp(command, "hold") == 0;
	if (!setting && !((showing || dumping || holding) && argc == 2))
		return usage();
	BApplication app("application/x-vnd.Wellkit-ClipboardTool");
	if (!be_clipboard->Lock())
		return fail("cannot lock the clipboard");
	BMessage* data = be_clipboard->Data();
	int result = 0;
	if (holding) {
		std::printf("holding\n");
		std::fflush(stdout);
		while (true)
			pause();
	}
	if (data == nullptr)
		result = fail("no data message");
	else if (setting)
		result = set(data, argc - 2, argv + 2);
	else if (showing)
		show(*data);
	else
		data->PrintToStream();
	be_clipboard->Unlock();
	std::fflush(stdout);
	return result;
}
