// The host's printf and puts, which the add-ons it loads call for their
// trace.
//
// The wellkit program defines printf and puts itself and exports them, so
// that the add-on images it loads (and the platform library) bind their
// calls to them rather than to the C library's. It writes exactly the bytes
// the C library's would, through stdio's stream and its lock, so it keeps
// its place among every other write to the stream. A format made only of
// text, %s, %d and %% is written without the C library's formatter, which
// is most of the trace's cost per line; any other format is handed to
// vfprintf whole. Each thread keeps how the formats it met last are cut
// into pieces, found again by address and used only while the bytes at
// that address are the same.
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

// puts(text) on stream: text and a new line, written as trace_vfprintf
// writes. A nonnegative number (the bytes written, as the C library
// gives it), or EOF on an output error.
int trace_puts(FILE* stream, const char* text);

} // namespace wellkit

#endif
