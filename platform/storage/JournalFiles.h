// The undo journal's files: their names, their record format, and the
// private folder that holds them. Internal to the stand-in; the writer is
// ChangeJournal.cpp, the reader and the undo JournalUndo.cpp.
//
// One file a process's part of an operation, named
// "op-<OPERATION>-<PART>.journal" (".undone" in place of ".journal" once
// the operation was taken back), OPERATION and PART decimal. It starts
// with the 8 bytes "WKUNDO1\n", written once the header after them is
// whole (until then they are zero: a file of a process that recorded
// nothing), and then holds records, each
//   u32 size     the whole record in bytes, these 8 included
//   u32 crc      CRC-32 of everything after it
//   u8  kind     then the kind's fields,
// integers in the machine's byte order (the file never leaves it):
//   'H' header   u32 version, u64 operation, u32 part, s64 seconds and u32
//                nanoseconds of the start, u32 user, u32 process, u32
//                length and the add-on's name; always the first record
//   'S' string   u32 length and the bytes: a name or a value, the next
//                string id (0, 1, ...)
//   'F' file     u64 device, u64 inode, u32 length and the host path: the
//                file the changes after it were made to
//   'C' change   u32 name id, u32 id of the value before (kNoValue: there
//                was none), u32 id of the value the change left (kNoValue:
//                it removed the attribute); written before the change
//   'E' end      s64 seconds and u32 nanoseconds: the operation ended
//                cleanly; the file ends with it.
// A writer fills a record's size last, so a process killed while writing
// one leaves a size of 0 where it began: the records end at a size of 0 or
// at the end of the file, and what follows (a writer's unused reserve) is
// not read.
#ifndef WELLKIT_JOURNAL_FILES_H
#define WELLKIT_JOURNAL_FILES_H

#include <SupportDefs.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace wellkit {

namespace journal {

inline constexpr char kMagic[8] = {'W', 'K', 'U', 'N', 'D', 'O', '1', '\n'};
inline constexpr uint32 kVersion = 1;
inline constexpr uint32 kNoValue = 0xffffffffu;
inline constexpr size_t kRecordHead = 8;

enum Kind : uint8 {
	kHeader = 'H',
	kString = 'S',
	kFile = 'F',
	kChange = 'C',
	kEnd = 'E',
};

// Builds one record in a buffer: add its fields, then finish() fills in
// the size and the checksum. The buffer is kept from record to record, so
// that building one allocates nothing once it has held the largest.
class RecordBuilder {
public:
	// Starts a record of this kind.
	void start(Kind kind);
	void add32(uint32 value) { put(&value, sizeof value); }
	void add64(uint64 value) { put(&value, sizeof value); }
	// A u32 length and the bytes.
	void add_bytes(std::string_view bytes)
	{
		add32(static_cast<uint32>(bytes.size()));
		if (!bytes.empty())
			put(bytes.data(), bytes.size());
	}
	// The whole record, size and checksum filled in; valid until the next
	// start().
	std::string_view finish();

private:
	void put(const void* data, size_t size)
	{
		if (buffer_.size() - used_ < size)
			grow(size);
		std::memcpy(&buffer_[used_], data, size);
		used_ += size;
	}
	void grow(size_t size);

	std::string buffer_;
	size_t used_ = 0;
};

} // namespace journal

// What one journal file holds, as read.
struct JournalContents {
	struct File {
		uint64 device = 0;
		uint64 inode = 0;
		std::string path;
	};
	struct Change {
		uint32 file = 0;
		uint32 name = 0;
		uint32 before = journal::kNoValue;
		uint32 after = journal::kNoValue;
	};

	uint64 operation = 0;
	uint32 part = 0;
	int64 started_seconds = 0;
	uint32 started_nanoseconds = 0;
	uint32 user = 0;
	uint32 process = 0;
	std::string addon;
	std::vector<std::string> strings;
	std::vector<File> files;
	std::vector<Change> changes;
	// An end record closes the file: the writer was not cut short.
	bool ended = false;
	// The file holds its mark and header; false for a file whose writer
	// was killed before it recorded anything (parse_journal gives B_OK).
	bool recorded = false;
};

// Reads a whole journal file: B_OK with *contents filled, or B_BAD_VALUE
// with *damage saying what is wrong and at which byte when it is not a
// journal or is damaged: a bad magic or header, a
// record that runs past the end, a checksum that does not match, an
// unknown kind, a change before any file, an id that names no string, or
// bytes after the end record. *contents then holds what was read before
// the damage.
[[nodiscard]] status_t parse_journal(std::string_view bytes, JournalContents* contents,
                                     std::string* damage);

// "op-<operation>-<part>.journal", or ".undone" for an operation taken back.
std::string journal_file_name(uint64 operation, uint32 part, bool undone);
// The parts of such a name; false for any other name.
[[nodiscard]] bool parse_journal_file_name(std::string_view name, uint64* operation, uint32* part,
                                           bool* undone);

// Opens the journal's folder without following a link in its place, as a
// descriptor of the folder (O_DIRECTORY, close-on-exec). With create, makes
// it (0700) when it is missing, and its parent too. The folder must belong
// to this user and be writable by no one else; one that is not private
// (0700) but otherwise sound is made so. A folder that is missing, without
// create, is B_ENTRY_NOT_FOUND; any other refusal gives a status with a
// sentence in *reason naming the folder and what is wrong with it.
[[nodiscard]] status_t open_journal_folder(const std::string& folder, bool create, int* fd,
                                           std::string* reason);

// Opens a journal file in the folder without following a link, for
// reading (and writing, with writable), and checks that it is a regular
// file of this user. The reason names the file.
[[nodiscard]] status_t open_journal_file(int folder_fd, const std::string& folder,
                                         const std::string& name, bool writable, int* fd,
                                         std::string* reason);

// The journal files in the folder (by name), sorted by operation and part.
struct JournalEntry {
	std::string name;
	uint64 operation = 0;
	uint32 part = 0;
	bool undone = false;
	uint64 size = 0;
};
[[nodiscard]] status_t list_journal_files(int folder_fd, std::vector<JournalEntry>* entries);

// Holds an exclusive flock on a descriptor (the journal's folder) for as
// long as it lives: operations take their numbers and are dropped, and an
// undo runs, under it.
class JournalLock {
public:
	explicit JournalLock(int fd);
	~JournalLock();
	JournalLock(const JournalLock&) = delete;
	JournalLock& operator=(const JournalLock&) = delete;

private:
	int fd_;
};

// Removes the oldest operations' files until at most max_operations remain
// and their sizes add up to at most max_bytes, never removing `keep` (the
// operation just written) or one still running (a file of it is locked).
// Errors are ignored: a file left is removed next time. The caller holds
// the folder's lock.
void prune_journal(int folder_fd, size_t max_operations, uint64 max_bytes, uint64 keep);

} // namespace wellkit

#endif
