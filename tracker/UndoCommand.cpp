// The undo journal from the host's side: its folder, the run's journal
// and the undo command's messages.
#include "UndoCommand.h"

#include <ChangeJournal.h>
#include <TextEscaping.h>

#include <cstdio>
#include <ctime>

#include "DesktopNotification.h"
#include "RunLog.h"

namespace wellkit {

namespace {

const char kNoState[] = "neither XDG_STATE_HOME nor HOME is set";

std::string when(int64 seconds)
{
	char text[64] = "?";
	const std::time_t at = static_cast<std::time_t>(seconds);
	struct tm utc;
	if (gmtime_r(&at, &utc) != nullptr)
		(void)std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
	return text;
}

std::string counted(size_t count, const char* one, const char* many)
{
	return std::to_string(count) + " " + (count == 1 ? one : many);
}

void print_operation(const JournalOperation& operation)
{
	std::printf("%llu  %s  %s", static_cast<unsigned long long>(operation.operation),
	            when(operation.started_seconds).c_str(),
	            operation.addon.empty() ? "?" : readable_text(operation.addon).c_str());
	if (!operation.damage.empty()) {
		std::printf("  damaged: %s\n", operation.damage.c_str());
		return;
	}
	std::printf("  %s, %s", counted(operation.files, "file", "files").c_str(),
	            counted(operation.pairs, "attribute", "attributes").c_str());
	if (operation.undone)
		std::printf("  (undone)");
	else if (operation.running)
		std::printf("  (running)");
	else if (!operation.ended)
		std::printf("  (cut short)");
	std::printf("\n");
	for (const std::string& path : operation.first_files)
		std::printf("    %s\n", readable_text(path).c_str());
	if (operation.files > operation.first_files.size())
		std::printf("    and %zu more\n", operation.files - operation.first_files.size());
}

// Tells the desktop what an undo from a menu did, where nobody sees its
// output; a body that says what was left names the log for the details.
void notify(const std::string& summary, const std::string& body)
{
	std::string why;
	const std::string log = RunLog::path_for("undo");
	const std::string text = body.empty() || log.empty() ? body : body + "\nDetails in " + log;
	if (show_desktop_notification("wellkit", "wellkit", summary, text, &why) != B_OK)
		std::fprintf(stderr, "wellkit: no desktop notification: %s\n", why.c_str());
}

} // namespace

std::string undo_journal_folder(const XdgFolders& folders)
{
	if (folders.state_home.empty())
		return std::string();
	return folders.state_home + "/wellkit/undo";
}

bool begin_run_journal(const std::string& addon)
{
	const std::string folder = undo_journal_folder(XdgFolders::from_environment());
	std::string reason = kNoState;
	const std::string name = addon.substr(addon.find_last_of('/') + 1);
	if (!folder.empty() && ChangeJournal::begin(folder, name, &reason) == B_OK)
		return true;
	std::fprintf(stderr,
	             "wellkit: cannot keep the undo journal: %s\n"
	             "wellkit: nothing was run and nothing changed; --no-undo runs without the "
	             "journal\n",
	             reason.c_str());
	return false;
}

int end_run_journal(int status)
{
	const ChangeJournal::Outcome outcome = ChangeJournal::end();
	if (outcome.refused > 0) {
		std::fprintf(
		    stderr, "wellkit: %s not made, since the undo journal could not record %s%s%s\n",
		    counted(outcome.refused, "attribute change was", "attribute changes were").c_str(),
		    outcome.refused == 1 ? "it" : "them", outcome.reason.empty() ? "" : ": ",
		    outcome.reason.c_str());
		return status == 0 ? kChangesLeftStatus : status;
	}
	if (outcome.failure != B_OK)
		std::fprintf(stderr, "wellkit: the undo journal: %s\n", outcome.reason.c_str());
	return status;
}

int run_undo(bool list, bool from_menu)
{
	const std::string folder = undo_journal_folder(XdgFolders::from_environment());
	if (folder.empty()) {
		std::fprintf(stderr, "wellkit: no undo journal: %s\n", kNoState);
		if (from_menu)
			notify("Nothing undone", std::string("No undo journal: ") + kNoState);
		return 1;
	}
	std::string reason;
	if (list) {
		std::vector<JournalOperation> operations;
		if (list_journal(folder, &operations, &reason) != B_OK) {
			std::fprintf(stderr, "wellkit: %s\n", reason.c_str());
			return 1;
		}
		if (operations.empty())
			std::fprintf(stderr, "wellkit: the undo journal holds no operation\n");
		for (auto at = operations.rbegin(); at != operations.rend(); ++at)
			print_operation(*at);
		return 0;
	}
	UndoResult result;
	const status_t status = undo_last_operation(folder, &result, &reason);
	if (status == B_ENTRY_NOT_FOUND) {
		std::fprintf(stderr, "wellkit: nothing to undo\n");
		if (from_menu)
			notify("Nothing to undo", "No Paste or Cut is left to take back.");
		return 1;
	}
	if (status != B_OK) {
		std::fprintf(stderr, "wellkit: cannot undo: %s\n", reason.c_str());
		if (from_menu)
			notify("Nothing undone", "Cannot undo: " + readable_text(reason));
		return 1;
	}
	const std::string done = "Undid " + readable_text(result.operation.addon) + " of " +
	                         when(result.operation.started_seconds) + ": " +
	                         counted(result.restored, "attribute", "attributes") + " restored on " +
	                         counted(result.files, "file", "files") + ".";
	std::printf("%s\n", done.c_str());
	for (const UndoResult::Left& left : result.left) {
		if (left.name.empty())
			std::fprintf(stderr, "wellkit: left %s: %s\n", readable_text(left.path).c_str(),
			             left.why.c_str());
		else
			std::fprintf(stderr, "wellkit: left \"%s\" on %s: %s\n",
			             readable_text(left.name).c_str(), readable_text(left.path).c_str(),
			             left.why.c_str());
	}
	const std::string kept = counted(result.left.size(), "attribute", "attributes") + " left as " +
	                         (result.left.size() == 1 ? "it was" : "they were");
	if (!result.left.empty())
		std::fprintf(stderr, "wellkit: %s\n", kept.c_str());
	if (from_menu)
		notify(done, result.left.empty()
		                 ? std::string()
		                 : "Left " + counted(result.left.size(), "attribute", "attributes") +
		                       (result.left.size() == 1 ? " as it was" : " as they were") +
		                       ": changed since, gone or not writable.");
	return result.left.empty() ? 0 : kChangesLeftStatus;
}

} // namespace wellkit
