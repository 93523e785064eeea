// Runs the resource listing on its own, so that its output can be compared
// whole: print_resources FILE [PNG_DIR].
#include "ResourcePrinter.h"

int main(int argc, char** argv)
{
	if (argc < 2 || argc > 3)
		return 2;
	return wellkit::print_resources(argv[1], argc == 3 ? argv[2] : nullptr);
}
