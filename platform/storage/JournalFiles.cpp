// The journal's record format, its file names and its private folder.
#include "JournalFiles.h"

#include <Checksum.h>
#include <ErrnoStatus.h>
#include <SystemCalls.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

namespace wellkit {

namespace journal {

void RecordBuilder::start(Kind kind)
{
	used_ = 0;
	const char head[kRecordHead + 1] = {0, 0, 0, 0, 0, 0, 0, 0, static_cast<char>(kind)};
	put(head, sizeof head);
}

void RecordBuilder::grow(size_t size)
{
	buffer_.resize(std::max(buffer_.size() * 2, std::max(used_ + size, size_t(256))));
}

std::string_view RecordBuilder::finish()
{
	const uint32 size = static_cast<uint32>(used_);
	const uint32 crc =
	    crc32_update(0xffffffffu, buffer_.data() + kRecordHead, used_ - kRecordHead) ^ 0xffffffffu;
	std::memcpy(&buffer_[0], &size, sizeof size);
	std::memcpy(&buffer_[4], &crc, sizeof crc);
	return std::string_view(buffer_.data(), used_);
}

} // namespace journal

namespace {

using journal::kNoValue;

// Reads the fields of one record's body in order; any read past its end
// makes ok() false.
class FieldReader {
public:
	explicit FieldReader(std::string_view body) : body_(body) {}

	uint32 get32()
	{
		uint32 value = 0;
		take(&value, sizeof value);
		return value;
	}
	uint64 get64()
	{
		uint64 value = 0;
		take(&value, sizeof value);
		return value;
	}
	std::string get_bytes()
	{
		const uint32 length = get32();
		if (!ok_ || length > body_.size() - at_) {
			ok_ = false;
			return std::string();
		}
		std::string bytes(body_.substr(at_, length));
		at_ += length;
		return bytes;
	}
	// Every field was there and nothing is left over.
	bool whole() const { return ok_ && at_ == body_.size(); }

private:
	void take(void* out, size_t size)
	{
		if (!ok_ || size > body_.size() - at_) {
			ok_ = false;
			return;
		}
		std::memcpy(out, body_.data() + at_, size);
		at_ += size;
	}

	std::string_view body_;
	size_t at_ = 0;
	bool ok_ = true;
};

status_t damaged(std::string* damage, const std::string& what, size_t at)
{
	*damage = what + " at byte " + std::to_string(at);
	return B_BAD_VALUE;
}

// "op-" digits "-" digits: the number at *text, moved past it.
bool take_number(std::string_view* text, uint64* value)
{
	size_t digits = 0;
	uint64 number = 0;
	while (digits < text->size() && (*text)[digits] >= '0' && (*text)[digits] <= '9') {
		if (digits == 19)
			return false;
		number = number * 10 + uint64((*text)[digits] - '0');
		digits++;
	}
	if (digits == 0)
		return false;
	text->remove_prefix(digits);
	*value = number;
	return true;
}

const char kPrefix[] = "op-";
const char kLive[] = ".journal";
const char kUndone[] = ".undone";

bool take_prefix(std::string_view* text, std::string_view prefix)
{
	if (text->substr(0, prefix.size()) != prefix)
		return false;
	text->remove_prefix(prefix.size());
	return true;
}

std::string describe_errno(const std::string& what)
{
	return what + ": " + std::strerror(errno);
}

} // namespace

status_t parse_journal(std::string_view bytes, JournalContents* contents, std::string* damage)
{
	*contents = JournalContents();
	// The writer puts the mark in last, once the header is whole: a file
	// without it yet is one whose process recorded no change.
	if (bytes.substr(0, sizeof journal::kMagic).find_first_not_of('\0') == std::string_view::npos)
		return B_OK;
	if (bytes.size() < sizeof journal::kMagic ||
	    std::memcmp(bytes.data(), journal::kMagic, sizeof journal::kMagic) != 0)
		return damaged(damage, "not an undo journal (no journal mark)", 0);
	size_t at = sizeof journal::kMagic;
	bool header = false;
	while (at < bytes.size()) {
		uint32 size = 0;
		uint32 crc = 0;
		if (bytes.size() - at < journal::kRecordHead) {
			// A reserve shorter than a record head: the end, when it is zero.
			if (bytes.substr(at).find_first_not_of('\0') == std::string_view::npos)
				break;
			return damaged(damage, "a record cut short", at);
		}
		std::memcpy(&size, bytes.data() + at, sizeof size);
		std::memcpy(&crc, bytes.data() + at + 4, sizeof crc);
		if (size == 0)
			break;
		if (contents->ended)
			return damaged(damage, "a record after the end record", at);
		if (size <= journal::kRecordHead || size > bytes.size() - at)
			return damaged(damage, "a record of an impossible size", at);
		const std::string_view body =
		    bytes.substr(at + journal::kRecordHead, size - journal::kRecordHead);
		if ((crc32_update(0xffffffffu, body.data(), body.size()) ^ 0xffffffffu) != crc)
			return damaged(damage, "a record whose checksum does not match", at);
		const uint8 kind = static_cast<uint8>(body[0]);
		FieldReader in(body.substr(1));
		if (!header && kind != journal::kHeader)
			return damaged(damage, "no header record", at);
		switch (kind) {
			case journal::kHeader: {
				if (header)
					return damaged(damage, "a second header record", at);
				header = true;
				const uint32 version = in.get32();
				if (version != journal::kVersion)
					return damaged(damage,
					               "a journal of version " + std::to_string(version) +
					                   ", which this wellkit cannot read",
					               at);
				contents->operation = in.get64();
				contents->part = in.get32();
				contents->started_seconds = static_cast<int64>(in.get64());
				contents->started_nanoseconds = in.get32();
				contents->user = in.get32();
				contents->process = in.get32();
				contents->addon = in.get_bytes();
				break;
			}
			case journal::kString: contents->strings.push_back(in.get_bytes()); break;
			case journal::kFile: {
				JournalContents::File file;
				file.device = in.get64();
				file.inode = in.get64();
				file.path = in.get_bytes();
				if (file.path.empty() || file.path[0] != '/')
					return damaged(damage, "a file record without an absolute path", at);
				contents->files.push_back(std::move(file));
				break;
			}
			case journal::kChange: {
				if (contents->files.empty())
					return damaged(damage, "a change before any file record", at);
				JournalContents::Change change;
				change.file = static_cast<uint32>(contents->files.size() - 1);
				change.name = in.get32();
				change.before = in.get32();
				change.after = in.get32();
				const size_t strings = contents->strings.size();
				if (change.name >= strings ||
				    (change.before != kNoValue && change.before >= strings) ||
				    (change.after != kNoValue && change.after >= strings))
					return damaged(damage, "a change that names no recorded string", at);
				contents->changes.push_back(change);
				break;
			}
			case journal::kEnd:
				(void)in.get64();
				(void)in.get32();
				contents->ended = true;
				break;
			default: return damaged(damage, "a record of an unknown kind", at);
		}
		if (!in.whole())
			return damaged(damage, "a record whose fields do not fit it", at);
		at += size;
	}
	if (!header)
		return damaged(damage, "no header record", sizeof journal::kMagic);
	contents->recorded = true;
	return B_OK;
}

std::string journal_file_name(uint64 operation, uint32 part, bool undone)
{
	return kPrefix + std::to_string(operation) + "-" + std::to_string(part) +
	       (undone ? kUndone : kLive);
}

bool parse_journal_file_name(std::string_view name, uint64* operation, uint32* part, bool* undone)
{
	uint64 number = 0;
	uint64 part_number = 0;
	if (!take_prefix(&name, kPrefix) || !take_number(&name, &number) || !take_prefix(&name, "-") ||
	    !take_number(&name, &part_number) || part_number > 0xffffffffu)
		return false;
	if (name == kLive)
		*undone = false;
	else if (name == kUndone)
		*undone = true;
	else
		return false;
	*operation = number;
	*part = static_cast<uint32>(part_number);
	return true;
}

status_t open_journal_folder(const std::string& folder, bool create, int* fd, std::string* reason)
{
	*fd = -1;
	const size_t slash = folder.find_last_of('/');
	if (folder.empty() || folder[0] != '/' || slash == std::string::npos ||
	    slash + 1 == folder.size()) {
		*reason = "the undo journal's folder \"" + folder + "\" is not an absolute path";
		return B_BAD_VALUE;
	}
	const std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
	const std::string leaf = folder.substr(slash + 1);
	// The parent is wellkit's own state folder: made private, as the run
	// logs make it.
	std::string failed_at;
	if (create && make_folder_chain(parent, 0700, nullptr, &failed_at) != B_OK) {
		*reason = describe_errno("cannot make the undo journal's folder " + failed_at);
		return status_from_last_errno();
	}
	const int parent_fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (parent_fd < 0) {
		const status_t status = status_from_last_errno();
		if (status == B_ENTRY_NOT_FOUND && !create)
			return status;
		*reason = describe_errno("cannot open the folder " + parent);
		return status;
	}
	// Whoever may change the parent may put another folder in the
	// journal's place.
	struct stat parent_st;
	if (fstat(parent_fd, &parent_st) == 0 &&
	    (parent_st.st_uid != geteuid() || (parent_st.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
		*reason = "the folder " + parent + " that holds the undo journal " +
		          (parent_st.st_uid != geteuid() ? "belongs to another user"
		                                         : "can be written by other users") +
		          "; wellkit keeps its journal only in a folder of your own";
		close(parent_fd);
		return B_NOT_ALLOWED;
	}
	if (create && mkdirat(parent_fd, leaf.c_str(), 0700) != 0 && errno != EEXIST) {
		*reason = describe_errno("cannot make the undo journal's folder " + folder);
		const status_t status = status_from_last_errno();
		close(parent_fd);
		return status;
	}
	const int dir =
	    openat(parent_fd, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	const int open_error = errno;
	close(parent_fd);
	if (dir < 0) {
		errno = open_error;
		const status_t status = status_from_errno(open_error);
		if (status == B_ENTRY_NOT_FOUND && !create)
			return status;
		struct stat st;
		if ((open_error == ELOOP || open_error == ENOTDIR) && lstat(folder.c_str(), &st) == 0 &&
		    S_ISLNK(st.st_mode)) {
			*reason = "the undo journal's folder " + folder +
			          " is a symbolic link; wellkit keeps its journal only in a folder of "
			          "its own";
			return B_NOT_ALLOWED;
		}
		*reason = describe_errno("cannot open the undo journal's folder " + folder);
		return status;
	}
	struct stat st;
	if (fstat(dir, &st) != 0) {
		*reason = describe_errno("cannot look at the undo journal's folder " + folder);
		const status_t status = status_from_last_errno();
		close(dir);
		return status;
	}
	if (st.st_uid != geteuid()) {
		*reason = "the undo journal's folder " + folder + " belongs to another user (user " +
		          std::to_string(st.st_uid) +
		          "); wellkit keeps its journal only in a folder of "
		          "your own";
		close(dir);
		return B_NOT_ALLOWED;
	}
	if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
		*reason = "the undo journal's folder " + folder +
		          " can be written by other users; make it private (chmod 700) or remove it";
		close(dir);
		return B_NOT_ALLOWED;
	}
	if ((st.st_mode & 07777) != 0700)
		(void)fchmod(dir, 0700);
	*fd = dir;
	return B_OK;
}

status_t open_journal_file(int folder_fd, const std::string& folder, const std::string& name,
                           bool writable, int* fd, std::string* reason)
{
	*fd = -1;
	const std::string path = folder + "/" + name;
	const int file =
	    openat(folder_fd, name.c_str(),
	           (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
	if (file < 0) {
		*reason = errno == ELOOP ? "the journal file " + path + " is a symbolic link"
		                         : describe_errno("cannot open the journal file " + path);
		return status_from_last_errno();
	}
	struct stat st;
	if (fstat(file, &st) != 0) {
		*reason = describe_errno("cannot look at the journal file " + path);
		const status_t status = status_from_last_errno();
		close(file);
		return status;
	}
	if (!S_ISREG(st.st_mode)) {
		*reason = "the journal file " + path + " is not a plain file";
		close(file);
		return B_NOT_ALLOWED;
	}
	if (st.st_uid != geteuid()) {
		*reason = "the journal file " + path + " belongs to another user (user " +
		          std::to_string(st.st_uid) + ")";
		close(file);
		return B_NOT_ALLOWED;
	}
	*fd = file;
	return B_OK;
}

status_t list_journal_files(int folder_fd, std::vector<JournalEntry>* entries)
{
	entries->clear();
	const int copy = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
	if (copy < 0)
		return status_from_last_errno();
	DIR* dir = fdopendir(copy);
	if (dir == nullptr) {
		const status_t status = status_from_last_errno();
		close(copy);
		return status;
	}
	rewinddir(dir);
	while (const dirent* entry = readdir(dir)) {
		JournalEntry found;
		if (!parse_journal_file_name(entry->d_name, &found.operation, &found.part, &found.undone))
			continue;
		found.name = entry->d_name;
		struct stat st;
		if (fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
			found.size = static_cast<uint64>(st.st_size);
		entries->push_back(std::move(found));
	}
	closedir(dir);
	std::sort(entries->begin(), entries->end(), [](const JournalEntry& a, const JournalEntry& b) {
		return a.operation != b.operation ? a.operation < b.operation : a.part < b.part;
	});
	return B_OK;
}

JournalLock::JournalLock(int fd) : fd_(fd)
{
	while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
	}
}

JournalLock::~JournalLock()
{
	(void)flock(fd_, LOCK_UN);
}

void prune_journal(int folder_fd, size_t max_operations, uint64 max_bytes, uint64 keep)
{
	std::vector<JournalEntry> entries;
	if (list_journal_files(folder_fd, &entries) != B_OK)
		return;
	std::map<uint64, uint64> sizes;
	uint64 total = 0;
	for (const JournalEntry& entry : entries) {
		sizes[entry.operation] += entry.size;
		total += entry.size;
	}
	// Whether a process still writes a file of the operation: its writer
	// holds the file locked until the operation ends.
	const auto running = [&](uint64 operation) {
		for (const JournalEntry& entry : entries) {
			if (entry.operation != operation)
				continue;
			const int fd = openat(folder_fd, entry.name.c_str(),
			                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
			if (fd < 0)
				continue;
			const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
			close(fd);
			if (busy)
				return true;
		}
		return false;
	};
	size_t operations = sizes.size();
	for (const auto& [operation, size] : sizes) {
		if (operation == keep || (operations <= max_operations && total <= max_bytes))
			break;
		// An operation still running is left to end; it is dropped later.
		if (running(operation))
			continue;
		for (const JournalEntry& entry : entries) {
			if (entry.operation == operation)
				(void)unlinkat(folder_fd, entry.name.c_str(), 0);
		}
		operations--;
		total -= size;
	}
}

} // namespace wellkit
