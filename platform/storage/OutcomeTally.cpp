// The process's tally of attribute and clipboard outcomes, and its text form.
#include <OutcomeTally.h>

#include <SameBytes.h>
#include <TextEscaping.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace wellkit {

namespace {

// The distinct host paths met, held compactly, since a paste onto 100,000
// files keeps each of them: a path is one record, its folder by number (a
// selection's files share a few folders) and then its leaf name and a NUL
// (a host path holds none), in blocks that are filled and never moved, and
// an open-addressed table of 4-byte slots, at most half full, finds it
// again. About 9 to 13 bytes a file beyond its leaf name, where a set of
// strings took some 125, and what a growth frees is one table, not the
// records. Bound: 65,536 blocks (4 GiB of records, hundreds of millions of
// files); a path met once they are full is counted as new each time.
class PathSet {
public:
	// Adds path; true when it was not yet in the set.
	bool insert(std::string_view path)
	{
		const void* const slash = memrchr(path.data(), '/', path.size());
		const std::string_view folder =
		    slash == nullptr
		        ? std::string_view()
		        : path.substr(
		              0, static_cast<size_t>(static_cast<const char*>(slash) - path.data()) + 1);
		const std::string_view leaf = path.substr(folder.size());
		const uint32_t id = folder_id(folder);
		if ((used_ + 1) * 2 > slots_.size())
			grow();
		size_t at = index_of(id, leaf);
		for (; slots_[at] != 0; at = (at + 1) & (slots_.size() - 1)) {
			if (holds(slots_[at] - 1, id, leaf))
				return false;
		}
		uint32_t locator = 0;
		if (!store(id, leaf, &locator))
			return true;
		// A slot holds its record's locator plus one, so that 0 is empty.
		slots_[at] = locator + 1;
		used_++;
		return true;
	}

private:
	static constexpr size_t kBlockBytes = 65536;
	static constexpr size_t kMaxBlocks = 65536;

	// The leaf's bytes eight at a time, then four, then the rest one by
	// one, each step a multiply, with the folder's number mixed in:
	// inlined, since a leaf is mostly a few bytes and an out-of-line hash
	// cost more than hashing them.
	size_t index_of(uint32_t id, std::string_view leaf) const
	{
		constexpr uint64_t kMultiplier = 0x9e3779b97f4a7c15ull;
		uint64_t hash = (id + 1) * kMultiplier ^ leaf.size();
		const char* bytes = leaf.data();
		size_t left = leaf.size();
		for (; left >= 8; bytes += 8, left -= 8) {
			uint64_t word;
			std::memcpy(&word, bytes, sizeof word);
			hash = (hash ^ word) * kMultiplier;
			hash ^= hash >> 29;
		}
		if (left >= 4) {
			uint32_t word;
			std::memcpy(&word, bytes, sizeof word);
			hash = (hash ^ word) * kMultiplier;
			bytes += 4;
			left -= 4;
		}
		for (; left > 0; bytes++, left--)
			hash = (hash ^ static_cast<unsigned char>(*bytes)) * kMultiplier;
		hash ^= hash >> 32;
		return static_cast<size_t>(hash * kMultiplier >> 32) & (slots_.size() - 1);
	}

	uint32_t folder_id(std::string_view folder)
	{
		if (!folders_.empty() && folder == last_folder_)
			return last_id_;
		const auto found =
		    folders_.try_emplace(std::string(folder), static_cast<uint32_t>(folders_.size()));
		last_folder_ = found.first->first;
		last_id_ = found.first->second;
		return last_id_;
	}

	// A record is found by its block's number (the high 16 bits) and its
	// place in the block. One longer than a block has a block of its own.
	const char* record_at(uint32_t locator) const
	{
		return blocks_[locator >> 16].get() + (locator & 0xffff);
	}

	// Appends the record; false once the blocks are all used.
	bool store(uint32_t id, std::string_view leaf, uint32_t* locator)
	{
		const size_t size = sizeof id + leaf.size() + 1;
		if (blocks_.empty() || block_used_ + size > kBlockBytes) {
			if (blocks_.size() == kMaxBlocks)
				return false;
			blocks_.emplace_back(new char[std::max(size, kBlockBytes)]);
			block_used_ = 0;
		}
		char* record = blocks_.back().get() + block_used_;
		*locator = static_cast<uint32_t>(((blocks_.size() - 1) << 16) | block_used_);
		std::memcpy(record, &id, sizeof id);
		std::memcpy(record + sizeof id, leaf.data(), leaf.size());
		record[sizeof id + leaf.size()] = '\0';
		block_used_ += size;
		return true;
	}

	bool holds(uint32_t locator, uint32_t id, std::string_view leaf) const
	{
		const char* record = record_at(locator);
		uint32_t stored = 0;
		std::memcpy(&stored, record, sizeof stored);
		record += sizeof stored;
		return stored == id && std::memcmp(record, leaf.data(), leaf.size()) == 0 &&
		       record[leaf.size()] == '\0';
	}

	void grow()
	{
		std::vector<uint32_t> old(std::max<size_t>(64, slots_.size() * 2), 0);
		old.swap(slots_);
		for (const uint32_t slot : old) {
			if (slot == 0)
				continue;
			const char* record = record_at(slot - 1);
			uint32_t id = 0;
			std::memcpy(&id, record, sizeof id);
			size_t at = index_of(id, std::string_view(record + sizeof id));
			while (slots_[at] != 0)
				at = (at + 1) & (slots_.size() - 1);
			slots_[at] = slot;
		}
	}

	std::unordered_map<std::string, uint32_t> folders_;
	std::string_view last_folder_;
	uint32_t last_id_ = 0;
	std::vector<std::unique_ptr<char[]>> blocks_;
	size_t block_used_ = 0;
	std::vector<uint32_t> slots_;
	size_t used_ = 0;
};

// A thread's own counts of the calls that need no look-up in the
// recorder's sets: clipboard reads, and writes with the name after the one
// this thread met last (a paste writes the same names in the same order
// onto each file) of a file counted already. Only its thread adds to the
// counts, with no read-modify-write; the recorder reads them under its
// mutex, so a tally taken after the call returned (on any thread, once the
// two are ordered) holds it. The names are its thread's alone: they point
// into the recorder's store, whose strings never move.
struct Front {
	std::atomic<uint64> writes{0};
	std::atomic<uint64> reads{0};
	std::atomic<uint64> empty_reads{0};
	std::vector<const std::string*> names;
	size_t last_name = 0;
};

void bump(std::atomic<uint64>& count)
{
	count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// The thread's front, once it has one; none after the thread's own has
// been given back at its exit, so that a call made later in its exit takes
// the recorder's way.
// Initial-exec: the library is loaded with the program (or among the
// libraries glibc keeps static room for), so the look is one load.
__attribute__((tls_model("initial-exec"))) thread_local Front* t_front = nullptr;
__attribute__((tls_model("initial-exec"))) thread_local bool t_front_retired = false;

// The process's tally with what it needs to count files and names once
// each: the sets look a name up without copying it.
class Recorder {
public:
	// Counts an event that its thread's front (if any) did not. Kept out
	// of record_platform_event, whose common way is the front's.
	__attribute__((noinline)) void add(const PlatformEvent& event, Front* front)
	{
		std::lock_guard<std::mutex> guard(mutex_);
		if (event.status != B_OK) {
			add_failure(event);
			return;
		}
		switch (event.kind) {
			case PlatformEvent::Kind::kAttributeWrite:
				tally_.writes++;
				// The thread's front has followed its names past what this
				// one met last.
				if (front != nullptr)
					last_name_ = std::min(front->last_name, tally_.names.size());
				if (!event.file_counted)
					count_file(*event.file);
				count_name(event.name);
				follow();
				break;
			case PlatformEvent::Kind::kAttributeRemoval: tally_.removals++; break;
			case PlatformEvent::Kind::kClipboardRead:
				tally_.reads++;
				if (event.empty)
					tally_.empty_reads++;
				follow_reads();
				break;
			case PlatformEvent::Kind::kClipboardCommit: tally_.commits++; break;
		}
	}

	OutcomeTally copy()
	{
		std::lock_guard<std::mutex> guard(mutex_);
		OutcomeTally tally = tally_;
		for (const Front* front : fronts_) {
			tally.writes += front->writes.load(std::memory_order_acquire);
			tally.reads += front->reads.load(std::memory_order_acquire);
			tally.empty_reads += front->empty_reads.load(std::memory_order_acquire);
		}
		return tally;
	}

	// Folds a thread's front into the tally as the thread exits.
	void retire(Front* front)
	{
		std::lock_guard<std::mutex> guard(mutex_);
		tally_.writes += front->writes.load(std::memory_order_relaxed);
		tally_.reads += front->reads.load(std::memory_order_relaxed);
		tally_.empty_reads += front->empty_reads.load(std::memory_order_relaxed);
		fronts_.erase(std::find(fronts_.begin(), fronts_.end(), front));
	}

	// Counts a clipboard read that succeeded on the thread's front: true
	// when it did.
	static bool counted_ahead(Front& front, const PlatformEvent& event);

	// The ways of record_attribute_written other than its common one, each
	// out of line, so that the common one needs no frame: a write whose
	// name is not the one the front expects, and one of a file not known
	// to be counted (the name's index `next` in the front).
	__attribute__((noinline)) static void add_written(const std::string& file, const char* name,
	                                                  bool file_counted, Front* front);
	__attribute__((noinline)) static void written_new_file(const std::string& file, Front& front,
	                                                       size_t next);

	// Counts the file of a write when it is one not met before.
	__attribute__((noinline)) void count_new_file(const std::string& file)
	{
		std::lock_guard<std::mutex> guard(mutex_);
		count_file(file);
	}

private:
	// The thread's front, made at its first counted success.
	Front* own_front();

	// After a write counted here: the thread's front goes on from this
	// name, knowing every name the store holds.
	void follow()
	{
		Front* const front = own_front();
		if (front == nullptr)
			return;
		while (front->names.size() < name_store_.size())
			front->names.push_back(&name_store_[front->names.size()]);
		front->last_name = last_name_;
	}

	void follow_reads() { own_front(); }

	void count_file(const std::string& file)
	{
		if (files_.insert(file))
			tally_.files++;
	}

	// A paste writes the same names in the same order onto each file, so
	// the name after the one met last is tried first, without hashing.
	void count_name(const char* name)
	{
		const std::vector<std::string>& names = tally_.names;
		if (!names.empty()) {
			const size_t next = last_name_ + 1 < names.size() ? last_name_ + 1 : 0;
			if (std::strcmp(names[next].c_str(), name) == 0) {
				last_name_ = next;
				return;
			}
		}
		const std::string_view view(name);
		const auto found = name_index_.find(view);
		if (found != name_index_.end()) {
			last_name_ = found->second;
			return;
		}
		last_name_ = names.size();
		tally_.names.emplace_back(view);
		name_store_.emplace_back(view);
		name_index_.emplace(name_store_.back(), last_name_);
	}

	void add_failure(const PlatformEvent& event)
	{
		const std::string_view file =
		    event.file != nullptr ? std::string_view(*event.file) : std::string_view();
		std::vector<OutcomeTally::Failure>& failures = tally_.failures;
		if (failures.empty() || failures.back().kind != event.kind ||
		    failures.back().status != event.status || failures.back().file != file)
			failures.push_back({event.kind, event.status, std::string(file), {}, 0});
		failures.back().times++;
		if (event.name != nullptr)
			failures.back().names.emplace_back(event.name);
	}

	std::mutex mutex_;
	OutcomeTally tally_;
	PathSet files_;
	// The names again, where a view of each stays valid, by index in
	// tally_.names.
	std::deque<std::string> name_store_;
	std::unordered_map<std::string_view, size_t> name_index_;
	size_t last_name_ = 0;
	// The threads' fronts, each counted in copy() until its thread exits.
	std::vector<Front*> fronts_;
};

Recorder& recorder()
{
	// Never destroyed: a call made while the process exits still counts.
	static Recorder* const instance = new Recorder;
	return *instance;
}

// Gives the thread's front back to the recorder as the thread exits.
struct FrontOwner {
	std::unique_ptr<Front> front;
	~FrontOwner()
	{
		if (front == nullptr)
			return;
		t_front = nullptr;
		t_front_retired = true;
		recorder().retire(front.get());
	}
};

bool Recorder::counted_ahead(Front& front, const PlatformEvent& event)
{
	if (event.kind == PlatformEvent::Kind::kClipboardRead) {
		bump(front.reads);
		if (event.empty)
			bump(front.empty_reads);
		return true;
	}
	return false;
}

void Recorder::add_written(const std::string& file, const char* name, bool file_counted,
                           Front* front)
{
	recorder().add({PlatformEvent::Kind::kAttributeWrite, B_OK, &file, name, false, file_counted},
	               front);
}

void Recorder::written_new_file(const std::string& file, Front& front, size_t next)
{
	recorder().count_new_file(file);
	front.last_name = next;
	bump(front.writes);
}

Front* Recorder::own_front()
{
	if (t_front != nullptr || t_front_retired)
		return t_front;
	thread_local FrontOwner owner;
	owner.front = std::make_unique<Front>();
	fronts_.push_back(owner.front.get());
	t_front = owner.front.get();
	return t_front;
}

const char* const kKindWords[] = {"write", "remove", "read", "commit"};

bool kind_from_word(std::string_view word, PlatformEvent::Kind* kind)
{
	for (size_t i = 0; i < sizeof kKindWords / sizeof kKindWords[0]; ++i) {
		if (word == kKindWords[i]) {
			*kind = static_cast<PlatformEvent::Kind>(i);
			return true;
		}
	}
	return false;
}

// Reads the decimal number at the start of *text and moves past it and
// one following space, if any.
bool take_number(std::string_view* text, long long min, long long max, long long* value)
{
	const std::string digits(text->substr(0, text->find(' ')));
	if (digits.empty())
		return false;
	char* end = nullptr;
	errno = 0;
	const long long number = std::strtoll(digits.c_str(), &end, 10);
	if (errno != 0 || *end != '\0' || number < min || number > max)
		return false;
	*value = number;
	text->remove_prefix(std::min(text->size(), digits.size() + 1));
	return true;
}

} // namespace

void record_platform_event(const PlatformEvent& event)
{
	if (event.kind == PlatformEvent::Kind::kAttributeWrite && event.status == B_OK) {
		record_attribute_written(*event.file, event.name, std::strlen(event.name),
		                         event.file_counted);
		return;
	}
	Front* const front = t_front;
	if (front != nullptr && event.status == B_OK && Recorder::counted_ahead(*front, event))
		return;
	recorder().add(event, front);
}

void record_attribute_written(const std::string& file, const char* name, size_t name_length,
                              bool file_counted)
{
	Front* const front = t_front;
	if (front == nullptr || front->names.empty())
		return Recorder::add_written(file, name, file_counted, front);
	const size_t next = front->last_name + 1 < front->names.size() ? front->last_name + 1 : 0;
	const std::string& expected = *front->names[next];
	if (expected.size() != name_length || !same_bytes(expected.data(), name, name_length))
		return Recorder::add_written(file, name, file_counted, front);
	if (!file_counted)
		return Recorder::written_new_file(file, *front, next);
	front->last_name = next;
	bump(front->writes);
}

OutcomeTally process_outcome()
{
	return recorder().copy();
}

uint64 OutcomeTally::failed(PlatformEvent::Kind kind) const
{
	uint64 total = 0;
	for (const Failure& failure : failures) {
		if (failure.kind == kind)
			total += failure.times;
	}
	return total;
}

std::string OutcomeTally::serialised() const
{
	std::string text = "wellkit-outcome 1\ncounts " + std::to_string(writes) + " " +
	                   std::to_string(removals) + " " + std::to_string(reads) + " " +
	                   std::to_string(empty_reads) + " " + std::to_string(commits) + " " +
	                   std::to_string(files) + "\n";
	for (const std::string& name : names)
		text += "name " + line_escaped(name) + "\n";
	for (const Failure& failure : failures) {
		text += std::string("failure ") + kKindWords[static_cast<size_t>(failure.kind)] + " " +
		        std::to_string(failure.status) + " " + std::to_string(failure.times) + " " +
		        line_escaped(failure.file) + "\n";
		for (const std::string& name : failure.names)
			text += "attribute " + line_escaped(name) + "\n";
	}
	return text;
}

bool OutcomeTally::parse(std::string_view text, OutcomeTally* tally, std::string* error)
{
	OutcomeTally read;
	size_t number = 0;
	bool counted = false;
	while (!text.empty()) {
		++number;
		const size_t end = text.find('\n');
		if (end == std::string_view::npos) {
			*error = "line " + std::to_string(number) + " has no line end";
			return false;
		}
		const std::string_view line = text.substr(0, end);
		text.remove_prefix(end + 1);
		const size_t space = line.find(' ');
		const std::string_view key = line.substr(0, space);
		std::string_view value =
		    space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
		bool ok = false;
		if (number == 1) {
			ok = line == "wellkit-outcome 1";
		} else if (key == "counts" && !counted) {
			uint64* const fields[] = {&read.writes,      &read.removals, &read.reads,
			                          &read.empty_reads, &read.commits,  &read.files};
			ok = true;
			for (uint64* field : fields) {
				long long count = 0;
				ok = ok && take_number(&value, 0, INT64_MAX, &count);
				*field = static_cast<uint64>(count);
			}
			ok = ok && value.empty();
			counted = true;
		} else if (key == "name" && counted) {
			read.names.push_back(line_unescaped(value));
			ok = true;
		} else if (key == "failure" && counted) {
			Failure failure;
			long long status = 0, times = 0;
			const size_t word_end = value.find(' ');
			ok = word_end != std::string_view::npos &&
			     kind_from_word(value.substr(0, word_end), &failure.kind);
			if (ok)
				value.remove_prefix(word_end + 1);
			ok = ok && take_number(&value, INT32_MIN, INT32_MAX, &status) && status != B_OK &&
			     take_number(&value, 1, INT64_MAX, &times);
			if (ok) {
				failure.status = static_cast<status_t>(status);
				failure.times = static_cast<uint64>(times);
				failure.file = line_unescaped(value);
				read.failures.push_back(std::move(failure));
			}
		} else if (key == "attribute" && !read.failures.empty()) {
			read.failures.back().names.push_back(line_unescaped(value));
			ok = true;
		}
		if (!ok) {
			*error = "line " + std::to_string(number) +
			         " is not a line of an outcome: " + readable_text(line);
			return false;
		}
	}
	if (!counted) {
		*error = "no counts line";
		return false;
	}
	*tally = std::move(read);
	return true;
}

void OutcomeTally::merge(const OutcomeTally& other)
{
	writes += other.writes;
	removals += other.removals;
	reads += other.reads;
	empty_reads += other.empty_reads;
	commits += other.commits;
	files += other.files;
	// Reserved first, so that the views of the names stay valid.
	names.reserve(names.size() + other.names.size());
	std::unordered_set<std::string_view> known(names.begin(), names.end());
	for (const std::string& name : other.names) {
		if (known.count(name) == 0) {
			names.push_back(name);
			known.insert(names.back());
		}
	}
	failures.insert(failures.end(), other.failures.begin(), other.failures.end());
}

} // namespace wellkit
