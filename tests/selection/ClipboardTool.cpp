// Test helper: shows or seeds the system clipboard of the boot volume named
// by WELLKIT_BOOT, so that end-to-end tests can check the record the
// selection add-ons leave and start from a record of their own.
//
//   selection_clipboard_tool show
//       prints every field of the clipboard's data message, one line a
//       field ("FIELD 'TYPE' COUNT") followed by one line a string item
//       ("  [i] \"TEXT\"")
//   selection_clipboard_tool seed FIELD TEXT [FIELD TEXT...]
//       replaces the clipboard's contents with these string items, in
//       order, and commits
//
// Exit status 0, or 1 with a line on standard error when the clipboard
// cannot be locked or committed.
#include <Application.h>
#include <Clipboard.h>
#include <Message.h>

#include <cstdio>
#include <cstring>

namespace {

void show(const BMessage& message)
{
	char* name = NULL;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		printf("%s '%c%c%c%c' %d\n", name, static_cast<char>(type >> 24),
		       static_cast<char>(type >> 16), static_cast<char>(type >> 8), static_cast<char>(type),
		       static_cast<int>(count));
		if (type != B_STRING_TYPE)
			continue;
		for (int32 j = 0; j < count; j++) {
			const char* text = NULL;
			if (message.FindString(name, j, &text) == B_OK)
				printf("  [%d] \"%s\"\n", static_cast<int>(j), text);
		}
	}
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2 || (strcmp(argv[1], "show") != 0 && strcmp(argv[1], "seed") != 0) ||
	    (strcmp(argv[1], "seed") == 0 && argc % 2 != 0)) {
		fprintf(stderr, "usage: %s show | seed FIELD TEXT [FIELD TEXT...]\n", argv[0]);
		return 2;
	}
	BApplication app("application/x-vnd.Wellkit-ClipboardTool");
	if (!be_clipboard->Lock()) {
		fprintf(stderr, "clipboard tool: cannot lock the clipboard\n");
		return 1;
	}
	int result = 0;
	if (strcmp(argv[1], "show") == 0) {
		show(*be_clipboard->Data());
	} else {
		be_clipboard->Clear();
		for (int i = 2; i + 1 < argc; i += 2)
			be_clipboard->Data()->AddString(argv[i], argv[i + 1]);
		if (be_clipboard->Commit() != B_OK) {
			fprintf(stderr, "clipboard tool: cannot commit\n");
			result = 1;
		}
	}
	be_clipboard->Unlock();
	fflush(stdout);
	return result;
}
