// An add-on for the host's tests. Called through process_refs it reports
// what it was given (the folder, the selection, the application it runs
// in), reads the attribute "test.note" of each selected entry and writes
// "test.seen", and replaces the clipboard's "test-record" with the leaf
// names it was given, printing the record it found first. An entry whose
// "test.note" is "kill" ends the process with SIGKILL when it is visited,
// for tests of a run that dies before it is done. Started
// directly it runs main, which prints the record and exits with status 3.
#include <Application.h>
#include <Clipboard.h>
#include <Entry.h>
#include <Message.h>
#include <Node.h>
#include <Path.h>
#include <Roster.h>
#include <TypeConstants.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Built by a static constructor: its text proves that constructors ran.
const std::string kConstructed = "constructed";

const char kRecordField[] = "test-record";
const char kNoteAttribute[] = "test.note";
const char kSeenAttribute[] = "test.seen";

const char* path_of(const entry_ref& ref, BPath* path)
{
	if (path->SetTo(&ref) != B_OK || path->Path() == nullptr)
		return "(no path)";
	return path->Path();
}

// The clipboard's record, or "(none)".
std::string clipboard_record()
{
	std::string record = "(none)";
	if (be_clipboard == nullptr)
		return "(no clipboard)";
	if (!be_clipboard->Lock())
		return "(clipboard not locked)";
	const char* text = nullptr;
	if (be_clipboard->Data() != nullptr &&
	    be_clipboard->Data()->FindString(kRecordField, &text) == B_OK)
		record = text;
	be_clipboard->Unlock();
	return record;
}

void replace_clipboard_record(const std::string& record)
{
	if (be_clipboard == nullptr || !be_clipboard->Lock()) {
		std::printf("clipboard: not locked\n");
		return;
	}
	BMessage* data = be_clipboard->Data();
	status_t result = B_ERROR;
	if (data != nullptr && be_clipboard->Clear() == B_OK &&
	    data->AddString(kRecordField, record.c_str()) == B_OK)
		result = be_clipboard->Commit();
	be_clipboard->Unlock();
	std::printf("clipboard after: %s (%s)\n", record.c_str(),
	            result == B_OK ? "committed" : "not committed");
}

void visit(int32 index, const entry_ref& ref)
{
	BPath path;
	std::printf("ref %d: %s\n", static_cast<int>(index), path_of(ref, &path));
	BNode node(&ref);
	char note[256] = {};
	ssize_t got = node.ReadAttr(kNoteAttribute, B_STRING_TYPE, 0, note, sizeof note - 1);
	if (got >= 0 && std::strcmp(note, "kill") == 0) {
		std::fflush(stdout);
		std::raise(SIGKILL);
	}
	if (got >= 0)
		std::printf("  note: \"%s\"\n", note);
	else
		std::printf("  note: error 0x%08x\n", static_cast<unsigned>(got));
	ssize_t wrote = node.WriteAttr(kSeenAttribute, B_STRING_TYPE, 0, "yes", 4);
	std::printf("  seen: %d\n", static_cast<int>(wrote));
}

} // namespace

extern "C" void process_refs(entry_ref dir_ref, BMessage* msg, void*)
{
	std::printf("TestAddOn -- process_refs() %s\n", kConstructed.c_str());
	BPath folder;
	std::printf("folder: %s\n", path_of(dir_ref, &folder));
	app_info info;
	if (be_app != nullptr && be_app->GetAppInfo(&info) == B_OK)
		std::printf("be_app: %s\n", info.signature);
	else
		std::printf("be_app: none\n");

	type_code type = 0;
	int32 count = 0;
	std::string leaves;
	if (msg->GetInfo("refs", &type, &count) != B_OK) {
		std::printf("refs: none\n");
	} else {
		std::printf("refs: %d, type 0x%08x\n", static_cast<int>(count),
		            static_cast<unsigned>(type));
		for (int32 i = 0; i < count; ++i) {
			entry_ref ref;
			if (msg->FindRef("refs", i, &ref) != B_OK) {
				std::printf("ref %d: not found\n", static_cast<int>(i));
				continue;
			}
			visit(i, ref);
			leaves += leaves.empty() ? "" : " ";
			leaves += ref.name;
		}
	}
	std::printf("clipboard before: %s\n", clipboard_record().c_str());
	replace_clipboard_record(leaves);
}

int main(int argc, char**)
{
	std::printf("TestAddOn -- main() %s, %d argument(s)\n", kConstructed.c_str(), argc - 1);
	BApplication application("application/x-vnd.Wellkit-TestAddOn");
	std::printf("clipboard: %s\n", clipboard_record().c_str());
	return 3;
}
