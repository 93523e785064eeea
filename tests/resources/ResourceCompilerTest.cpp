// wellkit-rsc, the build's resource compiler, run as the build runs it:
// the source it writes is the one the build compiled, it replaces what is
// at OUTPUT whole, and a failure names OUTPUT and leaves nothing behind.
#include <gtest/gtest.h>

#include "RunProcess.h"
#include "TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace wellkit::test {
namespace {

const std::string kCompiler = RESOURCE_COMPILER_PATH;
const std::string kGenerated = GENERATED_DIR;

// Whatever stands at OUTPUT (nothing, an older source, a link) is replaced
// by the source itself, with the mode the umask leaves of 0666; what a
// link named stays as it was.
TEST(ResourceCompilerTest, TheSourceReplacesWhatIsAtTheOutput)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const std::string output = dir.file("DupwellResources.cpp");
	const std::string expected = read_file(kGenerated + "/DupwellResources.cpp");
	ASSERT_FALSE(expected.empty());
	const struct {
		const char* what;
		mode_t umask;
		bool (*plant)(const std::string& output, const std::string& target);
	} cases[] = {
	    {"nothing", 022, [](const std::string&, const std::string&) { return true; }},
	    {"an older source", 077,
	     [](const std::string& at, const std::string&) { return write_file(at, "old"); }},
	    {"a link", 002,
	     [](const std::string& at, const std::string& target) {
		     return write_file(target, "kept") && symlink(target.c_str(), at.c_str()) == 0;
	     }},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.what);
		const std::string target = dir.file("target");
		ASSERT_TRUE(c.plant(output, target));
		const mode_t old_mask = umask(c.umask);
		const RunResult r = run_process({kCompiler, "Dupwell", output}, {});
		umask(old_mask);
		ASSERT_TRUE(r.exited(0)) << r.describe();
		EXPECT_EQ(r.err, "");
		struct stat st;
		ASSERT_EQ(lstat(output.c_str(), &st), 0);
		EXPECT_TRUE(S_ISREG(st.st_mode));
		EXPECT_EQ(st.st_mode & 07777, 0666 & ~c.umask);
		EXPECT_TRUE(read_file(output) == expected);
		if (access(target.c_str(), F_OK) == 0) {
			EXPECT_EQ(read_file(target), "kept");
			ASSERT_EQ(unlink(target.c_str()), 0);
		}
		EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"DupwellResources.cpp"});
		ASSERT_EQ(unlink(output.c_str()), 0);
	}
}

TEST(ResourceCompilerTest, AnOutputThatCannotBeWrittenIsNamedAndNothingIsLeft)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
	const struct {
		const char* output;
		const char* reason;
	} cases[] = {
	    {"missing/Out.cpp", "No such file or directory"},
	    {"folder", "Is a directory"},
	};
	for (const auto& c : cases) {
		const std::string output = dir.file(c.output);
		const RunResult r = run_process({kCompiler, "Dupwell", output}, {});
		EXPECT_TRUE(r.exited(1)) << r.describe();
		EXPECT_EQ(r.err, "wellkit-rsc: cannot write " + output + ": " + c.reason + "\n");
		EXPECT_EQ(folder_names(dir.path()), std::vector<std::string>{"folder"}) << c.output;
		EXPECT_TRUE(folder_names(dir.file("folder")).empty()) << c.output;
	}
}

TEST(ResourceCompilerTest, AnUnknownNameWritesNothing)
{
	TempDir dir;
	ASSERT_TRUE(dir.ok());
	const RunResult r = run_process({kCompiler, "Nowell", dir.file("Out.cpp")}, {});
	EXPECT_TRUE(r.exited(1)) << r.describe();
	EXPECT_EQ(r.err, "wellkit-rsc: no resources are defined for \"Nowell\"\n");
	EXPECT_TRUE(folder_names(dir.path()).empty());
}

} // namespace
} // namespace wellkit::test
