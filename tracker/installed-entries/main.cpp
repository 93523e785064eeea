// wellkit-installed-entries HOST SHARE [--executable]: writes the file
// managers' entries installed with wellkit, run by the wellkit program at
// the absolute path HOST, into the folder SHARE (PREFIX/share, or the same
// under a staging folder). Run by the install step, never installed
// itself. --executable keeps the executable bit that KIO needs on a
// service menu that root does not own. Exit status 0, 1 when a file could
// not be written, 2 for a wrong command line.
#include <TextEscaping.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "FileManagerEntries.h"

int main(int argc, char** argv)
{
	const bool executable = argc == 4 && std::strcmp(argv[3], "--executable") == 0;
	if ((argc != 3 && !executable) || argv[1][0] != '/' || argv[2][0] != '/') {
		std::fprintf(stderr, "usage: wellkit-installed-entries HOST SHARE [--executable] "
		                     "(both absolute paths)\n");
		return 2;
	}
	if (!wellkit::is_plain_text(argv[1])) {
		std::fprintf(stderr,
		             "wellkit-installed-entries: the path %s has a control character or is not "
		             "UTF-8, so no menu entry can name it\n",
		             wellkit::readable_text(argv[1]).c_str());
		return 2;
	}
	return wellkit::write_installed_entries(argv[1], argv[2], executable) ? 0 : 1;
}
