// BClipboard: the in-process half of the clipboard lock (one holding thread,
// recursive) in front of the store's cross-process lock, and the data
// message the holder works on.
#include <Clipboard.h>

#include "ClipboardStore.h"

#include <FaultInjection.h>
#include <OutcomeTally.h>
#include <UnlistedAttributes.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <unistd.h>

BClipboard* be_clipboard = NULL;

namespace {

// The name becomes a file name in the store's folder: nothing that could
// reach outside it, or collide with the hidden lock and temporary files.
bool usable_name(const std::string& name)
{
	if (name.empty() || name[0] == '.' || name.size() > 200)
		return false;
	for (char c : name) {
		bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
		          c == '.' || c == '-' || c == '_';
		if (!ok)
			return false;
	}
	return true;
}

// Passes a read or a commit of the clipboard to the process's tally.
void record_clipboard(wellkit::PlatformEvent::Kind kind, status_t status, bool empty = false)
{
	wellkit::record_platform_event({kind, status, nullptr, nullptr, empty});
}

} // namespace

BClipboard::BClipboard(const char* name, bool /*transient*/)
    : fName(name != NULL ? name : ""), fLockCount(0)
{
	if (usable_name(fName)) {
		fStore = std::make_unique<wellkit::ClipboardStore>(fName);
	} else {
		fprintf(stderr, "wellkit: clipboard name \"%s\" cannot name a file; it cannot be locked\n",
		        fName.c_str());
	}
}

BClipboard::~BClipboard() = default;

const char* BClipboard::Name() const
{
	return fName.c_str();
}

bool BClipboard::_HeldByCaller() const
{
	std::lock_guard<std::mutex> guard(fMutex);
	return fLockCount > 0 && fOwner == std::this_thread::get_id();
}

bool BClipboard::Lock()
{
	using Kind = wellkit::PlatformEvent::Kind;
	if (wellkit::fault_should_fail("clipboard.lock") || fStore == nullptr) {
		record_clipboard(Kind::kClipboardRead, fStore == nullptr ? B_BAD_VALUE : B_ERROR);
		return false;
	}
	std::unique_lock<std::mutex> guard(fMutex);
	std::thread::id me = std::this_thread::get_id();
	if (fLockCount > 0 && fOwner == me) {
		fLockCount++;
		return true;
	}
	// Another thread of this process holds the clipboard: bounded as the
	// wait for another process is. The clock is read only for a wait.
	auto released = [this] { return fLockCount == 0; };
	if (!released()) {
		const auto started = std::chrono::steady_clock::now();
		if (!fReleased.wait_for(guard, wellkit::kLockQuietWait, released)) {
			fprintf(stderr,
			        "wellkit: the clipboard \"%s\" is held by another thread of this process "
			        "(%d); waiting for it\n",
			        fName.c_str(), static_cast<int>(getpid()));
			if (!fReleased.wait_until(guard, started + wellkit::kLockLongestWait, released)) {
				fprintf(stderr,
				        "wellkit: the clipboard \"%s\" was not free within %lld s; not waiting "
				        "any longer\n",
				        fName.c_str(), static_cast<long long>(wellkit::kLockLongestWait.count()));
				record_clipboard(Kind::kClipboardRead, B_TIMED_OUT);
				return false;
			}
		}
	}
	fOwner = me;
	fLockCount = 1;
	guard.unlock();

	// This thread now owns the clipboard within the process; the store's
	// lock waits for other processes without blocking fMutex.
	bool reloaded = false;
	const status_t locked = fStore->lock(&fCommitted, &reloaded);
	if (locked != B_OK) {
		guard.lock();
		fOwner = std::thread::id();
		fLockCount = 0;
		fReleased.notify_one();
		guard.unlock();
		record_clipboard(Kind::kClipboardRead, locked);
		return false;
	}
	// A holder that changed nothing left the contents in the data message
	// as they were given.
	if (!fData._IsCopyOf(fCommitted))
		fData = fCommitted;
	fCleared = false;
	record_clipboard(Kind::kClipboardRead, B_OK, fCommitted.IsEmpty());
	return true;
}

void BClipboard::Unlock()
{
	std::lock_guard<std::mutex> guard(fMutex);
	if (fLockCount == 0 || fOwner != std::this_thread::get_id())
		return;
	if (--fLockCount > 0)
		return;
	fStore->unlock();
	fOwner = std::thread::id();
	fReleased.notify_one();
}

bool BClipboard::IsLocked() const
{
	return _HeldByCaller();
}

BMessage* BClipboard::Data() const
{
	if (!_HeldByCaller()) {
		record_clipboard(wellkit::PlatformEvent::Kind::kClipboardRead, B_NOT_ALLOWED);
		return NULL;
	}
	if (wellkit::fault_should_fail("clipboard.data")) {
		record_clipboard(wellkit::PlatformEvent::Kind::kClipboardRead, B_ERROR);
		return NULL;
	}
	return &fData;
}

status_t BClipboard::Clear()
{
	if (!_HeldByCaller())
		return B_NOT_ALLOWED;
	if (wellkit::fault_should_fail("clipboard.clear"))
		return B_ERROR;
	fData.what = 0;
	fData.MakeEmpty();
	fCleared = true;
	return B_OK;
}

status_t BClipboard::Commit()
{
	const status_t status = _Commit();
	record_clipboard(wellkit::PlatformEvent::Kind::kClipboardCommit, status);
	return status;
}

status_t BClipboard::_Commit()
{
	if (!_HeldByCaller())
		return B_NOT_ALLOWED;
	if (wellkit::fault_should_fail("clipboard.commit"))
		return B_DEVICE_FULL;
	// What this process read of a file whose names could not be listed is
	// not the file's whole set of attributes: it never reaches the
	// clipboard, which keeps what it holds.
	const std::string unlisted = wellkit::first_unlisted_attributes();
	if (!unlisted.empty()) {
		std::fprintf(stderr,
		             "wellkit: the clipboard is left as it was: the attribute names of %s could "
		             "not be listed\n",
		             unlisted.c_str());
		return B_NOT_ALLOWED;
	}
	status_t status = fStore->commit(fData, !fCleared);
	if (status == B_OK)
		fCommitted = fData;
	return status;
}

status_t BClipboard::Revert()
{
	if (!_HeldByCaller())
		return B_NOT_ALLOWED;
	fData = fCommitted;
	fCleared = false;
	return B_OK;
}
