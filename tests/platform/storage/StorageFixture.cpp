#include "StorageFixture.h"

#include <cstdlib>

void StorageTest::SetUp()
{
	ASSERT_TRUE(temp_.ok());
	setenv("WELLKIT_BOOT", boot().c_str(), 1);
}

void StorageTest::TearDown()
{
	unsetenv("WELLKIT_BOOT");
}

void StorageTest::make_file(const std::string& relative, const std::string& contents)
{
	ASSERT_TRUE(wellkit::test::write_file(path(relative), contents)) << relative;
}
