// Calling an add-on's process_refs with a selection, as the file manager does.
#include "TrackerHost.h"

#include <Application.h>
#include <BootVolume.h>
#include <ChangeJournal.h>
#include <Entry.h>
#include <Message.h>
#include <OS.h>
#include <OpenAhead.h>
#include <SiblingEntries.h>
#include <SystemCalls.h>
#include <TextEscaping.h>
#include <UserInput.h>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "AddOnImage.h"
#include "DesktopNotification.h"
#include "HostMessages.h"
#include "MenuEntryText.h"
#include "RunLog.h"
#include "RunOutcome.h"
#include "TraceOutput.h"
#include "TrackerAddOnFolder.h"
#include "UndoCommand.h"

namespace wellkit {

const char TrackerHost::kSignature[] = "application/x-vnd.Wellkit-Tracker";

namespace {

// The what code of the message that carries a selection.
constexpr uint32 kRefsReceived = 'RRCV';

// What the add-on thread needs; it lives on the main thread's stack until
// wait_for_thread has returned.
struct EntryCall {
	ProcessRefsFunction entry;
	entry_ref folder;
	BMessage* message;
	// Whether the selection is opened ahead of the add-on (OpenAhead.h):
	// in a run of one process. Slices (--jobs) do without: they keep the
	// machine's other cores busy already, and measured faster without.
	bool open_ahead;
};

status_t call_entry(void* data)
{
	EntryCall* call = static_cast<EntryCall*>(data);
	call->entry(call->folder, call->message, nullptr);
	return B_OK;
}

// The current folder's path, or "." when it cannot be named.
std::string working_folder()
{
	std::string folder;
	return current_folder(&folder) == B_OK ? folder : ".";
}

// The ref of the folder being shown: the folder itself, even when it was
// given through a symbolic link.
bool folder_ref(const std::string& given, entry_ref* ref)
{
	std::string path = given.empty() ? working_folder() : given;
	BEntry entry(path.c_str(), true);
	if (entry.InitCheck() != B_OK || !entry.Exists()) {
		std::fprintf(stderr, "wellkit: no such folder: %s\n", with_host_folder(path).c_str());
		return false;
	}
	if (!entry.IsDirectory()) {
		std::fprintf(stderr, "wellkit: not a folder: %s\n", with_host_folder(path).c_str());
		return false;
	}
	if (entry.GetRef(ref) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot refer to the folder %s\n",
		             with_host_folder(path).c_str());
		return false;
	}
	return true;
}

// The ref of one selected entry, which must exist; a symbolic link stands
// for itself. The entry is looked up in the folder the ref names, so the
// folder is resolved once.
bool selected_ref(const char* path, entry_ref* ref)
{
	status_t result = get_ref_for_path(path, ref);
	if (result == B_OK) {
		bool exists = false;
		(void)find_siblings(
		    *ref, 1, [&](size_t) { return ref->name; },
		    [&](size_t, const entry_ref&, bool found) {
			    exists = found;
			    return true;
		    });
		if (exists)
			return true;
		result = B_ENTRY_NOT_FOUND;
	}
	const std::string shown = with_host_folder(path);
	if (result == B_ENTRY_NOT_FOUND || result == B_NOT_A_DIRECTORY)
		std::fprintf(stderr, "wellkit: no such file: %s\n", shown.c_str());
	else
		std::fprintf(stderr, "wellkit: cannot refer to %s (error 0x%08x)\n", shown.c_str(),
		             static_cast<unsigned>(result));
	return false;
}

bool add_ref(BMessage* selection, const entry_ref& ref)
{
	if (selection->AddRef("refs", &ref) == B_OK)
		return true;
	std::fprintf(stderr, "wellkit: cannot add %s to the selection\n", ref.name);
	return false;
}

// Where a path's last component starts, when that component is a plain
// name: not empty, ".", or "..".
bool leaf_start(std::string_view path, size_t* start)
{
	size_t slash = path.rfind('/');
	*start = slash == std::string_view::npos ? 0 : slash + 1;
	const std::string_view leaf = path.substr(*start);
	return !leaf.empty() && leaf != "." && leaf != "..";
}

// Whether path names an entry of the same folder as the path before, by
// the same spelling ("dir/a", then "dir/b"), with a plain last name.
bool sibling_path(std::string_view before, std::string_view path)
{
	size_t before_leaf = 0;
	size_t leaf = 0;
	return leaf_start(before, &before_leaf) && leaf_start(path, &leaf) && leaf == before_leaf &&
	       path.compare(0, leaf, before, 0, leaf) == 0;
}

// Adds the refs of paths[first + 1, end), the siblings of paths[first],
// each made from first_ref (the existing entry paths[first] names) without
// resolving the folder again. Each entry must still exist. false, with the
// message for the path, when an entry is missing or cannot be added.
bool add_siblings(const std::vector<const char*>& paths, size_t first, size_t end,
                  const entry_ref& first_ref, BMessage* selection)
{
	size_t leaf = 0;
	(void)leaf_start(paths[first], &leaf);
	entry_ref ref;
	return find_siblings(
	    first_ref, end - first - 1,
	    // Siblings share the spelling of the folder, so each name starts at
	    // the same place.
	    [&](size_t k) { return paths[first + 1 + k] + leaf; },
	    [&](size_t k, const entry_ref& sibling, bool exists) {
		    // The path's own lookup says what is wrong with it.
		    if (!exists && !selected_ref(paths[first + 1 + k], &ref))
			    return false;
		    return add_ref(selection, exists ? sibling : ref);
	    });
}

// The host path of the add-on file named on the command line.
bool addon_file(const std::string& addon, std::string* host_path)
{
	if (addon.find('/') == std::string::npos) {
		if (TrackerAddOnFolder::find(addon, host_path) == B_OK)
			return true;
		report_no_addon_named(addon);
		return false;
	}
	*host_path = BootVolume::to_host(addon);
	const std::string shown = with_host_folder(addon);
	struct stat st;
	if (stat(host_path->c_str(), &st) != 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			std::fprintf(stderr, "wellkit: no such file: %s\n", shown.c_str());
		else
			std::fprintf(stderr, "wellkit: cannot load %s: %s\n", shown.c_str(),
			             std::strerror(errno));
		return false;
	}
	if (S_ISDIR(st.st_mode)) {
		std::fprintf(stderr, "wellkit: cannot load %s: it is a folder\n", shown.c_str());
		return false;
	}
	return true;
}

// The add-on's leaf name, as the menus and the log name it.
std::string addon_leaf(const std::string& addon)
{
	const size_t slash = addon.find_last_of('/');
	return slash == std::string::npos ? addon : addon.substr(slash + 1);
}

// Loads the add-on and calls its process_refs with the selection on a
// thread of its own, as the file manager does; once it has returned and
// the add-on is unloaded, *outcome is what this process's counted calls
// came to. false, with one line on standard error, when the add-on cannot
// be loaded or called.
bool call_addon(const std::string& addon_path, const std::string& addon, EntryCall* call,
                OutcomeTally* outcome)
{
	BApplication application(TrackerHost::kSignature);

	AddOnImage image;
	if (image.load(addon_path) != B_OK) {
		std::fprintf(stderr, "wellkit: cannot load %s: %s\n", addon.c_str(), image.error().c_str());
		return false;
	}
	call->entry = image.entry();
	if (call->entry == nullptr) {
		std::fprintf(stderr, "wellkit: %s has no process_refs entry\n", addon.c_str());
		return false;
	}

	// A large selection is opened ahead of the add-on, from a copy of the
	// selection message: the copy shares the refs' bytes, which neither
	// message changes in place, so the open-ahead's thread reads them
	// whatever the add-on does with its own.
	int32 count = 0;
	(void)call->message->GetInfo("refs", nullptr, &count);
	BMessage refs;
	if (call->open_ahead && count >= OpenAhead::kLeastRefs) {
		refs = *call->message;
		OpenAhead::start(count, [&refs](int32 index, entry_ref* ref) {
			return refs.FindRef("refs", index, ref) == B_OK;
		});
	}
	thread_id thread = spawn_thread(call_entry, "process_refs", B_NORMAL_PRIORITY, call);
	if (thread < 0 || resume_thread(thread) != B_OK) {
		OpenAhead::stop();
		std::fprintf(stderr, "wellkit: cannot start a thread for %s\n", addon.c_str());
		return false;
	}
	status_t exit_value = B_OK;
	const status_t waited = wait_for_thread(thread, &exit_value);
	OpenAhead::stop();
	if (waited != B_OK) {
		std::fprintf(stderr, "wellkit: lost track of the thread running %s\n", addon.c_str());
		return false;
	}
	image.unload();
	// This process's journal is ended (cut to its length, synced, kept to
	// its bounds) before its outcome is told; a change it refused is a
	// failed write of the outcome.
	(void)end_run_journal(0);
	*outcome = process_outcome();
	return true;
}

// The status of a run whose add-on has returned with outcome.
int finished_status(const OutcomeTally& outcome)
{
	if (!outcome.all_succeeded())
		return TrackerHost::kOutcomeFailedStatus;
	return wellkit::input_script_fell_short() ? TrackerHost::kInputScriptStatus : 0;
}

// Writes outcome's text to fd and closes it; false, with errno set, when
// the text could not be written whole.
bool hand_over(const OutcomeTally& outcome, int fd)
{
	const std::string text = outcome.serialised();
	const bool written = write_all(fd, text.data(), text.size()) == B_OK;
	const int saved = errno;
	close(fd);
	errno = saved;
	return written;
}

// The unnamed file that keeps one slice's trace, messages or outcome until
// they are read: made in $TMPDIR (or /tmp), gone when closed. -1 on failure,
// with errno set.
int unnamed_file()
{
	const char* folder = std::getenv("TMPDIR");
	const std::string where = folder != nullptr && folder[0] == '/' ? folder : "/tmp";
	int fd = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
	if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
		return fd;
	// A file system without unnamed files: a named one, unlinked at once.
	std::string name = where + "/wellkit-slice-XXXXXX";
	fd = mkostemp(&name[0], O_CLOEXEC);
	if (fd >= 0)
		(void)unlink(name.c_str());
	return fd;
}

// Copies the whole file behind from (read from its start) to descriptor
// to. false when a write fails: the rest is not copied.
bool copy_out(int from, int to)
{
	off_t offset = 0;
	for (;;) {
		const ssize_t sent = sendfile(to, from, &offset, 1 << 30);
		if (sent > 0)
			continue;
		if (sent == 0)
			return true;
		if (errno == EINTR)
			continue;
		if (errno != EINVAL && errno != ENOSYS)
			return false;
		break;
	}
	// Where sendfile cannot write to the descriptor (one opened to append,
	// on older kernels), the rest goes through a buffer.
	char buffer[64 * 1024];
	for (;;) {
		const ssize_t got = pread(from, buffer, sizeof buffer, offset);
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0)
			return got == 0;
		if (write_all(to, buffer, size_t(got)) != B_OK)
			return false;
		offset += got;
	}
}

// One slice of the selection: refs [first, end) of the selection message,
// the process that runs it, the file it hands its outcome over in and,
// for every slice but the first, the files that keep its trace and its
// messages.
struct Slice {
	int32 first = 0;
	int32 end = 0;
	pid_t pid = -1;
	int tally = -1;
	int out = -1;
	int err = -1;
};

// Reads the outcome a slice's process handed over in slice.tally into
// *outcome. false, with the reason in *why, when there is none or it
// cannot be read: the process ended before writing it whole.
bool slice_outcome(const Slice& slice, OutcomeTally* outcome, std::string* why)
{
	std::string text;
	char buffer[16 * 1024];
	for (off_t offset = 0;;) {
		const ssize_t got = pread(slice.tally, buffer, sizeof buffer, offset);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			*why = std::strerror(errno);
			return false;
		}
		if (got == 0)
			break;
		text.append(buffer, size_t(got));
		offset += got;
	}
	if (text.empty()) {
		*why = "its process ended before handing it over";
		return false;
	}
	return OutcomeTally::parse(text, outcome, why);
}

// The selection message of one slice: its refs, in selection order.
bool slice_message(const BMessage& selection, const Slice& slice, BMessage* message)
{
	for (int32 index = slice.first; index < slice.end; ++index) {
		const void* data = nullptr;
		ssize_t size = 0;
		if (selection.FindData("refs", B_REF_TYPE, index, &data, &size) != B_OK ||
		    message->AddData("refs", B_REF_TYPE, data, size, false) != B_OK) {
			std::fprintf(stderr, "wellkit: cannot make the selection of entries %d to %d\n",
			             static_cast<int>(slice.first + 1), static_cast<int>(slice.end));
			return false;
		}
	}
	return true;
}

// The exit status of a slice's process from its wait status; a slice
// ended by a signal is reported, and gives 128 plus the signal's number as
// a shell would.
int slice_status(const Slice& slice, int wait_status)
{
	if (WIFEXITED(wait_status))
		return WEXITSTATUS(wait_status);
	const int signal = WIFSIGNALED(wait_status) ? WTERMSIG(wait_status) : 0;
	std::fprintf(stderr, "wellkit: the slice of entries %d to %d was ended by signal %d (%s)\n",
	             static_cast<int>(slice.first + 1), static_cast<int>(slice.end), signal,
	             strsignal(signal));
	return 128 + signal;
}

// Runs the add-on over each slice of the selection in a process of its
// own. In a forked child this returns the child's status, which main then
// ends the child with; in the host it returns the run's status once every
// slice has ended, its output has been written out and the outcome of all
// slices has been reported once.
int run_slices(const HostCommand& command, const std::string& addon_path, EntryCall* call,
               const BMessage& selection)
{
	int32 count = 0;
	(void)selection.GetInfo("refs", nullptr, &count);
	const int32 slices = std::min<int32>(command.jobs, count);
	std::vector<Slice> parts(static_cast<size_t>(slices));
	for (int32 k = 0; k < slices; ++k) {
		parts[size_t(k)].first = int32(int64(count) * k / slices);
		parts[size_t(k)].end = int32(int64(count) * (k + 1) / slices);
	}
	int status = 0;
	for (size_t k = 0; k < parts.size(); ++k) {
		parts[k].tally = unnamed_file();
		if (parts[k].tally >= 0 && k > 0) {
			parts[k].out = unnamed_file();
			parts[k].err = parts[k].out >= 0 ? unnamed_file() : -1;
		}
		if (parts[k].tally < 0 || (k > 0 && parts[k].err < 0)) {
			std::fprintf(stderr, "wellkit: cannot make a temporary file for a slice's trace: %s\n",
			             std::strerror(errno));
			status = TrackerHost::kCannotRunStatus;
			break;
		}
	}
	// Every slice adds its changes to one operation of the journal.
	std::string reason;
	if (status == 0 && ChangeJournal::share(&reason) != B_OK) {
		std::fprintf(stderr,
		             "wellkit: cannot keep the undo journal: %s\n"
		             "wellkit: nothing was run and nothing changed; --no-undo runs without the "
		             "journal\n",
		             reason.c_str());
		status = TrackerHost::kCannotRunStatus;
	}
	// Nothing is called unless every slice can run.
	for (size_t k = 0; status == 0 && k < parts.size(); ++k) {
		// What stdio holds is written now, or each child would write it again.
		std::fflush(stdout);
		std::fflush(stderr);
		const pid_t pid = fork();
		if (pid < 0) {
			std::fprintf(stderr, "wellkit: cannot start a process for a slice: %s\n",
			             std::strerror(errno));
			status = TrackerHost::kCannotRunStatus;
			break;
		}
		if (pid == 0) {
			// The child: its slice's output goes to its files (the first
			// slice's straight out), its outcome to its own file, and the
			// host answers for an output that was closed or cut and reports
			// the outcome of all slices.
			Slice& slice = parts[k];
			if (k > 0 && (dup2(slice.out, STDOUT_FILENO) < 0 || dup2(slice.err, STDERR_FILENO) < 0))
				return TrackerHost::kCannotRunStatus;
			const int tally = slice.tally;
			for (Slice& other : parts) {
				if (other.out >= 0)
					close(other.out);
				if (other.err >= 0)
					close(other.err);
				if (other.tally >= 0 && other.tally != tally)
					close(other.tally);
			}
			TraceOutput::leave_report_to_parent();
			ChangeJournal::join(static_cast<uint32>(k + 1));
			BMessage message(kRefsReceived);
			if (!slice_message(selection, slice, &message))
				return TrackerHost::kCannotRunStatus;
			call->message = &message;
			OutcomeTally outcome;
			if (!call_addon(addon_path, command.addon, call, &outcome))
				return TrackerHost::kCannotRunStatus;
			if (!hand_over(outcome, tally)) {
				std::fprintf(stderr,
				             "wellkit: cannot hand the outcome of entries %d to %d over: %s\n",
				             static_cast<int>(slice.first + 1), static_cast<int>(slice.end),
				             std::strerror(errno));
			}
			return finished_status(outcome);
		}
		parts[k].pid = pid;
	}

	// Each slice's status and outcome are taken, and its output written
	// out, in slice order; a slice that could not be started is not
	// waited for.
	bool trace_whole = true;
	bool started = false;
	OutcomeTally merged;
	for (Slice& slice : parts) {
		if (slice.pid > 0) {
			started = true;
			int wait_status = 0;
			while (waitpid(slice.pid, &wait_status, 0) < 0 && errno == EINTR) {
			}
			const int result = slice_status(slice, wait_status);
			std::fflush(stderr);
			if (slice.out >= 0 && trace_whole)
				trace_whole = copy_out(slice.out, STDOUT_FILENO);
			if (slice.err >= 0)
				(void)copy_out(slice.err, STDERR_FILENO);
			trace_whole = trace_whole && result != TrackerHost::kTraceCutStatus;
			status = TrackerHost::weightier_status(status, result);
			OutcomeTally outcome;
			std::string why;
			if (slice_outcome(slice, &outcome, &why)) {
				merged.merge(outcome);
			} else {
				// What that slice's calls came to is not known, so the run
				// cannot be said to have succeeded.
				std::fprintf(stderr, "wellkit: the outcome of entries %d to %d is unknown: %s\n",
				             static_cast<int>(slice.first + 1), static_cast<int>(slice.end),
				             why.c_str());
				status = TrackerHost::weightier_status(status, TrackerHost::kOutcomeFailedStatus);
			}
		}
		if (slice.tally >= 0)
			close(slice.tally);
		if (slice.out >= 0)
			close(slice.out);
		if (slice.err >= 0)
			close(slice.err);
	}
	if (!trace_whole) {
		TraceOutput::report_cut();
		status = TrackerHost::weightier_status(status, TrackerHost::kTraceCutStatus);
	}
	// The slices' parts are whole: the operation's own part, which holds
	// no change, goes.
	(void)end_run_journal(0);
	if (started)
		TrackerHost::report_outcome(command, merged);
	return status;
}

} // namespace

int TrackerHost::weightier_status(int a, int b)
{
	// The statuses from weightiest to lightest; any other comes first.
	static const int kOrder[] = {kCannotRunStatus,   kUsageStatus,    kOutcomeFailedStatus,
	                             kInputScriptStatus, kTraceCutStatus, 0};
	auto rank = [](int status) {
		for (size_t i = 0; i < sizeof(kOrder) / sizeof(kOrder[0]); ++i) {
			if (kOrder[i] == status)
				return int(i) + 1;
		}
		return 0;
	};
	return rank(a) <= rank(b) ? a : b;
}

void TrackerHost::report_outcome(const HostCommand& command, const OutcomeTally& outcome)
{
	std::fputs(outcome_report(outcome).c_str(), stderr);
	if (!command.log)
		return;
	NotificationText text;
	if (!outcome_notification(outcome, RunLog::path_for(command.addon), &text))
		return;
	const std::string leaf = addon_leaf(command.addon);
	std::string why;
	if (show_desktop_notification(leaf, "wellkit-" + menu_entry_id(leaf), text.summary, text.body,
	                              &why) != B_OK)
		std::fprintf(stderr, "wellkit: no desktop notification: %s\n", why.c_str());
}

int TrackerHost::run(const HostCommand& command)
{
	std::string addon_path;
	if (!addon_file(command.addon, &addon_path))
		return kCannotRunStatus;
	const bool sliced = command.jobs > 1 && command.paths.size() > 1;
	// Each slice's process loads the add-on itself: one that would be
	// refused is refused here, once, before any slice starts.
	std::string distrusted;
	if (sliced && !AddOnImage::trusted(addon_path, &distrusted)) {
		std::fprintf(stderr, "wellkit: cannot load %s: %s\n", command.addon.c_str(),
		             distrusted.c_str());
		return kCannotRunStatus;
	}
	if (sliced && AddOnImage::uses_windows(addon_path)) {
		std::fprintf(stderr,
		             "wellkit: %s opens a window, so it cannot run in slices: with --jobs above "
		             "1, every slice would show its window at once\n",
		             command.addon.c_str());
		return kUsageStatus;
	}
	EntryCall call{};
	if (!folder_ref(command.folder, &call.folder))
		return kCannotRunStatus;
	// A selection usually holds many entries of one folder, named one
	// after the other: each run of such paths is resolved from its first.
	// The refs go straight into the selection message, so that a large
	// selection is held once beside the command line.
	const std::vector<const char*>& paths = command.paths;
	BMessage message(kRefsReceived);
	for (size_t first = 0; first < paths.size();) {
		entry_ref first_ref;
		if (!selected_ref(paths[first], &first_ref) || !add_ref(&message, first_ref))
			return kCannotRunStatus;
		size_t end = first + 1;
		while (end < paths.size() && sibling_path(paths[first], paths[end]))
			++end;
		if (!add_siblings(paths, first, end, first_ref, &message))
			return kCannotRunStatus;
		first = end;
	}
	// The journal is in place before the add-on can change anything.
	if (!command.no_undo && !begin_run_journal(command.addon))
		return kCannotRunStatus;
	if (sliced)
		return run_slices(command, addon_path, &call, message);
	call.message = &message;
	call.open_ahead = true;
	OutcomeTally outcome;
	if (!call_addon(addon_path, command.addon, &call, &outcome))
		return kCannotRunStatus;
	report_outcome(command, outcome);
	return finished_status(outcome);
}

} // namespace wellkit
