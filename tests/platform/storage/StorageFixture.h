// A temporary folder on a real file system for each test, with the boot
// volume placed inside it (WELLKIT_BOOT) so no test touches the user's own.
#ifndef WELLKIT_TEST_STORAGE_FIXTURE_H
#define WELLKIT_TEST_STORAGE_FIXTURE_H

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

class StorageTest : public testing::Test {
protected:
	void SetUp() override;
	void TearDown() override;

	// A path inside the temporary folder.
	std::string path(const std::string& relative) const { return temp_.file(relative); }
	// The host folder of the boot volume.
	std::string boot() const { return temp_.file("boot"); }
	// Makes a file with these contents; fails the test otherwise.
	void make_file(const std::string& relative, const std::string& contents = "");

	wellkit::test::TempDir temp_;
};

#endif
