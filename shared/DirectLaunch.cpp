// Process entry of every deliverable when it is started directly.
#include <cstdio>

#if defined(WELLKIT_DELIVERABLE_SNIPWELL)
static const char kMainTrace[] = "\nSnipwell -- main()\n";
#elif defined(WELLKIT_DELIVERABLE_DUPWELL)
static const char kMainTrace[] = "\nDupwell -- main()\n";
#elif defined(WELLKIT_DELIVERABLE_DROPWELL)
static const char kMainTrace[] = "\nDropwell -- main()\n";
#else
#error "DirectLaunch.cpp is compiled only into a deliverable"
#endif

int main(int, char**)
{
	std::fputs(kMainTrace, stdout);
	std::fflush(stdout);
	return 0;
}
