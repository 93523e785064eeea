// The Paste add-on (Dropwell) through the host: the pieces of standard
// output it writes, message dumps folded to "<dump>" (DumpCode::kHidden),
// for the tests that compare it.
#ifndef WELLKIT_TEST_PASTE_TRACE_H
#define WELLKIT_TEST_PASTE_TRACE_H

#include <cstddef>
#include <string>

namespace wellkit::test {

// The line every run starts with.
inline const std::string kPasteBanner = "\nDropwell -- process_refs()\n";

// The clipboard locked and its record read, before the pairs go onto one
// file.
inline const std::string kPasteRecordRead =
    "LOCK()\nclipper is not NULL. Good.\nUnlock()\n<dump>\n";

// How many refs the run's message holds.
inline std::string paste_refs(int count)
{
	return "BMessage contains " + std::to_string(count) + " refs.\n";
}

// One pair written onto the file; `bytes` is what WriteAttr returned, a
// count or a status.
inline std::string written(const std::string& name, const std::string& value, long bytes)
{
	return "Written: '" + name + "'\t'" + value + "'\t" + std::to_string(bytes) +
	       " written bytes.\n";
}

// The start of the report of a write that stored less than the `length`
// bytes of the value; the reporter's line for the status follows it.
inline std::string short_write(long result, size_t length)
{
	return "Attribute value not saved properly. " + std::to_string(result) +
	       " written bytes. Length of value " + std::to_string(length) + "error-code: ";
}

} // namespace wellkit::test

#endif
