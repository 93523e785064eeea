// The journal's writer: one operation's file, mapped into memory so that a
// record costs no system call and still reaches the file (the page cache)
// before the change it records, however the process ends. The file grows
// in steps reserved with fallocate, so that a full disk is a failed step,
// never a fault on a mapped page; where the file system cannot reserve or
// map, each record is written with pwrite instead. Only a window of the
// file is mapped at a time: the pages written before it stay in the page
// cache, not in the process.
#include <ChangeJournal.h>

#include "EarlierValues.h"
#include "JournalFiles.h"
#include "JournalledChange.h"

#include <ErrnoStatus.h>
#include <FaultInjection.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace wellkit {

namespace {

using journal::kNoValue;

// The file's first reserve, and the largest step it grows by.
constexpr size_t kFirstReserve = size_t(256) << 10;
constexpr size_t kLargestStep = size_t(16) << 20;
// The part of the file mapped at a time (more when one record is larger).
constexpr size_t kWindow = size_t(1) << 20;
// The files changed last whose last change is remembered, to tell whether
// values read ahead of a file's first change are still its earlier ones:
// more than the open-ahead reads ahead.
constexpr size_t kTouchedFiles = 128;
// The slots the moments of those changes are also kept in by a hash of
// the file's identity.
constexpr size_t kTouchedSlots = 1024;

size_t touched_slot(uint64 device, uint64 inode)
{
	return size_t((inode ^ device * 0x9e3779b97f4a7c15u) % kTouchedSlots);
}

size_t page_size()
{
	static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
	return size;
}

size_t round_up_to_page(size_t size)
{
	return (size + page_size() - 1) / page_size() * page_size();
}

class Writer {
public:
	// Whether an operation is being journalled; read without the mutex
	// first, so a process that journals nothing pays one load a change.
	std::atomic<bool> active{false};
	// The journal's moment (journal_moment): stepped once each change has
	// been made, never reset.
	std::atomic<uint64> moment{0};

	status_t begin(const std::string& folder, const std::string& addon, std::string* reason);
	status_t share(std::string* reason);
	void join(uint32 part);
	ChangeJournal::Outcome end();

	// Records the change of `name` on the node behind store to `after`
	// (nullptr: removed), then makes it with `make`.
	template <typename Change>
	status_t change(AttributeStore& store, const std::string& host_path, NodeIdentity* identity,
	                const char* name, const std::string_view* after, Change&& make);

private:
	status_t fail(status_t status, const std::string& what);
	status_t fail_to_write();
	status_t make_file();
	// Makes room for `size` more bytes at used_: reserved in the file, and
	// inside the mapped window.
	status_t room(size_t size);
	status_t reserve(size_t need);
	// Maps the window of the file from the page that holds used_ to at
	// least `end`, in place of the one before.
	status_t map_window(size_t end);
	status_t append(std::string_view record);
	void take_back(size_t from);
	// The id of a name or of a value written: recorded once an operation
	// (an 'S' record the first time), then looked up. *kept views the
	// string recorded, which lives until forget_part().
	status_t shared_id(std::string_view bytes, uint32* id, std::string_view* kept);
	// A new 'S' record of the bytes, and its id.
	status_t record_string(std::string_view bytes, uint32* id);
	bool same_file(const AttributeStore& store, const std::string& host_path,
	               const NodeIdentity* identity) const;
	status_t note_file(AttributeStore& store, const std::string& host_path,
	                   const NodeIdentity* identity);
	// Whether this operation changed the file since `since` (a moment), or
	// may have: its last changes are no longer remembered.
	bool touched_since(const NodeIdentity& file, uint64 since) const;
	// Fills *identity in from a stat of the store's descriptor.
	status_t identify(const AttributeStore& store, const std::string& host_path,
	                  NodeIdentity* identity);
	// The ids of the name and of the value after the change, recorded
	// where they are not yet; the place the change has among the file's
	// changes (see Step), null past the places remembered.
	struct Step;
	status_t change_ids(std::string_view name, const std::string_view* after, uint32* name_id,
	                    uint32* after_id, Step** step);
	// The id of what `name` holds on the file before this change (kNoValue:
	// nothing), recorded where it is not known yet.
	status_t old_value(AttributeStore& store, const NodeIdentity* identity, const char* name,
	                   std::string_view name_bytes, uint32 name_id, const std::string_view* after,
	                   uint32 after_id, uint32* before_id);
	status_t record(AttributeStore& store, const std::string& host_path, NodeIdentity* identity,
	                const char* name, const std::string_view* after, size_t* at, uint32* name_id,
	                uint32* after_id);
	void reset();
	void let_go_of_file();
	// Forgets what this process's part of the operation has counted, the
	// changed file it was noting, and the strings it has recorded.
	void forget_part();

	std::mutex mutex_;
	int folder_fd_ = -1;
	std::string folder_;
	std::string addon_;
	timespec started_ = {};

	// The operation's file, once made: the bytes reserved and the bytes
	// used, and the window of it mapped (nullptr: none yet, or records are
	// written with pwrite).
	int fd_ = -1;
	uint64 operation_ = 0;
	uint32 part_ = 0;
	std::string name_;
	bool written_ = false;
	size_t capacity_ = 0;
	size_t used_ = 0;
	char* map_ = nullptr;
	size_t map_offset_ = 0;
	size_t map_length_ = 0;

	// The first failure of the journal; every later change is refused.
	status_t failure_ = B_OK;
	std::string reason_;
	size_t changes_ = 0;
	size_t refused_ = 0;

	// The file the last change was made to: by its identity when the
	// caller gave one, else by descriptor, and by path.
	bool file_known_ = false;
	bool file_by_identity_ = false;
	int file_fd_ = -1;
	NodeIdentity file_identity_;
	std::string file_path_;
	// The names the file had before this operation changed it, listed
	// once, so that a value that is not there is not read.
	bool file_listed_ = false;
	std::vector<std::string> file_names_;
	// What this operation left on the file, by name id: the value's id
	// (kNoValue: removed). Nothing needs reading for these.
	std::vector<std::pair<uint32, uint32>> file_left_;
	// Whether the names are read without a listing first: a listing saves
	// the reads of values a file does not have (fresh files), and is one
	// call too many where the values are there (every value replaced).
	// Each file goes the way the one before would have been cheaper.
	bool read_directly_ = false;
	// The file's names and values were read ahead (NodeIdentity::earlier)
	// and nothing of this operation changed it since: they are taken in
	// place of the listing and the reads.
	bool file_earlier_ = false;
	// The files changed last, by identity, each with the moment of its
	// last change (0: none yet), the newest at touched_next_ - 1; the
	// latest moment of those forgotten.
	struct Touched {
		uint64 device = 0;
		uint64 inode = 0;
		uint64 moment = 0;
	};
	std::array<Touched, kTouchedFiles> touched_;
	size_t touched_count_ = 0;
	size_t touched_next_ = 0;
	uint64 touched_forgotten_ = 0;
	// By touched_slot() of a file's identity, the latest moment of a change
	// to any file of that slot: a file whose slot holds none after a
	// moment was not changed after it, which needs no look through
	// touched_.
	std::array<uint64, kTouchedSlots> touched_slots_{};
	// The value read last, its storage kept for the next.
	std::string old_;
	// For each name, the value the last file held before its change and
	// its id: files often held the same one, which is then not recorded
	// again.
	struct LastOld {
		uint32 name = 0;
		uint32 id = kNoValue;
		std::string bytes;
	};
	std::vector<LastOld> last_old_;

	// The shared strings recorded, by their ids, and the next id.
	std::deque<std::string> strings_;
	uint32 next_string_ = 0;
	std::unordered_map<std::string_view, uint32> string_ids_;
	journal::RecordBuilder builder_;

	// The changes made to the file before, by their place among its
	// changes (the first kSteps): a paste makes the same changes, the same
	// names to the same values in the same order, to file after file, so
	// the change at the same place of the file before is tried first, its
	// bytes compared, before the ids are looked up. With it the change
	// record it made last, whose bytes depend on its three ids alone.
	static constexpr size_t kSteps = 64;
	static constexpr size_t kChangeRecord = journal::kRecordHead + 1 + 3 * sizeof(uint32);
	struct Step {
		// Views of strings_.
		std::string_view name;
		uint32 name_id = 0;
		bool removal = false;
		std::string_view after;
		uint32 after_id = kNoValue;
		bool recorded = false;
		uint32 before_id = kNoValue;
		std::array<char, kChangeRecord> record{};
	};
	std::vector<Step> steps_;
	// The place of the file's next change.
	size_t next_step_ = 0;
};

Writer& writer()
{
	// Never destroyed: a thread may still change an attribute while the
	// process exits.
	static Writer* const instance = new Writer;
	return *instance;
}

status_t Writer::begin(const std::string& folder, const std::string& addon, std::string* reason)
{
	std::lock_guard<std::mutex> lock(mutex_);
	reset();
	int fd = -1;
	const status_t status = open_journal_folder(folder, true, &fd, reason);
	if (status != B_OK)
		return status;
	folder_fd_ = fd;
	folder_ = folder;
	addon_ = addon;
	(void)clock_gettime(CLOCK_REALTIME, &started_);
	active.store(true, std::memory_order_release);
	return B_OK;
}

void Writer::reset()
{
	active.store(false, std::memory_order_release);
	let_go_of_file();
	if (folder_fd_ >= 0)
		close(folder_fd_);
	folder_fd_ = -1;
	folder_.clear();
	addon_.clear();
	operation_ = 0;
	part_ = 0;
	name_.clear();
	failure_ = B_OK;
	reason_.clear();
	forget_part();
}

status_t Writer::fail(status_t status, const std::string& what)
{
	if (failure_ == B_OK) {
		failure_ = status == B_OK ? B_ERROR : status;
		reason_ = what;
	}
	return failure_;
}

status_t Writer::fail_to_write()
{
	return fail(status_from_last_errno(), "cannot write the journal file " + folder_ + "/" + name_ +
	                                          ": " + std::strerror(errno));
}

status_t Writer::make_file()
{
	{
		// Under the folder's lock: the number after the newest operation's,
		// and the file made before anyone else takes that number. A process
		// that joined an operation has its number already.
		JournalLock folder_lock(folder_fd_);
		if (operation_ == 0) {
			std::vector<JournalEntry> entries;
			const status_t listed = list_journal_files(folder_fd_, &entries);
			if (listed != B_OK)
				return fail(listed, "cannot list the undo journal's folder " + folder_ + ": " +
				                        std::strerror(errno));
			operation_ = entries.empty() ? 1 : entries.back().operation + 1;
		}
		name_ = journal_file_name(operation_, part_, false);
		fd_ = openat(folder_fd_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
		             0600);
		if (fd_ < 0)
			return fail(status_from_last_errno(), "cannot make the journal file " + folder_ + "/" +
			                                          name_ + ": " + std::strerror(errno));
		(void)fchmod(fd_, 0600);
		// Held while the operation runs: an undo sees that it is running.
		(void)flock(fd_, LOCK_EX);
	}
	status_t status = reserve(kFirstReserve);
	if (status == B_OK && !written_)
		status = map_window(kFirstReserve);
	if (status != B_OK)
		return status;
	builder_.start(journal::kHeader);
	builder_.add32(journal::kVersion);
	builder_.add64(operation_);
	builder_.add32(part_);
	builder_.add64(static_cast<uint64>(started_.tv_sec));
	builder_.add32(static_cast<uint32>(started_.tv_nsec));
	builder_.add32(static_cast<uint32>(geteuid()));
	builder_.add32(static_cast<uint32>(getpid()));
	builder_.add_bytes(addon_);
	// The header first, after room for the mark; the mark last, so that a
	// file with a mark always has its header. The first window begins at
	// the file's start.
	used_ = sizeof journal::kMagic;
	status = append(builder_.finish());
	if (status != B_OK)
		return status;
	if (!written_) {
		std::atomic_signal_fence(std::memory_order_release);
		std::memcpy(map_, journal::kMagic, sizeof journal::kMagic);
		return B_OK;
	}
	for (;;) {
		const ssize_t done = pwrite(fd_, journal::kMagic, sizeof journal::kMagic, 0);
		if (done == ssize_t(sizeof journal::kMagic))
			return B_OK;
		if (done < 0 && errno == EINTR)
			continue;
		if (done >= 0)
			errno = EIO;
		return fail_to_write();
	}
}

status_t Writer::reserve(size_t need)
{
	if (written_ || need <= capacity_)
		return B_OK;
	size_t grown = capacity_ == 0 ? kFirstReserve : capacity_ + std::min(capacity_, kLargestStep);
	grown = round_up_to_page(std::max(grown, need));
	const int reserved = fallocate(fd_, 0, off_t(capacity_), off_t(grown - capacity_));
	if (reserved != 0 && (errno == EOPNOTSUPP || errno == ENOSYS) && capacity_ == 0) {
		// No reserve on this file system: every record is written instead.
		written_ = true;
		return B_OK;
	}
	if (reserved != 0)
		return fail_to_write();
	capacity_ = grown;
	return B_OK;
}

status_t Writer::map_window(size_t end)
{
	// From the page that holds used_, so that the record there, and one
	// that a failed change takes back, is inside it; as far as the reserve
	// goes.
	const size_t offset = used_ / page_size() * page_size();
	const size_t length =
	    std::min(std::max(kWindow, round_up_to_page(end - offset)), capacity_ - offset);
	void* map = fault_should_fail("storage.journal_map")
	                ? MAP_FAILED
	                : mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, off_t(offset));
	if (map == MAP_FAILED && map_ == nullptr) {
		// The file cannot be mapped at all (its first window): the reserve
		// is given back and records are written.
		(void)ftruncate(fd_, 0);
		capacity_ = 0;
		written_ = true;
		return B_OK;
	}
	if (map == MAP_FAILED)
		return fail(status_from_last_errno(), "cannot map the journal file " + folder_ + "/" +
		                                          name_ + ": " + std::strerror(errno));
	if (map_ != nullptr)
		(void)munmap(map_, map_length_);
	map_ = static_cast<char*>(map);
	map_offset_ = offset;
	map_length_ = length;
	return B_OK;
}

status_t Writer::room(size_t size)
{
	const size_t end = used_ + size;
	if (written_ || (end <= capacity_ && end <= map_offset_ + map_length_))
		return B_OK;
	status_t status = reserve(end);
	if (status == B_OK && !written_ && end > map_offset_ + map_length_)
		status = map_window(end);
	return status;
}

status_t Writer::append(std::string_view record)
{
	const status_t status = room(record.size());
	if (status != B_OK)
		return status;
	if (written_) {
		size_t done = 0;
		while (done < record.size()) {
			const ssize_t wrote =
			    pwrite(fd_, record.data() + done, record.size() - done, off_t(used_ + done));
			if (wrote < 0 && errno == EINTR)
				continue;
			if (wrote <= 0) {
				if (wrote == 0)
					errno = EIO;
				const int error = errno;
				(void)ftruncate(fd_, off_t(used_));
				errno = error;
				return fail_to_write();
			}
			done += size_t(wrote);
		}
		used_ += record.size();
		return B_OK;
	}
	// The size goes in last: a process killed before it leaves a size of
	// 0, where the records end.
	char* at = map_ + (used_ - map_offset_);
	std::memcpy(at + 4, record.data() + 4, record.size() - 4);
	std::atomic_signal_fence(std::memory_order_release);
	std::memcpy(at, record.data(), 4);
	used_ += record.size();
	return B_OK;
}

void Writer::take_back(size_t from)
{
	if (!written_) {
		// The size first, so that what follows is never read as a record.
		char* at = map_ + (from - map_offset_);
		std::memset(at, 0, 4);
		std::atomic_signal_fence(std::memory_order_release);
		std::memset(at, 0, used_ - from);
	} else {
		(void)ftruncate(fd_, off_t(from));
	}
	used_ = from;
}

status_t Writer::record_string(std::string_view bytes, uint32* id)
{
	builder_.start(journal::kString);
	builder_.add_bytes(bytes);
	const status_t status = append(builder_.finish());
	if (status != B_OK)
		return status;
	*id = next_string_++;
	return B_OK;
}

status_t Writer::shared_id(std::string_view bytes, uint32* id, std::string_view* kept)
{
	const auto found = string_ids_.find(bytes);
	if (found != string_ids_.end()) {
		*id = found->second;
		*kept = found->first;
		return B_OK;
	}
	const status_t status = record_string(bytes, id);
	if (status != B_OK)
		return status;
	strings_.emplace_back(bytes);
	*kept = strings_.back();
	string_ids_.emplace(*kept, *id);
	return B_OK;
}

bool Writer::same_file(const AttributeStore& store, const std::string& host_path,
                       const NodeIdentity* identity) const
{
	if (!file_known_ || file_by_identity_ != (identity != nullptr) || host_path != file_path_)
		return false;
	if (identity != nullptr)
		return identity->device == file_identity_.device && identity->inode == file_identity_.inode;
	return store.descriptor() == file_fd_;
}

status_t Writer::identify(const AttributeStore& store, const std::string& host_path,
                          NodeIdentity* identity)
{
	struct stat st;
	if (fstat(store.descriptor(), &st) != 0)
		return fail(status_from_last_errno(),
		            "cannot look at " + host_path + ": " + std::strerror(errno));
	identity->device = static_cast<uint64>(st.st_dev);
	identity->inode = static_cast<uint64>(st.st_ino);
	identity->known = true;
	return B_OK;
}

status_t Writer::note_file(AttributeStore& store, const std::string& host_path,
                           const NodeIdentity* identity)
{
	NodeIdentity known;
	if (identity != nullptr) {
		known = *identity;
	} else {
		const status_t status = identify(store, host_path, &known);
		if (status != B_OK)
			return status;
	}
	std::string_view path = host_path;
	char buffer[4096];
	if (path.empty() || path[0] != '/') {
		// The journal names files by absolute paths: the kernel's name of
		// the open node.
		const std::string proc = "/proc/self/fd/" + std::to_string(store.descriptor());
		const ssize_t got = readlink(proc.c_str(), buffer, sizeof buffer);
		if (got <= 0 || size_t(got) >= sizeof buffer || buffer[0] != '/')
			return fail(B_BAD_VALUE, "cannot name the file " + host_path + " for the journal");
		path = std::string_view(buffer, size_t(got));
	}
	builder_.start(journal::kFile);
	builder_.add64(known.device);
	builder_.add64(known.inode);
	builder_.add_bytes(path);
	const status_t status = append(builder_.finish());
	if (status != B_OK)
		return status;
	file_known_ = true;
	file_by_identity_ = identity != nullptr;
	file_fd_ = store.descriptor();
	file_identity_ = known;
	file_path_ = host_path;
	file_left_.clear();
	next_step_ = 0;
	// What was read ahead stands for the listing and the values, unless
	// this operation changed the file after it was read (the file was
	// selected twice, or under two names).
	const EarlierValues* earlier = identity != nullptr ? identity->earlier : nullptr;
	file_earlier_ =
	    earlier != nullptr && earlier->listed() && !touched_since(known, earlier->moment());
	if (touched_count_ == touched_.size())
		touched_forgotten_ = std::max(touched_forgotten_, touched_[touched_next_].moment);
	else
		touched_count_++;
	touched_[touched_next_] = Touched{known.device, known.inode, 0};
	touched_next_ = (touched_next_ + 1) % touched_.size();
	// One listing tells which values there are to read; a file whose
	// names cannot be listed has each value read instead.
	file_listed_ = !file_earlier_ && !read_directly_ && store.list(&file_names_) == B_OK;
	return B_OK;
}

bool Writer::touched_since(const NodeIdentity& file, uint64 since) const
{
	if (touched_forgotten_ > since)
		return true;
	if (touched_slots_[touched_slot(file.device, file.inode)] <= since)
		return false;
	// Newest first. Only the newest file's moment moves, and only forward,
	// so the moments never fall from older to newer (0, a file whose first
	// change was refused, aside): once one is not after `since`, none
	// older is.
	size_t at = touched_next_;
	for (size_t i = 0; i < touched_count_; i++) {
		at = (at == 0 ? touched_.size() : at) - 1;
		const Touched& touched = touched_[at];
		if (touched.moment == 0)
			continue;
		if (touched.moment <= since)
			return false;
		if (touched.device == file.device && touched.inode == file.inode)
			return true;
	}
	return false;
}

status_t Writer::old_value(AttributeStore& store, const NodeIdentity* identity, const char* name,
                           std::string_view name_bytes, uint32 name_id,
                           const std::string_view* after, uint32 after_id, uint32* before_id)
{
	*before_id = kNoValue;
	for (const auto& [left_name, left_value] : file_left_) {
		if (left_name == name_id) {
			*before_id = left_value;
			return B_OK;
		}
	}
	// The value as read ahead, or else as read into old_.
	std::string_view old;
	EarlierValues::Found earlier = EarlierValues::Found::kUnread;
	if (file_earlier_ && identity != nullptr && identity->earlier != nullptr) {
		earlier = identity->earlier->find(name_bytes, &old);
		if (earlier == EarlierValues::Found::kAbsent)
			return B_OK;
	} else if (file_listed_) {
		const bool listed =
		    std::find(file_names_.begin(), file_names_.end(), name) != file_names_.end();
		read_directly_ = read_directly_ || listed;
		if (!listed)
			return B_OK;
	}
	if (earlier != EarlierValues::Found::kValue) {
		const status_t read = store.read(name, &old_);
		if (read == B_ENTRY_NOT_FOUND) {
			read_directly_ = false;
			return B_OK;
		}
		if (read != B_OK)
			return read;
		old = old_;
	}
	// The value it already holds, as a paste again leaves it; or the one
	// the last file held.
	if (after != nullptr && old == *after) {
		*before_id = after_id;
		return B_OK;
	}
	auto last = std::find_if(last_old_.begin(), last_old_.end(),
	                         [&](const LastOld& entry) { return entry.name == name_id; });
	if (last != last_old_.end() && last->bytes == old) {
		*before_id = last->id;
		return B_OK;
	}
	const status_t status = record_string(old, before_id);
	if (status != B_OK)
		return status;
	if (last == last_old_.end())
		last = last_old_.insert(last_old_.end(), LastOld{name_id, kNoValue, std::string()});
	last->id = *before_id;
	last->bytes = old;
	return B_OK;
}

status_t Writer::change_ids(std::string_view name, const std::string_view* after, uint32* name_id,
                            uint32* after_id, Step** step)
{
	*step = nullptr;
	const size_t place = next_step_++;
	if (place < steps_.size()) {
		Step& before = steps_[place];
		if (before.name == name && before.removal == (after == nullptr) &&
		    (after == nullptr || before.after == *after)) {
			*name_id = before.name_id;
			*after_id = before.after_id;
			*step = &before;
			return B_OK;
		}
	}
	Step made;
	status_t status = shared_id(name, name_id, &made.name);
	*after_id = kNoValue;
	if (status == B_OK && after != nullptr)
		status = shared_id(*after, after_id, &made.after);
	// Only the first kSteps places are remembered, each once the one
	// before it is.
	if (status != B_OK || place > steps_.size() || place >= kSteps)
		return status;
	made.name_id = *name_id;
	made.removal = after == nullptr;
	made.after_id = *after_id;
	if (place == steps_.size())
		steps_.push_back(made);
	else
		steps_[place] = made;
	*step = &steps_[place];
	return B_OK;
}

status_t Writer::record(AttributeStore& store, const std::string& host_path, NodeIdentity* identity,
                        const char* name, const std::string_view* after, size_t* at,
                        uint32* name_id, uint32* after_id)
{
	if (failure_ != B_OK)
		return failure_;
	status_t status = fd_ >= 0 ? B_OK : make_file();
	if (status == B_OK && identity != nullptr && !identity->known)
		status = identify(store, host_path, identity);
	if (status == B_OK && !same_file(store, host_path, identity))
		status = note_file(store, host_path, identity);
	const std::string_view name_bytes(name);
	Step* step = nullptr;
	*after_id = kNoValue;
	if (status == B_OK)
		status = change_ids(name_bytes, after, name_id, after_id, &step);
	uint32 before_id = kNoValue;
	if (status == B_OK)
		status =
		    old_value(store, identity, name, name_bytes, *name_id, after, *after_id, &before_id);
	if (status != B_OK)
		// A value that cannot be read cannot be kept, so the change is not
		// made; the journal itself is sound and records the next one.
		return status;
	*at = used_;
	if (step != nullptr && step->recorded && step->before_id == before_id)
		return append(std::string_view(step->record.data(), step->record.size()));
	builder_.start(journal::kChange);
	builder_.add32(*name_id);
	builder_.add32(before_id);
	builder_.add32(*after_id);
	const std::string_view made = builder_.finish();
	if (step != nullptr && made.size() == step->record.size()) {
		std::memcpy(step->record.data(), made.data(), made.size());
		step->recorded = true;
		step->before_id = before_id;
	}
	return append(made);
}

template <typename Change>
status_t Writer::change(AttributeStore& store, const std::string& host_path, NodeIdentity* identity,
                        const char* name, const std::string_view* after, Change&& make)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!active.load(std::memory_order_relaxed))
		return make();
	size_t at = 0;
	uint32 name_id = 0;
	uint32 after_id = kNoValue;
	status_t status = record(store, host_path, identity, name, after, &at, &name_id, &after_id);
	if (status != B_OK) {
		refused_++;
		return status;
	}
	status = make();
	// Stepped once the call is over, whatever it gave: a value read ahead
	// on another thread before this moment may be older than this change.
	const uint64 now = moment.fetch_add(1, std::memory_order_acq_rel) + 1;
	Touched& touched = touched_[(touched_next_ + touched_.size() - 1) % touched_.size()];
	touched.moment = now;
	touched_slots_[touched_slot(touched.device, touched.inode)] = now;
	if (status != B_OK) {
		take_back(at);
		return status;
	}
	changes_++;
	const auto left = std::find_if(file_left_.begin(), file_left_.end(),
	                               [&](const auto& entry) { return entry.first == name_id; });
	if (left != file_left_.end())
		left->second = after_id;
	else
		file_left_.emplace_back(name_id, after_id);
	return B_OK;
}

status_t Writer::share(std::string* reason)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!active.load(std::memory_order_relaxed))
		return B_OK;
	if (fd_ < 0 && failure_ == B_OK)
		(void)make_file();
	*reason = reason_;
	return failure_;
}

void Writer::let_go_of_file()
{
	if (map_ != nullptr)
		(void)munmap(map_, map_length_);
	if (fd_ >= 0)
		close(fd_);
	fd_ = -1;
	written_ = false;
	capacity_ = 0;
	used_ = 0;
	map_ = nullptr;
	map_offset_ = 0;
	map_length_ = 0;
}

void Writer::join(uint32 part)
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!active.load(std::memory_order_relaxed) || operation_ == 0)
		return;
	// The parent's file and its mapping stay the parent's; this process
	// starts a file of its own, with strings of its own.
	let_go_of_file();
	part_ = part;
	name_.clear();
	forget_part();
}

void Writer::forget_part()
{
	changes_ = 0;
	refused_ = 0;
	file_known_ = false;
	file_by_identity_ = false;
	file_fd_ = -1;
	file_identity_ = NodeIdentity();
	file_path_.clear();
	file_listed_ = false;
	file_names_.clear();
	file_left_.clear();
	read_directly_ = false;
	file_earlier_ = false;
	touched_count_ = 0;
	touched_next_ = 0;
	touched_forgotten_ = 0;
	touched_slots_.fill(0);
	last_old_.clear();
	steps_.clear();
	next_step_ = 0;
	string_ids_.clear();
	strings_.clear();
	next_string_ = 0;
}

ChangeJournal::Outcome Writer::end()
{
	std::lock_guard<std::mutex> lock(mutex_);
	ChangeJournal::Outcome outcome;
	if (folder_fd_ < 0)
		return outcome;
	active.store(false, std::memory_order_release);
	outcome.changes = changes_;
	outcome.refused = refused_;
	outcome.failure = failure_;
	outcome.reason = reason_;
	if (fd_ >= 0 && changes_ == 0) {
		(void)unlinkat(folder_fd_, name_.c_str(), 0);
	} else if (fd_ >= 0) {
		timespec now = {};
		(void)clock_gettime(CLOCK_REALTIME, &now);
		builder_.start(journal::kEnd);
		builder_.add64(static_cast<uint64>(now.tv_sec));
		builder_.add32(static_cast<uint32>(now.tv_nsec));
		// Without room for it the file ends where the process would have
		// been killed: still whole.
		const bool failed = failure_ != B_OK;
		if (!failed)
			(void)append(builder_.finish());
		if (map_ != nullptr)
			(void)munmap(map_, map_length_);
		map_ = nullptr;
		(void)ftruncate(fd_, off_t(used_));
		if (fdatasync(fd_) != 0 && outcome.failure == B_OK) {
			outcome.failure = status_from_last_errno();
			outcome.reason = "cannot sync the journal file " + folder_ + "/" + name_ + ": " +
			                 std::strerror(errno);
		}
		(void)fsync(folder_fd_);
	}
	if (fd_ >= 0) {
		close(fd_);
		fd_ = -1;
		// A joined part leaves the bounds to the process that shared the
		// operation, which ends its own part once every joined one has
		// ended: the parts ending at once would otherwise each list the
		// folder in turn under its lock.
		if (part_ == 0) {
			JournalLock folder_lock(folder_fd_);
			prune_journal(folder_fd_, ChangeJournal::kMaxOperations, ChangeJournal::kMaxBytes,
			              operation_);
		}
	}
	reset();
	return outcome;
}

} // namespace

status_t ChangeJournal::begin(const std::string& folder, const std::string& addon,
                              std::string* reason)
{
	return writer().begin(folder, addon, reason);
}

status_t ChangeJournal::share(std::string* reason)
{
	return writer().share(reason);
}

void ChangeJournal::join(uint32 part)
{
	writer().join(part);
}

ChangeJournal::Outcome ChangeJournal::end()
{
	return writer().end();
}

bool journal_moment(uint64* moment)
{
	Writer& journal = writer();
	// The moment first: an operation that begins after it is looked at
	// has made no change yet.
	*moment = journal.moment.load(std::memory_order_acquire);
	return journal.active.load(std::memory_order_acquire);
}

status_t journalled_write(AttributeStore& store, const std::string& host_path, const char* name,
                          const char* data, size_t size, NodeIdentity* identity)
{
	AttributeStore::HostName host;
	const status_t status = host.set(name);
	if (status != B_OK)
		return status;
	return journalled_write(store, host_path, host, data, size, identity);
}

status_t journalled_write(AttributeStore& store, const std::string& host_path,
                          const AttributeStore::HostName& host, const char* data, size_t size,
                          NodeIdentity* identity)
{
	Writer& journal = writer();
	if (!journal.active.load(std::memory_order_acquire))
		return store.write(host, data, size);
	const std::string_view after(data, size);
	return journal.change(store, host_path, identity, host.name(), &after,
	                      [&] { return store.write(host, data, size); });
}

status_t journalled_remove(AttributeStore& store, const std::string& host_path, const char* name,
                           NodeIdentity* identity)
{
	Writer& journal = writer();
	if (!journal.active.load(std::memory_order_acquire))
		return store.remove(name);
	return journal.change(store, host_path, identity, name, nullptr,
	                      [&] { return store.remove(name); });
}

} // namespace wellkit
