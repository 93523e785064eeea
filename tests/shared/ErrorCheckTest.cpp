// The status reporter: the label, then the code's name from the table, or
// nothing for a code the reporter does not know.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ErrorCheck.h"

namespace {

std::string report(const char* label, status_t code, size_t known)
{
	testing::internal::CaptureStdout();
	if (known == 15)
		error_check(label, code);
	else
		error_check_known(label, code, known);
	fflush(stdout);
	return testing::internal::GetCapturedStdout();
}

TEST(ErrorCheck, NamesEveryKnownCodeAndLeavesOthersWithoutLineEnd)
{
	struct Case {
		status_t code;
		const char* free_text;   // what error_check adds after the label
		const char* window_text; // what the window's twelve-code reporter adds
	};
	const Case cases[] = {
	    {B_OK, "B_OK \n", "B_OK \n"},
	    {B_ERROR, "B_ERROR \n", "B_ERROR \n"},
	    {B_ENTRY_NOT_FOUND, "B_ENTRY_NOT_FOUND \n", "B_ENTRY_NOT_FOUND \n"},
	    {B_FILE_ERROR, "B_FILE_ERROR \n", "B_FILE_ERROR \n"},
	    {B_NOT_ALLOWED, "B_NOT_ALLOWED \n", "B_NOT_ALLOWED \n"},
	    {B_DEVICE_FULL, "B_DEVICE_FULL \n", "B_DEVICE_FULL \n"},
	    {B_NO_MEMORY, "B_NO_MEMORY \n", "B_NO_MEMORY \n"},
	    {B_BAD_VALUE, "B_BAD_VALUE \n", "B_BAD_VALUE \n"},
	    {B_BUSY, "B_BUSY \n", "B_BUSY \n"},
	    {B_NO_INIT, "B_NO_INIT \n", "B_NO_INIT \n"},
	    {B_PERMISSION_DENIED, "B_PERMISSION_DENIED \n", "B_PERMISSION_DENIED \n"},
	    {B_FILE_EXISTS, "B_FILE_EXISTS \n", "B_FILE_EXISTS \n"},
	    {B_BAD_INDEX, "B_BAD_INDEX \n", ""},
	    {B_BAD_TYPE, "B_BAD_TYPE \n", ""},
	    {B_NAME_NOT_FOUND, "B_NAME_NOT_FOUND \n", ""},
	    // Not in the table: a positive count, other negative codes.
	    {4, "", ""},
	    {B_TIMED_OUT, "", ""},
	    {B_READ_ONLY_DEVICE, "", ""},
	    {INT32_MIN + 1, "", ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.code);
		EXPECT_EQ(report("label: ", c.code, 15), std::string("label: ") + c.free_text);
		EXPECT_EQ(report("label: ", c.code, kWindowKnownStatusCount),
		          std::string("label: ") + c.window_text);
	}
}

TEST(ErrorCheck, LabelIsWrittenVerbatim)
{
	// No separator is added, a percent sign is no format, an empty or
	// missing label writes only the name.
	EXPECT_EQ(report("msg->FindRef()", B_BAD_VALUE, 15), "msg->FindRef()B_BAD_VALUE \n");
	EXPECT_EQ(report("100% %s %n", B_OK, 15), "100% %s %nB_OK \n");
	EXPECT_EQ(report("", B_ERROR, 15), "B_ERROR \n");
	EXPECT_EQ(report(nullptr, B_ERROR, 15), "B_ERROR \n");
}

} // namespace
