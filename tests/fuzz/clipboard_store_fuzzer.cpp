// Fuzz target: arbitrary bytes as the clipboard's store file. A lock must
// always succeed and present either the parsed message or an empty one.
#include <BootVolume.h>
#include <Clipboard.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

char boot_root[] = "/tmp/wellkit-fuzz-XXXXXX";

void remove_boot_root()
{
	std::error_code ignored;
	std::filesystem::remove_all(boot_root, ignored);
}

// One boot volume for the whole run, in a fresh temporary folder that goes
// when the process exits.
const std::string& store_folder()
{
	static const std::string folder = [] {
		char* root = boot_root;
		if (mkdtemp(root) == nullptr)
			abort();
		atexit(remove_boot_root);
		setenv("WELLKIT_BOOT", (std::string(root) + "/boot").c_str(), 1);
		BClipboard make_folders("fuzz");
		if (!make_folders.Lock())
			abort();
		make_folders.Unlock();
		return wellkit::BootVolume::to_host("/boot/home/config/settings/wellkit/clipboard");
	}();
	return folder;
}

// Replaced by a rename, as a commit does, so that the store is a new file.
void write_store(const uint8_t* data, size_t size)
{
	std::string temp = store_folder() + "/fuzz.input";
	FILE* file = fopen(temp.c_str(), "wb");
	if (file == nullptr || fwrite(data, 1, size, file) != size || fclose(file) != 0)
		abort();
	if (rename(temp.c_str(), (store_folder() + "/fuzz").c_str()) != 0)
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static BClipboard clipboard("fuzz");
	write_store(data, size);
	if (!clipboard.Lock())
		abort();
	BMessage* message = clipboard.Data();
	if (message == nullptr)
		abort();
	BMessage expected;
	if (expected.Unflatten(reinterpret_cast<const char*>(data), size) != B_OK)
		expected.MakeEmpty();
	if (message->FlattenedSize() != expected.FlattenedSize())
		abort();
	message->AddString("touched", "by the fuzzer");
	clipboard.Unlock();
	return 0;
}
