#include <BeepHandler.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> rings{0};

void count_ring()
{
	rings++;
}

} // namespace

// With standard error on a file (no terminal) beep writes nothing; with a
// handler installed it rings the handler instead.
TEST(BeepTest, NoBellOffATerminalAndTheHandlerWhenSet)
{
	char name[] = "/tmp/wellkit-beep-XXXXXX";
	int file = mkstemp(name);
	ASSERT_GE(file, 0);
	unlink(name);
	std::fflush(stderr);
	int saved = dup(STDERR_FILENO);
	ASSERT_GE(saved, 0);
	ASSERT_GE(dup2(file, STDERR_FILENO), 0);

	beep();
	wellkit::set_beep_handler(count_ring);
	beep();
	beep();
	wellkit::set_beep_handler(nullptr);
	beep();

	dup2(saved, STDERR_FILENO);
	close(saved);
	EXPECT_EQ(lseek(file, 0, SEEK_END), 0);
	close(file);
	EXPECT_EQ(rings.load(), 2);
}
