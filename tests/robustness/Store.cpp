// The clipboard store seen from outside: the file a commit renames into
// place, and the lock file beside it.
#include "Store.h"

#include <Message.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "IsolatedEnv.h"
#include "RunProcess.h"
#include "TempDir.h"

namespace wellkit::test {

namespace {

// Judges the clipboard's store from its files under the boot volume, not through the clipboard's
// own calls. read_store() tells a missing file from a damaged one, then splits the message into
// the record's names and values and counts the other fields. store_lock_free() probes the lock
// file, and start_clipboard_holder() starts a second process that keeps the clipboard.
const char kRecordName[] = "Korvendal-Wellkit-name";
const char kRecordValue[] = "Korvendal-Wellkit-value";

std::vector<std::string> strings_of(const BMessage& message, const char* field)
{
	std::vector<std::string> items;
	const char* text = nullptr;
	for (int32 i = 0; message.FindString(field, i, &text) == B_OK; i++)
		items.emplace_back(text);
	return items;
}

} // namespace

std::vector<std::pair<std::string, std::string>> StoreState::pairs() const
{
	std::vector<std::pair<std::string, std::string>> result;
	for (size_t i = 0; i < names.size() && i < values.size(); i++)
		result.emplace_back(names[i], values[i]);
	return result;
}

std::string store_folder(const std::string& boot)
{
	return boot + "/home/config/settings/wellkit/clipboard";
}

StoreState read_store(const std::string& boot)
{
	StoreState state;
	const std::string path = store_folder(boot) + "/system";
	if (access(path.c_str(), F_OK) != 0) {
		// Only a missing file counts as whole; any other access error leaves both flags false.
		state.whole = errno == ENOENT;
		return state;
	}
	state.present = true;
	state.bytes = read_file(path);
	BMessage message;
	if (message.Unflatten(state.bytes.data(), state.bytes.size()) != B_OK)
		return state;
	state.whole = true;
	state.names = strings_of(message, kRecordName);
	state.values = strings_of(message, kRecordValue);
	char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		if (std::strcmp(name, kRecordName) != 0 && std::strcmp(name, kRecordValue) != 0)
			state.other_fields++;
	}
	return state;
}

bool store_lock_free(const std::string& boot)
{
	const std::string path = store_folder(boot) + "/.system.lock";
	int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return errno == ENOENT;
	// LOCK_NB makes this a probe that returns at once. Closing the descriptor afterwards gives
	// back a lock the probe itself obtained.
	bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
	close(fd);
	return free;
}

bool start_clipboard_holder(const IsolatedEnv& env, const std::string& tool, Child* holder,
                            std::string* error)
{
	const std::string out = env.file("holder.out");
	if (!holder->start({tool, "hold"}, env.env(), out, error))
		return false;
	// The wait also ends early when the holder exits.
	for (int i = 0; i < 3000 && read_file(out) != "holding\n" && holder->running(); i++)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	// Read once more, because the line may arrive just as the loop gives up or the holder stops.
	if (read_file(out) == "holding\n")
		return true;
	*error = "the holder never said it holds the clipboard: " + read_file(out);
	return false;
}

} // namespace wellkit::test
