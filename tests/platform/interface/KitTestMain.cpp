// Runs the Interface Kit's unit tests on the headless backend with its
// input script player held back: the tests play the user themselves.
#include <HeadlessDriver.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
	setenv("WELLKIT_UI", "headless", 1);
	unsetenv("WELLKIT_INPUT");
	::testing::InitGoogleTest(&argc, argv);
	wellkit::HeadlessDriver* driver = wellkit::HeadlessDriver::active();
	if (driver == nullptr)
		return 1;
	driver->set_player_enabled(false);
	return RUN_ALL_TESTS();
}
