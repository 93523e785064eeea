// The host's printf, which the add-ons it loads call for their trace.
//
// The wellkit program defines printf itself and exports it, so that the
// add-on images it loads (and the platform library) bind their printf
// calls to it rather than to the C library's. It writes exactly the bytes
// the C library's would, through stdio's stream and its lock, so it keeps
// its place among every other write to the stream. A format made only of
// text, %s, %d and %% is written without the C library's formatter, which
// is most of the trace's cost per line; any other format is handed to
// vfprintf whole.
//
// Threads: as stdio; one call's output is never cut into by another's.
#ifndef WELLKIT_TRACE_PRINTF_H
#define WELLKIT_TRACE_PRINTF_H

#include <cstdarg>
#include <cstdio>

namespace wellkit {

// vfprintf(stream, format, args) with the fast way above: the number of
// bytes written, or a negative number on an output error (the stream's
// error flag then says so) or when the result would not fit an int
// (errno EOVERFLOW, as the C library's).
__attribute__((format(printf, 2, 0))) int trace_vfprintf(FILE* stream, const char* format,
                                                         va_list args);

} // namespace wellkit

#endif
