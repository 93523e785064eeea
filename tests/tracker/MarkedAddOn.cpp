// An add-on for the tests of the check of the platform's layout. Its static
// constructor creates the file that WELLKIT_TEST_MARKER names, so that a
// test sees whether anything of it ran; it holds a BNode by value, as the
// add-ons do, which is what a platform of another layout would overwrite.
// Called through process_refs, or started as a program, it does nothing.
#include <Entry.h>
#include <Message.h>
#include <Node.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

struct Marker {
	Marker()
	{
		const char* path = std::getenv("WELLKIT_TEST_MARKER");
		if (path == nullptr)
			return;
		const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
		if (fd >= 0)
			close(fd);
	}
};

const Marker marker;
BNode held_node;

} // namespace

extern "C" void process_refs(entry_ref, BMessage*, void*) {}

int main()
{
	return 0;
}
