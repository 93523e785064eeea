// Standard output and standard error of a terminal, escaped through stdio
// streams of the platform's own.
#include "TerminalOutput.h"

#include "SystemCalls.h"
#include "TextEscaping.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <unistd.h>

namespace wellkit {

namespace {

// One of the two streams. Plain static storage without destructors: stdio
// flushes the streams at exit after every destructor has run.
struct Stream {
	int fd;
	FILE* file;
	std::atomic<bool> escaping;
	// Set by the exit handler: from then on nothing is held back, as no
	// later call would write it.
	std::atomic<bool> ending;
	// Held by a writer; the crash path writes nothing while it is.
	std::atomic_flag busy;
	TerminalEscaper escaper;
};

Stream streams[2] = {{STDOUT_FILENO, nullptr, {false}, {false}, ATOMIC_FLAG_INIT, {}},
                     {STDERR_FILENO, nullptr, {false}, {false}, ATOMIC_FLAG_INIT, {}}};

struct SinkState {
	int fd;
	bool failed;
};

// Writes text to the sink's descriptor; after one failure the
// rest is dropped.
void write_to_sink(void* context, const char* data, size_t size)
{
	SinkState* sink = static_cast<SinkState*>(context);
	if (!sink->failed && write_all(sink->fd, data, size) != B_OK)
		sink->failed = true;
}

// Takes the stream for writing; stdio already serialises the writers of
// one FILE, so this waits only for the exit handler or a crash path.
void take(Stream* stream)
{
	while (stream->busy.test_and_set(std::memory_order_acquire))
		sched_yield();
}

void give(Stream* stream)
{
	stream->busy.clear(std::memory_order_release);
}

ssize_t write_stream(void* cookie, const char* data, size_t size)
{
	Stream* stream = static_cast<Stream*>(cookie);
	SinkState sink{stream->fd, false};
	take(stream);
	if (!stream->escaping.load()) {
		write_to_sink(&sink, data, size);
	} else {
		stream->escaper.feed(data, size, write_to_sink, &sink);
		if (stream->ending.load())
			stream->escaper.finish(write_to_sink, &sink);
	}
	give(stream);
	return sink.failed ? -1 : static_cast<ssize_t>(size);
}

void finish_at_exit()
{
	for (Stream& stream : streams) {
		if (stream.file == nullptr)
			continue;
		stream.ending.store(true);
		take(&stream);
		SinkState sink{stream.fd, false};
		stream.escaper.finish(write_to_sink, &sink);
		give(&stream);
	}
}

// Replaces stdout and stderr, where they are terminals, before anything is
// written to them. A stream that cannot be made leaves the C library's.
void set_up()
{
	const cookie_io_functions_t functions{nullptr, write_stream, nullptr, nullptr};
	bool any = false;
	for (Stream& stream : streams) {
		if (isatty(stream.fd) == 0)
			continue;
		stream.escaping.store(true);
		stream.file = fopencookie(&stream, "w", functions);
		if (stream.file == nullptr)
			continue;
		// As the C library has them for a terminal: standard output by
		// lines, standard error unbuffered.
		if (stream.fd == STDOUT_FILENO) {
			(void)setvbuf(stream.file, nullptr, _IOLBF, BUFSIZ);
			stdout = stream.file;
		} else {
			(void)setvbuf(stream.file, nullptr, _IONBF, 0);
			stderr = stream.file;
		}
		any = true;
	}
	if (any)
		(void)atexit(finish_at_exit);
}

// Runs when the platform library is loaded.
const bool kSetUp = (set_up(), true);

} // namespace

void TerminalOutput::recheck()
{
	for (Stream& stream : streams) {
		if (stream.file != nullptr)
			stream.escaping.store(isatty(stream.fd) != 0);
	}
}

void TerminalOutput::flush_held()
{
	for (Stream& stream : streams) {
		if (stream.file == nullptr || stream.busy.test_and_set(std::memory_order_acquire))
			continue;
		SinkState sink{stream.fd, false};
		stream.escaper.finish(write_to_sink, &sink);
		give(&stream);
	}
}

} // namespace wellkit
