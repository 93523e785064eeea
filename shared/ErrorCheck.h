// Status reports on standard output: a caller's label followed by the
// symbolic name of a status code. Every deliverable reports the steps it
// names this way, successes included.
#ifndef ERROR_CHECK_H
#define ERROR_CHECK_H

#include <SupportDefs.h>

#include <cstddef>

// Writes `label` verbatim, then the name of `code`, one space and a line end
// ("B_OK \n" for success). The label brings its own separator. A code that
// is not one of the fifteen known codes adds nothing, so the label stands
// without a line end and the next output continues that line. A null label
// writes nothing of its own. Holds no state; callable from any thread.
void error_check(const char* label, status_t code);

// Number of codes known to the selection window's reporter: the first
// twelve of the table, up to and including B_FILE_EXISTS.
inline constexpr size_t kWindowKnownStatusCount = 12;

// The same report over only the first `known` codes of the table (all of
// them when `known` exceeds the table). error_check(label, code) is
// error_check_known(label, code, 15).
void error_check_known(const char* label, status_t code, size_t known);

#endif
