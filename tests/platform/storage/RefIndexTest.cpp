// The folder index behind refs as one thread sees it while it finds ref
// after ref of one folder, as a paste does: what it finds after the index
// changed is what the index holds then.
#include <Entry.h>

#include "RefIndex.h"
#include "StorageFixture.h"

#include <sys/stat.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

using wellkit::FolderDescriptor;
using wellkit::RefIndex;

class RefIndexTest : public StorageTest {};

// Each case makes a ref to "d/x" in a folder of its own, finds its held
// folder once (and keeps what it found, as the open-ahead does), changes
// the index, and asks again on the same thread, as a node set to a file
// opened ahead asks (whether the folder is held) and as any other does
// (for its descriptor).
TEST_F(RefIndexTest, AFolderFoundAgainAfterAChangeIsTheIndexsAsItIsNow)
{
	using At = std::function<std::string(const char*)>;
	const auto crowd_out = [](const At& at) {
		for (size_t i = 0; i <= RefIndex::kHeldFolders; i++) {
			const std::string other = at("other") + std::to_string(i);
			ASSERT_EQ(mkdir(other.c_str(), 0700), 0);
			entry_ref unused;
			ASSERT_EQ(get_ref_for_path((other + "/f").c_str(), &unused), B_OK);
		}
	};
	const auto record_moved = [](const At& at, const entry_ref& ref) {
		ASSERT_EQ(std::rename(at("d").c_str(), at("moved").c_str()), 0);
		RefIndex::remember(ref.device, ref.directory, at("moved"));
	};
	struct Case {
		const char* what;
		std::function<void(const At&, const entry_ref&)> change;
		// Where the entry is found again; null: its folder is no longer held.
		const char* found_at;
	};
	const Case cases[] = {
	    {"nothing changes", [](const At&, const entry_ref&) {}, "d/x"},
	    {"the folder is crowded out of the held ones while its descriptor is still kept",
	     [&](const At& at, const entry_ref&) { crowd_out(at); }, nullptr},
	    {"the folder is moved and its new path recorded", record_moved, "moved/x"},
	    {"the same, on another thread",
	     [&](const At& at, const entry_ref& ref) {
		     std::thread other([&] { record_moved(at, ref); });
		     other.join();
	     },
	     "moved/x"},
	    {"another folder is recorded",
	     [](const At& at, const entry_ref&) {
		     ASSERT_EQ(mkdir(at("e").c_str(), 0700), 0);
		     entry_ref unused;
		     ASSERT_EQ(get_ref_for_path(at("e/y").c_str(), &unused), B_OK);
	     },
	     "d/x"},
	};
	int round = 0;
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string base = path("round" + std::to_string(round++));
		const At at = [&](const char* relative) { return base + "/" + relative; };
		ASSERT_EQ(mkdir(base.c_str(), 0700), 0);
		ASSERT_EQ(mkdir(at("d").c_str(), 0700), 0);
		entry_ref ref;
		ASSERT_EQ(get_ref_for_path(at("d/x").c_str(), &ref), B_OK);
		std::string host;
		const std::shared_ptr<const FolderDescriptor> kept = RefIndex::held_entry(ref, &host);
		ASSERT_NE(kept, nullptr);
		EXPECT_EQ(host, at("d/x"));

		c.change(at, ref);
		// Asked first whether it is held, from the copy the first finding
		// left, then for the descriptor.
		std::string held_host = "unchanged";
		const bool held = RefIndex::holds_entry(ref, &held_host);
		host = "unchanged";
		const std::shared_ptr<const FolderDescriptor> found = RefIndex::held_entry(ref, &host);
		if (c.found_at == nullptr) {
			EXPECT_FALSE(held);
			EXPECT_EQ(found, nullptr);
			EXPECT_EQ(host, "unchanged");
			continue;
		}
		EXPECT_TRUE(held);
		EXPECT_EQ(held_host, at(c.found_at));
		EXPECT_EQ(found, kept);
		EXPECT_EQ(host, at(c.found_at));
		// A name that is not one component finds nothing, copy or not.
		entry_ref outside(ref.device, ref.directory, "../x");
		EXPECT_EQ(RefIndex::held_entry(outside, &host), nullptr);
	}
}

} // namespace
