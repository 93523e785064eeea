#include <FaultInjection.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include <string>
#include <thread>
#include <vector>

namespace {

// Which of the first calls of point fail under the plan.
std::string failing_calls(wellkit::FaultPlan& plan, const char* point, int calls)
{
	std::string shown;
	for (int i = 1; i <= calls; i++)
		shown += plan.should_fail(point) ? 'x' : '.';
	return shown;
}

} // namespace

TEST(FaultInjectionTest, PlanTable)
{
	struct Case {
		const char* spec;
		const char* point;
		const char* expected; // the first six calls: x fails
		size_t problems;
	};
	const Case cases[] = {
	    {nullptr, "clipboard.lock", "......", 0},
	    {"", "clipboard.lock", "......", 0},
	    {"clipboard.lock@1", "clipboard.lock", "x.....", 0},
	    {"clipboard.lock@3", "clipboard.lock", "..x...", 0},
	    {"clipboard.lock@2-4", "clipboard.lock", ".xxx..", 0},
	    {"clipboard.lock@*", "clipboard.lock", "xxxxxx", 0},
	    {"clipboard.lock@1,clipboard.lock@5", "clipboard.lock", "x...x.", 0},
	    {" storage.write_attr@2 , clipboard.lock@1", "storage.write_attr", ".x....", 0},
	    {"storage.write_attr@2", "storage.remove_attr", "......", 0},
	    {"nosuch.point@1", "nosuch.point", "......", 1},
	    {"clipboard.lock", "clipboard.lock", "......", 1},
	    {"clipboard.lock@0", "clipboard.lock", "......", 1},
	    {"clipboard.lock@x", "clipboard.lock", "......", 1},
	    {"clipboard.lock@4-2", "clipboard.lock", "......", 1},
	    {"clipboard.lock@-3", "clipboard.lock", "......", 1},
	    {"clipboard.lock@99999999999999999999999", "clipboard.lock", "......", 1},
	    {"clipboard.lock@2-,storage.remove_attr@1", "storage.remove_attr", "x.....", 1},
	    {",,clipboard.data@2,,", "clipboard.data", ".x....", 0},
	};
	for (const Case& c : cases) {
		std::vector<std::string> problems;
		wellkit::FaultPlan plan(c.spec, &problems);
		EXPECT_EQ(failing_calls(plan, c.point, 6), c.expected) << (c.spec ? c.spec : "(null)");
		EXPECT_EQ(problems.size(), c.problems) << (c.spec ? c.spec : "(null)");
	}
}

TEST(FaultInjectionTest, CountsAreExactAcrossThreads)
{
	wellkit::FaultPlan plan("clipboard.commit@100-199");
	std::atomic<int> failures{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++) {
		threads.emplace_back([&] {
			for (int i = 0; i < 100; i++) {
				if (plan.should_fail("clipboard.commit"))
					failures++;
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(failures.load(), 100);
}

// The process plan is read from the environment at the first call; nothing
// else in this test program consults the seam.
TEST(FaultInjectionTest, ProcessPlanComesFromTheEnvironmentOnce)
{
	setenv("WELLKIT_FAULTS", "storage.remove_attr@2,bogus", 1);
	testing::internal::CaptureStderr();
	EXPECT_FALSE(wellkit::fault_should_fail("storage.remove_attr"));
	EXPECT_EQ(testing::internal::GetCapturedStderr(),
	          "wellkit: WELLKIT_FAULTS: malformed entry \"bogus\" ignored\n");
	setenv("WELLKIT_FAULTS", "", 1);
	EXPECT_TRUE(wellkit::fault_should_fail("storage.remove_attr"));
	EXPECT_FALSE(wellkit::fault_should_fail("storage.remove_attr"));
	unsetenv("WELLKIT_FAULTS");
}
