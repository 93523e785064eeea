// The open-ahead's thread and its hand-over to BNode::SetTo. The entries
// foreseen are numbered in the order SetTo will ask for them (0 is the
// first, which SetTo opens itself and which tells the order); entry n is
// worked on in slot n % kAhead. A slot's tag holds the number it is for
// and its state, so that the thread and SetTo each claim an entry with one
// compare-and-swap and neither waits for the other but when SetTo asks for
// an entry the thread is opening that moment. The thread sleeps when it is
// kAhead entries ahead and is woken once half of them are taken; SetTo
// never makes a system call to hand over, but for that wake-up (one in
// kAhead / 2 entries) and a wait for an entry being opened.
#include <OpenAhead.h>

#include <Entry.h>
#include <OS.h>

#include "EarlierValues.h"
#include "HostPath.h"
#include "JournalledChange.h"
#include "RefIndex.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace wellkit {

namespace {

constexpr size_t kSlots = OpenAhead::kAhead;

// A slot's state, in the low two bits of its tag; the number of the entry
// it is for is the rest.
enum State : uint64 {
	kDone = 0,    // nothing to hand over: taken, or never used
	kWorking = 1, // the thread is opening the entry
	kReady = 2,   // what the thread made of the entry waits for SetTo
	kClaimed = 3, // SetTo went its own way with the entry, or the run stopped
};

constexpr uint64 tag_of(uint64 number, State state)
{
	return number << 2 | state;
}

constexpr uint64 number_of(uint64 tag)
{
	return tag >> 2;
}

// Descriptors waiting to be closed on the thread, and how many make it
// worth waking it for.
constexpr size_t kCloseQueue = 64;
constexpr uint64 kCloseBatch = kCloseQueue / 2;

// How long SetTo spins on an entry being opened before it sleeps, in
// microseconds: longer than the thread takes for one entry.
constexpr bigtime_t kSpinTime = 100;

// Tells the processor that this thread is spinning.
inline void pause_spin()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#elif defined(__aarch64__)
	asm volatile("yield");
#endif
}

const char kUserPrefix[] = "user.";
constexpr size_t kUserPrefixLength = sizeof kUserPrefix - 1;
// The longest listing read ahead; a longer one is left to the journal.
constexpr size_t kListingBytes = 4096;

struct Slot {
	std::atomic<uint64> tag{0};
	// Written by the thread while the slot is kWorking, read by SetTo once
	// it has claimed it kReady.
	bool ref_known = false;
	entry_ref ref;
	int fd = -1;
	OpenAhead::Taken taken;
	EarlierValues earlier;
};

// The folder the thread opened its last entry in.
struct HeldFolder {
	std::shared_ptr<const FolderDescriptor> descriptor;
	dev_t device = 0;
	ino_t directory = 0;
};

bool same_ref(const entry_ref& a, const entry_ref& b)
{
	return a.device == b.device && a.directory == b.directory && a.name != nullptr &&
	       b.name != nullptr && std::strcmp(a.name, b.name) == 0;
}

class Engine {
public:
	void start(int32 count, OpenAhead::RefAt ref_at);
	void stop();
	bool running() const { return running_.load(std::memory_order_seq_cst); }
	bool take(const entry_ref& ref, EarlierValues* earlier, OpenAhead::Taken* taken);
	bool close_later(int fd);
	// In a child forked while it ran: the thread is not there, so nothing
	// is handed over (what it opened stays open in the child, unused).
	void forget_in_child()
	{
		stopping_.store(true, std::memory_order_relaxed);
		running_.store(false, std::memory_order_relaxed);
	}

private:
	// Counts a caller of take() or close_later() in for as long as it
	// lives, so that stop() knows when none is left.
	class User {
	public:
		explicit User(std::atomic<int>& users) : users_(users)
		{
			users_.fetch_add(1, std::memory_order_seq_cst);
		}
		~User() { users_.fetch_sub(1, std::memory_order_release); }
		User(const User&) = delete;
		User& operator=(const User&) = delete;

	private:
		std::atomic<int>& users_;
	};

	static status_t thread_entry(void* data);
	void work();
	// Opens entry `index` of the selection into the slot as SetTo would,
	// reading what the journal needs of it while the journal records.
	void prepare(Slot& slot, int32 index, HeldFolder* folder);
	static void read_earlier(int fd, uint64 moment, EarlierValues* earlier);
	void close_queued();
	// Closes what was opened ahead and not taken.
	void close_untaken();
	// Whether the thread has something to do: what it sleeps until.
	bool thread_has_work() const;
	void sleep_until_work();
	void wake_thread();
	// Whether the calling thread is the one whose SetTo calls take nodes;
	// the first caller becomes it.
	bool is_consumer();
	void request_stop();
	// SetTo is done with entry n.
	void finish(uint64 number);
	// Waits while slot holds tag (its entry being opened).
	void wait_while(const Slot& slot, uint64 tag);

	std::atomic<bool> running_{false};
	std::atomic<bool> stopping_{false};
	std::atomic<int> users_{0};
	thread_id thread_ = -1;

	int32 count_ = 0;
	OpenAhead::RefAt ref_at_;
	// The selection's first and last refs: the first SetTo names one.
	entry_ref first_ref_;
	entry_ref last_ref_;
	// +1: first to last from entry 0 of the selection; -1: last to first
	// from its last; 0 until the first SetTo.
	std::atomic<int> direction_{0};
	int32 start_ = 0;

	// The consumer's own count of the entries it asked for.
	uint64 next_ = 0;
	std::atomic<const void*> consumer_{nullptr};
	// Entries below this are done with by SetTo; the thread works on
	// entries below done_ + kSlots.
	std::atomic<uint64> done_{0};
	// The entry the thread works on next.
	std::atomic<uint64> produced_{1};

	std::array<Slot, kSlots> slots_;

	// Descriptors to close: SetTo's thread adds at close_tail_, the
	// open-ahead's takes from close_head_.
	std::array<int, kCloseQueue> closes_{};
	std::atomic<uint64> close_head_{0};
	std::atomic<uint64> close_tail_{0};

	std::mutex mutex_;
	std::condition_variable thread_wake_;
	std::condition_variable consumer_wake_;
	std::atomic<bool> thread_sleeping_{false};
	std::atomic<bool> consumer_waiting_{false};
};

Engine& engine()
{
	// Never destroyed: a thread of the add-on's may still set a node while
	// the process exits.
	static Engine* const instance = [] {
		Engine* made = new Engine;
		(void)pthread_atfork(nullptr, nullptr, [] { engine().forget_in_child(); });
		return made;
	}();
	return *instance;
}

void Engine::start(int32 count, OpenAhead::RefAt ref_at)
{
	if (count < OpenAhead::kLeastRefs || running() || !ref_at)
		return;
	ref_at_ = std::move(ref_at);
	if (!ref_at_(0, &first_ref_) || !ref_at_(count - 1, &last_ref_)) {
		ref_at_ = nullptr;
		return;
	}
	count_ = count;
	direction_.store(0, std::memory_order_relaxed);
	start_ = 0;
	next_ = 0;
	consumer_.store(nullptr, std::memory_order_relaxed);
	done_.store(0, std::memory_order_relaxed);
	produced_.store(1, std::memory_order_relaxed);
	close_head_.store(0, std::memory_order_relaxed);
	close_tail_.store(0, std::memory_order_relaxed);
	stopping_.store(false, std::memory_order_relaxed);
	for (Slot& slot : slots_)
		slot.tag.store(tag_of(0, kDone), std::memory_order_relaxed);
	thread_ = spawn_thread(thread_entry, "open ahead", B_NORMAL_PRIORITY, this);
	if (thread_ < 0) {
		ref_at_ = nullptr;
		return;
	}
	running_.store(true, std::memory_order_release);
	if (resume_thread(thread_) != B_OK)
		stop();
}

void Engine::stop()
{
	if (!running())
		return;
	request_stop();
	(void)wait_for_thread(thread_, nullptr);
	thread_ = -1;
	running_.store(false, std::memory_order_seq_cst);
	// A caller that saw the open-ahead running may still be handing a
	// descriptor over.
	while (users_.load(std::memory_order_seq_cst) != 0)
		sched_yield();
	close_queued();
	for (Slot& slot : slots_) {
		if (slot.fd >= 0)
			close(slot.fd);
		slot.fd = -1;
	}
	ref_at_ = nullptr;
}

status_t Engine::thread_entry(void* data)
{
	static_cast<Engine*>(data)->work();
	return B_OK;
}

bool Engine::thread_has_work() const
{
	if (stopping_.load(std::memory_order_seq_cst))
		return true;
	if (close_tail_.load(std::memory_order_seq_cst) - close_head_.load(std::memory_order_relaxed) >=
	    kCloseBatch)
		return true;
	if (direction_.load(std::memory_order_seq_cst) == 0)
		return false;
	const uint64 next = produced_.load(std::memory_order_relaxed);
	return next < uint64(count_) && next < done_.load(std::memory_order_seq_cst) + kSlots / 2;
}

void Engine::sleep_until_work()
{
	std::unique_lock<std::mutex> lock(mutex_);
	for (;;) {
		thread_sleeping_.store(true, std::memory_order_seq_cst);
		if (thread_has_work())
			break;
		thread_wake_.wait(lock);
	}
	thread_sleeping_.store(false, std::memory_order_relaxed);
}

void Engine::wake_thread()
{
	// Once a sleep: the thread, once woken, has work until it sleeps again.
	if (thread_sleeping_.load(std::memory_order_seq_cst) && thread_has_work() &&
	    thread_sleeping_.exchange(false, std::memory_order_seq_cst)) {
		std::lock_guard<std::mutex> lock(mutex_);
		thread_wake_.notify_one();
	}
}

void Engine::request_stop()
{
	stopping_.store(true, std::memory_order_seq_cst);
	std::lock_guard<std::mutex> lock(mutex_);
	thread_wake_.notify_one();
	consumer_wake_.notify_all();
}

void Engine::work()
{
	HeldFolder folder;
	for (;;) {
		close_queued();
		if (stopping_.load(std::memory_order_seq_cst))
			break;
		const uint64 number = produced_.load(std::memory_order_relaxed);
		if (direction_.load(std::memory_order_acquire) == 0 || number >= uint64(count_) ||
		    number >= done_.load(std::memory_order_seq_cst) + kSlots) {
			sleep_until_work();
			continue;
		}
		Slot& slot = slots_[number % kSlots];
		uint64 tag = slot.tag.load(std::memory_order_acquire);
		// SetTo may have claimed the entry already, when it came to it
		// first.
		if (number_of(tag) < number &&
		    slot.tag.compare_exchange_strong(tag, tag_of(number, kWorking),
		                                     std::memory_order_acq_rel)) {
			const int64 index =
			    int64(start_) + int64(direction_.load(std::memory_order_relaxed)) * int64(number);
			prepare(slot, int32(index), &folder);
			slot.tag.store(tag_of(number, kReady), std::memory_order_seq_cst);
			if (consumer_waiting_.load(std::memory_order_seq_cst)) {
				std::lock_guard<std::mutex> lock(mutex_);
				consumer_wake_.notify_all();
			}
		}
		produced_.store(number + 1, std::memory_order_seq_cst);
	}
	close_untaken();
	close_queued();
}

void Engine::prepare(Slot& slot, int32 index, HeldFolder* folder)
{
	slot.fd = -1;
	slot.taken = OpenAhead::Taken();
	slot.earlier.clear();
	slot.ref_known = ref_at_(index, &slot.ref);
	if (!slot.ref_known)
		return;
	const entry_ref& ref = slot.ref;
	// The folder's descriptor is looked up once a folder, so that the
	// index's lock is not taken against SetTo's at every entry.
	if (folder->descriptor == nullptr || ref.device != folder->device ||
	    ref.directory != folder->directory) {
		folder->descriptor = RefIndex::held_entry(ref, nullptr);
		folder->device = ref.device;
		folder->directory = ref.directory;
	}
	// A name that is not one component, or a folder the index holds no
	// descriptor of, is left to SetTo.
	if (ref.name == nullptr || folder->descriptor == nullptr ||
	    std::strchr(ref.name, '/') != nullptr)
		return;
	// SetTo's own look-then-open: only a file or a folder is opened, for
	// reading, without following a link. Whatever is not is left to SetTo,
	// which gives it its own answer.
	const int fd = open_file_or_folder_at(folder->descriptor->fd(), ref.name);
	if (fd < 0) {
		// Out of descriptors: this process needs them more than the
		// open-ahead does.
		if (errno == EMFILE || errno == ENFILE)
			request_stop();
		return;
	}
	uint64 moment = 0;
	if (journal_moment(&moment)) {
		// The journal records the device and inode of the very descriptor;
		// one that is no longer a file or a folder is left to SetTo.
		struct stat opened;
		if (fstat(fd, &opened) != 0 || !(S_ISREG(opened.st_mode) || S_ISDIR(opened.st_mode))) {
			close(fd);
			return;
		}
		slot.taken.identified = true;
		slot.taken.device = static_cast<uint64>(opened.st_dev);
		slot.taken.inode = static_cast<uint64>(opened.st_ino);
		read_earlier(fd, moment, &slot.earlier);
	}
	slot.fd = fd;
}

void Engine::read_earlier(int fd, uint64 moment, EarlierValues* earlier)
{
	// A listing too long for the buffer, or one that fails, is left to the
	// journal, which then gets the failure itself.
	char listing[kListingBytes];
	const ssize_t listed = flistxattr(fd, listing, sizeof listing);
	if (listed < 0)
		return;
	earlier->start(moment);
	char host[256];
	char value[EarlierValues::kValueBytes];
	for (size_t at = 0; at < size_t(listed);) {
		const char* name = listing + at;
		const size_t length = strnlen(name, size_t(listed) - at);
		at += length + 1;
		if (length <= kUserPrefixLength || length >= sizeof host ||
		    std::memcmp(name, kUserPrefix, kUserPrefixLength) != 0)
			continue;
		const std::string_view bare(name + kUserPrefixLength, length - kUserPrefixLength);
		const size_t room = EarlierValues::kValueBytes - earlier->value_bytes();
		if (room == 0) {
			earlier->add_unread(bare);
			continue;
		}
		std::memcpy(host, name, length + 1);
		const ssize_t got = fgetxattr(fd, host, value, room);
		if (got >= 0)
			earlier->add_value(bare, std::string_view(value, size_t(got)));
		else if (errno != ENODATA)
			// Too large for what is left, or a failure the journal will
			// meet and report itself.
			earlier->add_unread(bare);
	}
}

void Engine::close_queued()
{
	const uint64 tail = close_tail_.load(std::memory_order_acquire);
	uint64 head = close_head_.load(std::memory_order_relaxed);
	for (; head != tail; head++)
		close(closes_[head % kCloseQueue]);
	close_head_.store(head, std::memory_order_release);
}

void Engine::close_untaken()
{
	for (Slot& slot : slots_) {
		uint64 tag = slot.tag.load(std::memory_order_acquire);
		if ((tag & 3) == kReady &&
		    slot.tag.compare_exchange_strong(tag, tag_of(number_of(tag), kClaimed),
		                                     std::memory_order_acq_rel) &&
		    slot.fd >= 0) {
			close(slot.fd);
			slot.fd = -1;
		}
	}
}

bool Engine::is_consumer()
{
	static thread_local char mark;
	const void* const me = &mark;
	const void* consumer = consumer_.load(std::memory_order_relaxed);
	if (consumer == me)
		return true;
	return consumer == nullptr &&
	       consumer_.compare_exchange_strong(consumer, me, std::memory_order_relaxed);
}

void Engine::finish(uint64 number)
{
	done_.store(number + 1, std::memory_order_seq_cst);
	wake_thread();
}

void Engine::wait_while(const Slot& slot, uint64 tag)
{
	const bigtime_t until = system_time() + kSpinTime;
	for (int spin = 1;; spin++) {
		if (slot.tag.load(std::memory_order_acquire) != tag)
			return;
		pause_spin();
		if (spin % 64 == 0 && system_time() > until)
			break;
	}
	std::unique_lock<std::mutex> lock(mutex_);
	consumer_waiting_.store(true, std::memory_order_seq_cst);
	while (slot.tag.load(std::memory_order_seq_cst) == tag)
		consumer_wake_.wait(lock);
	consumer_waiting_.store(false, std::memory_order_relaxed);
}

bool Engine::take(const entry_ref& ref, EarlierValues* earlier, OpenAhead::Taken* taken)
{
	User user(users_);
	if (!running() || stopping_.load(std::memory_order_acquire))
		return false;
	if (!is_consumer()) {
		request_stop();
		return false;
	}
	const uint64 number = next_++;
	if (number == 0) {
		// The first SetTo tells the order; it opens its node itself.
		if (same_ref(ref, last_ref_)) {
			start_ = count_ - 1;
			direction_.store(-1, std::memory_order_seq_cst);
		} else if (same_ref(ref, first_ref_)) {
			start_ = 0;
			direction_.store(1, std::memory_order_seq_cst);
		} else {
			request_stop();
			return false;
		}
		finish(0);
		return false;
	}
	if (number >= uint64(count_)) {
		request_stop();
		return false;
	}
	Slot& slot = slots_[number % kSlots];
	for (;;) {
		uint64 tag = slot.tag.load(std::memory_order_acquire);
		if (tag == tag_of(number, kWorking)) {
			wait_while(slot, tag);
			continue;
		}
		if (number_of(tag) < number) {
			// Not reached yet: SetTo goes its own way with this one.
			if (slot.tag.compare_exchange_strong(tag, tag_of(number, kClaimed),
			                                     std::memory_order_acq_rel)) {
				finish(number);
				return false;
			}
			continue;
		}
		if (tag != tag_of(number, kReady) ||
		    !slot.tag.compare_exchange_strong(tag, tag_of(number, kDone),
		                                      std::memory_order_acq_rel))
			// Closed by the thread as the run stopped.
			return false;
		break;
	}
	if (!slot.ref_known || !same_ref(slot.ref, ref)) {
		// Not the entry foreseen: nothing more is opened ahead.
		if (slot.fd >= 0)
			close(slot.fd);
		slot.fd = -1;
		request_stop();
		return false;
	}
	const bool opened = slot.fd >= 0;
	if (opened) {
		*taken = slot.taken;
		taken->fd = slot.fd;
		slot.fd = -1;
		if (earlier != nullptr)
			earlier->swap(slot.earlier);
	}
	finish(number);
	return opened;
}

bool Engine::close_later(int fd)
{
	User user(users_);
	if (!running() || stopping_.load(std::memory_order_acquire) || !is_consumer())
		return false;
	const uint64 tail = close_tail_.load(std::memory_order_relaxed);
	if (tail - close_head_.load(std::memory_order_acquire) >= kCloseQueue)
		return false;
	closes_[tail % kCloseQueue] = fd;
	close_tail_.store(tail + 1, std::memory_order_seq_cst);
	wake_thread();
	return true;
}

} // namespace

void OpenAhead::start(int32 count, RefAt ref_at)
{
	engine().start(count, std::move(ref_at));
}

void OpenAhead::stop()
{
	engine().stop();
}

bool OpenAhead::running()
{
	return engine().running();
}

bool OpenAhead::take(const entry_ref& ref, EarlierValues* earlier, Taken* taken)
{
	return engine().take(ref, earlier, taken);
}

bool OpenAhead::close_later(int fd)
{
	return engine().close_later(fd);
}

} // namespace wellkit
