// Fuzz target: arbitrary bytes as the headless backend's input script. The
// host runs the Copy add-on on a file with two string attributes and plays
// the script; whatever it holds, the run ends by itself within the bound,
// exits with 0, or with the host's status for a script that fell short
// exactly when a line of it was reported, leaves the file as it was and
// the clipboard whole.
//
// The script is played in a child process, whose coverage libFuzzer does not
// see: runs are guided by the seeds and the dictionary of the script's
// words (input_script.dict), not by coverage.
#include <Message.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "IsolatedEnv.h"
#include "RunProcess.h"
#include "TempDir.h"
#include "Xattr.h"

namespace {

using wellkit::test::IsolatedEnv;

IsolatedEnv& env()
{
	static IsolatedEnv* isolated = [] {
		auto* made = new IsolatedEnv();
		if (!made->ok() || !wellkit::test::make_dirs(made->file("files")) ||
		    !wellkit::test::write_file(made->file("files/subject"), "data") ||
		    !wellkit::test::set_xattr(made->file("files/subject"), "Author",
		                              std::string("Ann", 4)) ||
		    !wellkit::test::set_xattr(made->file("files/subject"), "Title",
		                              std::string("Notes", 6)))
			abort();
		return made;
	}();
	return *isolated;
}

void fail(const char* what, const wellkit::test::RunResult& run)
{
	fprintf(stderr, "input script fuzzer: %s\n%s\n", what, run.describe().c_str());
	abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	IsolatedEnv& isolated = env();
	if (!isolated.set_input(std::string(reinterpret_cast<const char*>(data), size)))
		abort();
	const wellkit::test::RunResult run =
	    isolated.run({HOST_PATH, "--folder", isolated.file("files"), DUPWELL_PATH,
	                  isolated.file("files/subject")},
	                 "", std::chrono::seconds(30));
	if (run.timed_out)
		fail("the run did not end", run);
	const bool reported =
	    run.err.find("wellkit: input line ") != std::string::npos ||
	    run.err.find("wellkit: cannot read the input script") != std::string::npos;
	if (!run.exited(reported ? 3 : 0))
		fail(reported ? "a script with a reported line did not exit with 3"
		              : "the run did not exit with 0",
		     run);
	for (const char* mark : {"runtime error", "Sanitizer"}) {
		if (run.err.find(mark) != std::string::npos)
			fail("a sanitizer spoke", run);
	}
	if (wellkit::test::get_xattr(isolated.file("files/subject"), "Author") !=
	        std::string("Ann", 4) ||
	    wellkit::test::list_xattrs(isolated.file("files/subject")).size() != 2)
		fail("Copy changed the file", run);
	const std::string store = wellkit::test::read_file(
	    isolated.boot_path("/boot/home/config/settings/wellkit/clipboard/system"));
	BMessage record;
	if (!store.empty() && record.Unflatten(store.data(), store.size()) != B_OK)
		fail("the clipboard store is damaged", run);
	return 0;
}
