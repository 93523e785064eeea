// Preloaded into a deliverable started by the launch tests: removes the
// file named by WELLKIT_TEST_VANISH before the program's main runs, so the
// program really cannot find its own file. Does nothing without the
// variable.
#include <cstdlib>
#include <unistd.h>

__attribute__((constructor)) static void vanish_before_main()
{
	const char* path = std::getenv("WELLKIT_TEST_VANISH");
	if (path != nullptr && path[0] != '\0')
		unlink(path);
}
