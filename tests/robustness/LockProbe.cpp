// A clipboard user for the concurrency test. For a given time it takes the
// system clipboard's lock again and again and, while holding it, checks
// that the record is sound: the two fields in step and every value "value
// of NAME" for its name. Every other time, the first included, it also
// commits what it was given (or is refused with B_BUSY because another
// process committed first) and then checks that it is alone: a marker
// file made with O_EXCL that no other probe may hold at the same time. A
// holder that only reads keeps no other process out, but one that has
// committed does.
//
//   robustness_lock_probe MARKER MILLISECONDS
//
// Exit status 0 with "N locks" on standard output; 1 with the fault on
// standard error; 2 on a usage error.
#include <Application.h>
#include <Clipboard.h>
#include <Message.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int fail(const char* what, const std::string& detail = "")
{
	std::fprintf(stderr, "robustness_lock_probe: %s%s\n", what, detail.c_str());
	return 1;
}

// The record's fault, or an empty string.
std::string record_fault(const BMessage& data)
{
	type_code type = 0;
	int32 names = 0;
	int32 values = 0;
	if (data.GetInfo("Korvendal-Wellkit-name", &type, &names) != B_OK)
		names = 0;
	if (data.GetInfo("Korvendal-Wellkit-value", &type, &values) != B_OK)
		values = 0;
	if (names != values)
		return std::to_string(names) + " names and " + std::to_string(values) + " values";
	for (int32 i = 0; i < names; i++) {
		const char* name = nullptr;
		const char* value = nullptr;
		if (data.FindString("Korvendal-Wellkit-name", i, &name) != B_OK ||
		    data.FindString("Korvendal-Wellkit-value", i, &value) != B_OK)
			return "item " + std::to_string(i) + " is not a string";
		if (std::string("value of ") + name != value)
			return "pair " + std::to_string(i) + " '" + name + "' holds '" + value + "'";
	}
	return "";
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		std::fprintf(stderr, "usage: robustness_lock_probe MARKER MILLISECONDS\n");
		return 2;
	}
	const std::string marker = argv[1];
	const auto end =
	    std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atol(argv[2]));
	BApplication app("application/x-vnd.Korvendal-RobustnessProbe");
	long locks = 0;
	do {
		if (!be_clipboard->Lock())
			return fail("the lock was refused");
		const bool commits = locks % 2 == 0;
		if (commits) {
			const status_t committed = be_clipboard->Commit();
			if (committed != B_OK && committed != B_BUSY) {
				be_clipboard->Unlock();
				return fail("the commit failed: ", std::to_string(committed));
			}
			int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
			if (fd < 0) {
				be_clipboard->Unlock();
				return fail(errno == EEXIST ? "another probe holds the lock too"
				                            : "cannot make the marker: ",
				            errno == EEXIST ? "" : std::strerror(errno));
			}
			close(fd);
		}
		const BMessage* data = be_clipboard->Data();
		const std::string fault = data != nullptr ? record_fault(*data) : "no data message";
		if (commits)
			unlink(marker.c_str());
		be_clipboard->Unlock();
		if (!fault.empty())
			return fail("unsound record: ", fault);
		locks++;
	} while (std::chrono::steady_clock::now() < end);
	std::printf("%ld locks\n", locks);
	return 0;
}
