// The resources each built deliverable carries, read back with BResources.
#include <Message.h>
#include <Resources.h>

#include "BuiltPaths.h"
#include "Needs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// What every built deliverable carries, in this order.
struct ExpectedResource {
	type_code type;
	int32 id;
	const char* name;
};
// The test compares entry i with the resource at index i, so the order counts: a new resource
// needs its row at the same position, and the two literal 7s in the test raised with it.
constexpr ExpectedResource kDeliverableResources[] = {
    {'MSGG', 1, "BEOS:FILE_TYPES"},   {'MIMS', 1, "BEOS:APP_SIG"},
    {'MIMS', 2, "BEOS:TYPE"},         {'APPV', 1, "BEOS:APP_VERSION"},
    {'ICON', 101, "BEOS:L:STD_ICON"}, {'MICN', 101, "BEOS:M:STD_ICON"},
    {'APPF', 1, "BEOS:APP_FLAGS"},
};

struct DeliverableCase {
	const char* name;
	// Matched as a prefix, so the text that follows it in the resource is not checked.
	const char* long_info_start;
};
constexpr DeliverableCase kDeliverables[] = {
    {"Snipwell", "Tracker add-on that cuts the attributes of a file and pastes them to the "
                 "clipboard, after having presented the user with a choice of which to cut and "
                 "which not to."},
    {"Dupwell", "Tracker add-on that copies the attributes of a file to the clipboard, after "
                "having presented the user with a choice of which to copy and which not to."},
    {"Dropwell", "Tracker add-on that reads a set of attributes and their values from the "
                 "clipboard"},
};

// Copies the bytes out, so the result does not depend on memory that BResources owns. A resource
// that is not there gives an empty string, just as an empty one does; the callers tell by
// comparing size or content.
std::string resource_bytes(BResources* resources, type_code type, int32 id)
{
	size_t size = 0;
	const void* data = resources->LoadResource(type, id, &size);
	return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

TEST(DeliverableResourcesTest, EachDeliverableCarriesItsSevenResources)
{
	// Filled by the first deliverable to get this far, large icon then mini icon; the ones after
	// it are compared with it byte for byte.
	std::string first_icons;
	for (const DeliverableCase& deliverable : kDeliverables) {
		SCOPED_TRACE(deliverable.name);
		const std::string path = wellkit::test::addon_path(deliverable.name);
		WELLKIT_SKIP_UNLESS_BUILT(deliverable.name);
		BResources resources;
		ASSERT_EQ(resources.SetTo(path.c_str()), B_OK);
		// Asserted before the loop, so that indexes 0 to 6 cover the whole file and an extra
		// resource cannot go unseen.
		ASSERT_EQ(resources.CountResources(), 7);
		for (int32 i = 0; i < 7; i++) {
			type_code type = 0;
			int32 id = 0;
			const char* name = nullptr;
			ASSERT_TRUE(resources.GetResourceInfo(i, &type, &id, &name, nullptr));
			EXPECT_EQ(type, kDeliverableResources[i].type) << i;
			EXPECT_EQ(id, kDeliverableResources[i].id) << i;
			EXPECT_STREQ(name, kDeliverableResources[i].name) << i;
		}

		const std::string types = resource_bytes(&resources, 'MSGG', 1);
		// Starts with a code other than 0, so that the 0 expected below can only come from
		// Unflatten.
		BMessage message('junk');
		ASSERT_EQ(message.Unflatten(types.data(), types.size()), B_OK);
		EXPECT_EQ(message.what, 0u);
		EXPECT_EQ(message.CountNames(B_ANY_TYPE), 0);

		EXPECT_EQ(resource_bytes(&resources, 'MIMS', 1),
		          std::string("application/x-vnd.Korvendal-") + deliverable.name + '\0');
		// The length is given because a string made from the pointer alone would stop before the
		// NUL, which is part of the resource: 34 characters and the NUL make 35.
		EXPECT_EQ(resource_bytes(&resources, 'MIMS', 2),
		          std::string("application/x-vnd.Be-elfexecutable\0", 35));

		const std::string versions = resource_bytes(&resources, 'APPV', 1);
		ASSERT_EQ(versions.size(), 2 * sizeof(version_info));
		version_info app;
		version_info system;
		// The resource is two version_info structs back to back, the application's first. They are
		// copied out because a string's bytes are not version_info objects to be read in place.
		std::memcpy(&app, versions.data(), sizeof(app));
		std::memcpy(&system, versions.data() + sizeof(app), sizeof(system));
		EXPECT_EQ(app.major, 0u);
		EXPECT_EQ(app.middle, 0u);
		EXPECT_EQ(app.minor, 1u);
		EXPECT_EQ(app.variety, uint32(B_APPV_DEVELOPMENT));
		EXPECT_EQ(app.internal, 0u);
		EXPECT_STREQ(app.short_info, deliverable.name);
		// Searching backwards from position 0 can match only at the start: the result is 0 for a
		// prefix and npos for anything else.
		EXPECT_EQ(std::string(app.long_info).rfind(deliverable.long_info_start, 0), 0u)
		    << app.long_info;
		EXPECT_EQ(versions.substr(sizeof(version_info)), std::string(sizeof(version_info), '\0'));

		const std::string large = resource_bytes(&resources, 'ICON', 101);
		const std::string mini = resource_bytes(&resources, 'MICN', 101);
		ASSERT_EQ(large.size(), 1024u);
		ASSERT_EQ(mini.size(), 256u);
		EXPECT_EQ(large[0], '\xff'); // the corners are transparent
		// An icon of nothing but 0xff would be wholly transparent, so each size must hold at least
		// one other byte.
		EXPECT_NE(large.find_first_not_of('\xff'), std::string::npos);
		EXPECT_NE(mini.find_first_not_of('\xff'), std::string::npos);
		if (first_icons.empty())
			first_icons = large + mini;
		EXPECT_EQ(large + mini, first_icons) << "the three share one icon pair";

		EXPECT_EQ(resource_bytes(&resources, 'APPF', 1), std::string(4, '\0'));
	}
}

} // namespace
