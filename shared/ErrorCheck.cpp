// The status reporter and its table of known codes.
#include "ErrorCheck.h"

#include <cstdio>

namespace {

struct KnownStatus {
	status_t code;
	const char* text;
};

// Tested in this order; the codes are distinct, so at most one matches.
constexpr KnownStatus kKnownStatus[] = {
    {B_OK, "B_OK \n"},
    {B_ERROR, "B_ERROR \n"},
    {B_ENTRY_NOT_FOUND, "B_ENTRY_NOT_FOUND \n"},
    {B_FILE_ERROR, "B_FILE_ERROR \n"},
    {B_NOT_ALLOWED, "B_NOT_ALLOWED \n"},
    {B_DEVICE_FULL, "B_DEVICE_FULL \n"},
    {B_NO_MEMORY, "B_NO_MEMORY \n"},
    {B_BAD_VALUE, "B_BAD_VALUE \n"},
    {B_BUSY, "B_BUSY \n"},
    {B_NO_INIT, "B_NO_INIT \n"},
    {B_PERMISSION_DENIED, "B_PERMISSION_DENIED \n"},
    {B_FILE_EXISTS, "B_FILE_EXISTS \n"},
    {B_BAD_INDEX, "B_BAD_INDEX \n"},
    {B_BAD_TYPE, "B_BAD_TYPE \n"},
    {B_NAME_NOT_FOUND, "B_NAME_NOT_FOUND \n"},
};

} // namespace

void error_check_known(const char* label, status_t code, size_t known)
{
	if (label != nullptr)
		fputs(label, stdout);
	size_t rows = sizeof(kKnownStatus) / sizeof(kKnownStatus[0]);
	if (known < rows)
		rows = known;
	for (size_t i = 0; i < rows; i++) {
		if (kKnownStatus[i].code == code) {
			fputs(kKnownStatus[i].text, stdout);
			return;
		}
	}
}

void error_check(const char* label, status_t code)
{
	error_check_known(label, code, sizeof(kKnownStatus) / sizeof(kKnownStatus[0]));
}
