// Reading the journal back: the list of its operations, and the undo of
// the newest one. An undo reads every file of the operation whole, and
// changes nothing unless all of them are sound.
#include <ChangeJournal.h>

#include "AttributeStore.h"
#include "JournalFiles.h"

#include <ErrnoStatus.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace wellkit {

namespace {

using journal::kNoValue;

// Closes a descriptor when it goes.
class Descriptor {
public:
	explicit Descriptor(int fd = -1) : fd_(fd) {}
	~Descriptor()
	{
		if (fd_ >= 0)
			close(fd_);
	}
	Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
	Descriptor& operator=(Descriptor&& other) noexcept
	{
		std::swap(fd_, other.fd_);
		return *this;
	}
	Descriptor(const Descriptor&) = delete;
	Descriptor& operator=(const Descriptor&) = delete;
	int get() const { return fd_; }

private:
	int fd_;
};

// One file of an operation, read.
struct ReadPart {
	JournalEntry entry;
	JournalContents contents;
	bool running = false;
	std::string damage;
	// Open (and, when it was free, locked) while the part is used.
	Descriptor fd;
};

status_t read_all(int fd, std::string* bytes)
{
	bytes->clear();
	struct stat st;
	if (fstat(fd, &st) == 0 && st.st_size > 0)
		bytes->reserve(size_t(st.st_size));
	char buffer[64 * 1024];
	for (off_t at = 0;;) {
		const ssize_t got = pread(fd, buffer, sizeof buffer, at);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0)
			return status_from_last_errno();
		if (got == 0)
			return B_OK;
		bytes->append(buffer, size_t(got));
		at += got;
	}
}

// Opens and reads one part. A file that cannot be used at all (a link,
// another user's) is a failure with *reason; a damaged one is read with
// its damage noted.
status_t read_part(int folder_fd, const std::string& folder, const JournalEntry& entry,
                   ReadPart* part, std::string* reason)
{
	part->entry = entry;
	int fd = -1;
	status_t status = open_journal_file(folder_fd, folder, entry.name, false, &fd, reason);
	if (status != B_OK)
		return status;
	part->fd = Descriptor(fd);
	// The writer holds the file locked while its operation runs.
	if (flock(fd, LOCK_EX | LOCK_NB) != 0)
		part->running = errno == EWOULDBLOCK;
	std::string bytes;
	status = read_all(fd, &bytes);
	if (status != B_OK) {
		*reason = "cannot read the journal file " + folder + "/" + entry.name + ": " +
		          std::strerror(errno);
		return status;
	}
	if (parse_journal(bytes, &part->contents, &part->damage) != B_OK)
		part->damage =
		    "the journal file " + folder + "/" + entry.name + " is damaged (" + part->damage + ")";
	else if (part->contents.recorded &&
	         (part->contents.operation != entry.operation || part->contents.part != entry.part))
		part->damage = "the journal file " + folder + "/" + entry.name +
		               " holds another operation than its name says";
	return B_OK;
}

// The operation's summary from its parts.
JournalOperation summarize(const std::vector<ReadPart>& parts)
{
	JournalOperation operation;
	operation.operation = parts.front().entry.operation;
	operation.undone = true;
	operation.ended = true;
	std::set<std::pair<uint64, uint64>> files;
	std::set<std::tuple<uint64, uint64, std::string>> pairs;
	for (const ReadPart& part : parts) {
		operation.bytes += part.entry.size;
		operation.undone = operation.undone && part.entry.undone;
		operation.running = operation.running || part.running;
		const JournalContents& contents = part.contents;
		// A damaged file still names its add-on and start when its header
		// could be read.
		if (operation.addon.empty()) {
			operation.addon = contents.addon;
			operation.started_seconds = contents.started_seconds;
		}
		if (!part.damage.empty()) {
			if (operation.damage.empty())
				operation.damage = part.damage;
			continue;
		}
		operation.ended = operation.ended && contents.ended;
		for (const JournalContents::Change& change : contents.changes) {
			const JournalContents::File& file = contents.files[change.file];
			if (files.emplace(file.device, file.inode).second &&
			    operation.first_files.size() < JournalOperation::kFirstFiles)
				operation.first_files.push_back(file.path);
			pairs.emplace(file.device, file.inode, contents.strings[change.name]);
		}
	}
	operation.files = files.size();
	operation.pairs = pairs.size();
	if (!operation.damage.empty())
		operation.ended = false;
	return operation;
}

// Reads every file of the journal, grouped by operation, oldest first.
status_t read_operations(int folder_fd, const std::string& folder,
                         std::vector<std::vector<ReadPart>>* operations, std::string* reason)
{
	std::vector<JournalEntry> entries;
	status_t status = list_journal_files(folder_fd, &entries);
	if (status != B_OK) {
		*reason = "cannot list the undo journal's folder " + folder + ": " + std::strerror(errno);
		return status;
	}
	for (const JournalEntry& entry : entries) {
		ReadPart part;
		status = read_part(folder_fd, folder, entry, &part, reason);
		if (status != B_OK)
			return status;
		// A file whose process was killed before it recorded a change
		// holds no change to take back.
		if (part.damage.empty() && !part.contents.recorded)
			continue;
		if (operations->empty() || operations->back().front().entry.operation != entry.operation)
			operations->emplace_back();
		operations->back().push_back(std::move(part));
	}
	return B_OK;
}

// What an operation did to one attribute of one file: the value before
// its first change and the one its last change left.
struct NetChange {
	std::string name;
	bool had = false;
	std::string before;
	bool leaves = false;
	std::string after;
};

struct NetFile {
	std::string path;
	uint64 device = 0;
	uint64 inode = 0;
	std::vector<NetChange> changes;
};

std::vector<NetFile> net_changes(const std::vector<ReadPart>& parts)
{
	std::vector<NetFile> files;
	std::map<std::pair<uint64, uint64>, size_t> file_index;
	std::map<std::tuple<size_t, std::string>, size_t> change_index;
	for (const ReadPart& part : parts) {
		if (part.entry.undone)
			continue;
		const JournalContents& contents = part.contents;
		for (const JournalContents::Change& change : contents.changes) {
			const JournalContents::File& file = contents.files[change.file];
			const auto [at, fresh] =
			    file_index.emplace(std::make_pair(file.device, file.inode), files.size());
			if (fresh)
				files.push_back(NetFile{file.path, file.device, file.inode, {}});
			NetFile& net = files[at->second];
			const std::string& name = contents.strings[change.name];
			const auto [slot, first] =
			    change_index.emplace(std::make_tuple(at->second, name), net.changes.size());
			if (first) {
				NetChange made;
				made.name = name;
				made.had = change.before != kNoValue;
				if (made.had)
					made.before = contents.strings[change.before];
				net.changes.push_back(std::move(made));
			}
			NetChange& net_change = net.changes[slot->second];
			net_change.leaves = change.after != kNoValue;
			net_change.after = net_change.leaves ? contents.strings[change.after] : std::string();
		}
	}
	return files;
}

std::string reason_of(const char* what)
{
	return std::string(what) + ": " + std::strerror(errno);
}

// Takes one file's changes back, counting into *result.
void undo_file(const NetFile& file, UndoResult* result)
{
	auto leave = [&](const std::string& name, const std::string& why) {
		result->left.push_back(UndoResult::Left{file.path, name, why});
	};
	auto leave_all = [&](const std::string& why) {
		for (const NetChange& change : file.changes)
			leave(change.name, why);
	};
	Descriptor path_fd(open(file.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
	if (path_fd.get() < 0) {
		leave_all(errno == ENOENT || errno == ENOTDIR ? "the file is gone"
		                                              : reason_of("the file cannot be opened"));
		return;
	}
	struct stat st;
	if (fstat(path_fd.get(), &st) != 0) {
		leave_all(reason_of("the file cannot be looked at"));
		return;
	}
	if (uint64(st.st_dev) != file.device || uint64(st.st_ino) != file.inode) {
		leave_all("another file has taken its place since");
		return;
	}
	// A file or a folder is opened for reading through the path-only
	// descriptor, as BNode does; anything else keeps that descriptor.
	Descriptor node;
	bool path_only = true;
	if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
		const std::string proc = "/proc/self/fd/" + std::to_string(path_fd.get());
		Descriptor opened(open(proc.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
		if (opened.get() >= 0) {
			node = std::move(opened);
			path_only = false;
		}
	}
	AttributeStore store(path_only ? path_fd.get() : node.get(), path_only);
	bool restored_any = false;
	for (const NetChange& change : file.changes) {
		std::string now;
		const status_t read = store.read(change.name.c_str(), &now);
		if (read != B_OK && read != B_ENTRY_NOT_FOUND) {
			leave(change.name, reason_of("its value cannot be read"));
			continue;
		}
		const bool present = read == B_OK;
		const bool as_left = present == change.leaves && (!present || now == change.after);
		const bool as_before = present == change.had && (!present || now == change.before);
		if (as_before && !as_left) {
			result->restored++;
			restored_any = true;
			continue;
		}
		if (!as_left) {
			leave(change.name, "it was changed since; kept as it is");
			continue;
		}
		status_t status = change.had ? store.write(change.name.c_str(), change.before)
		                             : store.remove(change.name.c_str());
		if (status == B_ENTRY_NOT_FOUND && !change.had)
			status = B_OK;
		if (status != B_OK) {
			leave(change.name, reason_of("it cannot be written"));
			continue;
		}
		result->restored++;
		restored_any = true;
	}
	result->files += restored_any ? 1 : 0;
}

} // namespace

status_t list_journal(const std::string& folder, std::vector<JournalOperation>* operations,
                      std::string* reason)
{
	operations->clear();
	int fd = -1;
	status_t status = open_journal_folder(folder, false, &fd, reason);
	if (status == B_ENTRY_NOT_FOUND)
		return B_OK;
	if (status != B_OK)
		return status;
	Descriptor folder_fd(fd);
	std::vector<std::vector<ReadPart>> read;
	status = read_operations(folder_fd.get(), folder, &read, reason);
	if (status != B_OK)
		return status;
	for (const std::vector<ReadPart>& parts : read)
		operations->push_back(summarize(parts));
	return B_OK;
}

status_t undo_last_operation(const std::string& folder, UndoResult* result, std::string* reason)
{
	*result = UndoResult();
	int fd = -1;
	status_t status = open_journal_folder(folder, false, &fd, reason);
	if (status != B_OK)
		return status;
	Descriptor folder_fd(fd);
	JournalLock lock(folder_fd.get());
	std::vector<std::vector<ReadPart>> operations;
	status = read_operations(folder_fd.get(), folder, &operations, reason);
	if (status != B_OK)
		return status;
	while (!operations.empty() && summarize(operations.back()).undone)
		operations.pop_back();
	if (operations.empty())
		return B_ENTRY_NOT_FOUND;
	const std::vector<ReadPart>& parts = operations.back();
	result->operation = summarize(parts);
	if (!result->operation.damage.empty()) {
		*reason = result->operation.damage + "; nothing was changed";
		return B_BAD_VALUE;
	}
	if (result->operation.running) {
		*reason = "the last operation (" + result->operation.addon +
		          ") is still running; nothing was changed";
		return B_BUSY;
	}
	for (const NetFile& file : net_changes(parts))
		undo_file(file, result);
	// Marked undone, part by part: an undo cut short is taken up again by
	// the next, which finds the values already restored.
	for (const ReadPart& part : parts) {
		if (part.entry.undone)
			continue;
		const std::string undone = journal_file_name(part.entry.operation, part.entry.part, true);
		if (renameat(folder_fd.get(), part.entry.name.c_str(), folder_fd.get(), undone.c_str()) !=
		    0) {
			*reason = "cannot mark " + folder + "/" + part.entry.name +
			          " as undone: " + std::strerror(errno);
			return status_from_last_errno();
		}
	}
	(void)fsync(folder_fd.get());
	result->operation.undone = true;
	return B_OK;
}

} // namespace wellkit
