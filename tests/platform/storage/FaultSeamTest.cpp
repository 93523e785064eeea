// The storage fault points, in a program of their own: the seam reads
// WELLKIT_FAULTS once, at the first call in the process.
#include "TempDir.h"
#include "Xattr.h"

#include <Node.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

TEST(FaultSeamTest, WriteAndRemoveFailOnTheNamedCallsAndChangeNothing)
{
	setenv("WELLKIT_FAULTS", "storage.write_attr@2,storage.remove_attr@1", 1);
	wellkit::test::TempDir temp;
	ASSERT_TRUE(temp.ok());
	std::string file = temp.file("file");
	ASSERT_TRUE(wellkit::test::write_file(file, ""));
	BNode node(file.c_str());

	EXPECT_EQ(node.WriteAttr("First", B_STRING_TYPE, 0, "1", 2), 2);
	EXPECT_EQ(node.WriteAttr("Second", B_STRING_TYPE, 0, "2", 2), B_DEVICE_FULL);
	EXPECT_EQ(node.WriteAttr("Third", B_STRING_TYPE, 0, "3", 2), 2);
	EXPECT_EQ(node.RemoveAttr("First"), B_NOT_ALLOWED);
	EXPECT_EQ(wellkit::test::list_xattrs(file), (std::vector<std::string>{"First", "Third"}));
	EXPECT_EQ(node.RemoveAttr("First"), B_OK);
	EXPECT_EQ(wellkit::test::list_xattrs(file), std::vector<std::string>{"Third"});
	unsetenv("WELLKIT_FAULTS");
}
