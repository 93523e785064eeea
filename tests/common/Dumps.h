// Message dumps in the add-ons' traces. A dump's layout belongs to the
// message class, so the end-to-end tests match it by shape: a line that
// starts "BMessage: what = " followed by indented lines.
#ifndef WELLKIT_TEST_DUMPS_H
#define WELLKIT_TEST_DUMPS_H

#include <string>

namespace wellkit::test {

enum class DumpCode {
	kHidden, // a dump becomes "<dump>"
	kShown,  // a dump becomes "<dump CODE>": the message's what code as its
	         // four characters in quotes when they are printable, else in
	         // decimal
};

// The trace with every message dump replaced by one line as `code` says.
// Other lines, and a last line without a line end, stay as they are.
std::string fold_dumps(const std::string& trace, DumpCode code);

} // namespace wellkit::test

#endif
