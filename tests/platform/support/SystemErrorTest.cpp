// A failed call's one shape: what it keeps, the status and the text made
// from it, and ErrorOr's two states.
#include <gtest/gtest.h>

#include <SystemError.h>

#include <cerrno>
#include <string>

namespace {

using wellkit::ErrorOr;
using wellkit::SystemError;

// Each code gives the platform's status and the system's own reason after
// the path, as the host has always put it.
TEST(SystemErrorTest, TheMessageIsThePathAndTheSystemsReason)
{
	const struct {
		int code;
		status_t status;
		const char* message;
	} cases[] = {
	    {ENOENT, B_ENTRY_NOT_FOUND, "/a/b: No such file or directory"},
	    {EACCES, B_PERMISSION_DENIED, "/a/b: Permission denied"},
	    {ENOTDIR, B_NOT_A_DIRECTORY, "/a/b: Not a directory"},
	    {EISDIR, B_IS_A_DIRECTORY, "/a/b: Is a directory"},
	    {ENOSPC, B_DEVICE_FULL, "/a/b: No space left on device"},
	};
	for (const auto& c : cases) {
		const SystemError error = SystemError::from_errno("open", "/a/b", c.code);
		EXPECT_STREQ(error.call(), "open");
		EXPECT_EQ(error.path(), "/a/b");
		EXPECT_EQ(error.code(), c.code);
		EXPECT_EQ(error.status(), c.status) << c.message;
		EXPECT_EQ(error.message(), c.message);
	}
}

TEST(SystemErrorTest, FromLastErrnoTakesTheCodeTheCallLeft)
{
	const std::string path = "/nowhere";
	errno = EROFS;
	const SystemError error = SystemError::from_last_errno("rename", path);
	EXPECT_EQ(error.code(), EROFS);
	EXPECT_EQ(error.status(), B_READ_ONLY_DEVICE);
	EXPECT_EQ(error.message(), "/nowhere: Read-only file system");
}

TEST(SystemErrorTest, ErrorOrHoldsAValueOrTheError)
{
	const ErrorOr<std::string> value = std::string("contents");
	ASSERT_FALSE(value.is_error());
	EXPECT_EQ(value.value(), "contents");
	EXPECT_EQ(value.status(), B_OK);

	const ErrorOr<std::string> failed = SystemError::from_errno("read", "/f", EIO);
	ASSERT_TRUE(failed.is_error());
	EXPECT_EQ(failed.error().path(), "/f");
	EXPECT_EQ(failed.status(), B_FILE_ERROR);

	ErrorOr<void> done;
	EXPECT_FALSE(done.is_error());
	EXPECT_EQ(done.status(), B_OK);
	done = SystemError::from_errno("mkdir", "/d", EEXIST);
	ASSERT_TRUE(done.is_error());
	EXPECT_EQ(done.status(), B_FILE_EXISTS);
	EXPECT_EQ(done.error().message(), "/d: File exists");
}

} // namespace
