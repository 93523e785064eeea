// A child process for the clipboard and application tests:
// clipboard_helper CLIPBOARD COMMAND..., or clipboard_helper appinfo.
//   increment N     N times: lock, add one to the int32 "counter", commit
//   commit-loop     forever: lock, commit a record whose fields all carry the
//                   same generation, unlock, write one byte to stdout
//   set NAME VALUE  lock, add the string, commit
//   probe           lock, clear, data, commit, unlock, printing each result
//   appinfo         make a BApplication and print the ref of GetAppInfo
// Exits 0 on success, 1 on the first failure (said on standard error).
#include <Application.h>
#include <Clipboard.h>
#include <Path.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

int fail(const char* what, status_t status)
{
	fprintf(stderr, "clipboard_helper: %s failed (0x%x)\n", what, unsigned(status));
	return 1;
}

int increment(BClipboard& clipboard, int times)
{
	for (int i = 0; i < times; i++) {
		if (!clipboard.Lock())
			return fail("Lock", B_ERROR);
		BMessage* data = clipboard.Data();
		int32 counter = 0;
		data->FindInt32("counter", &counter);
		data->RemoveName("counter");
		data->AddInt32("counter", counter + 1);
		status_t status = clipboard.Commit();
		clipboard.Unlock();
		if (status != B_OK)
			return fail("Commit", status);
	}
	return 0;
}

int commit_loop(BClipboard& clipboard)
{
	for (int32 generation = 1;; generation++) {
		if (!clipboard.Lock())
			return fail("Lock", B_ERROR);
		BMessage* data = clipboard.Data();
		data->MakeEmpty();
		// Sizes vary with the generation so that a torn write would show.
		std::string value(size_t(100 + (generation * 997) % 20000), char('a' + generation % 26));
		data->AddInt32("generation", generation);
		data->AddString("value", value.c_str());
		data->AddInt32("length", int32(value.size()));
		data->AddInt32("generation-again", generation);
		status_t status = clipboard.Commit();
		clipboard.Unlock();
		if (status != B_OK)
			return fail("Commit", status);
		if (write(STDOUT_FILENO, "c", 1) != 1)
			return 0;
	}
}

int set(BClipboard& clipboard, const char* name, const char* value)
{
	if (!clipboard.Lock())
		return fail("Lock", B_ERROR);
	clipboard.Data()->AddString(name, value);
	status_t status = clipboard.Commit();
	clipboard.Unlock();
	return status == B_OK ? 0 : fail("Commit", status);
}

int probe(BClipboard& clipboard)
{
	bool locked = clipboard.Lock();
	printf("lock=%d\n", locked ? 1 : 0);
	if (!locked)
		return 0;
	printf("clear=0x%x\n", unsigned(clipboard.Clear()));
	BMessage* data = clipboard.Data();
	printf("data=%s\n", data != NULL ? "message" : "NULL");
	if (data != NULL)
		data->AddString("probe", "committed");
	printf("commit=0x%x\n", unsigned(clipboard.Commit()));
	clipboard.Unlock();
	return 0;
}

int appinfo()
{
	BApplication app("application/x-vnd.Wellkit-test");
	app_info info;
	status_t status = app.GetAppInfo(&info);
	if (status != B_OK)
		return fail("GetAppInfo", status);
	BPath path(&info.ref);
	printf("name=%s\npath=%s\nsignature=%s\nteam=%d\n", info.ref.name,
	       path.Path() != NULL ? path.Path() : "(none)", info.signature, int(info.team));
	return 0;
}

int usage()
{
	fprintf(stderr, "usage: clipboard_helper CLIPBOARD increment N | commit-loop | probe | "
	                "set NAME VALUE; clipboard_helper appinfo\n");
	return 2;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc >= 2 && std::strcmp(argv[1], "appinfo") == 0)
		return appinfo();
	if (argc < 3)
		return usage();
	BClipboard clipboard(argv[1]);
	const char* command = argv[2];
	if (argc == 4 && std::strcmp(command, "increment") == 0)
		return increment(clipboard, std::atoi(argv[3]));
	if (argc == 3 && std::strcmp(command, "commit-loop") == 0)
		return commit_loop(clipboard);
	if (argc == 3 && std::strcmp(command, "probe") == 0)
		return probe(clipboard);
	if (argc == 5 && std::strcmp(command, "set") == 0)
		return set(clipboard, argv[3], argv[4]);
	return usage();
}
