// Keeps what a program writes to one of its descriptors (standard output,
// standard error) while the terminal shows a form: the descriptor is
// pointed at an unlinked temporary file, and stop() writes what collected
// there to where the descriptor pointed before, then points it back. The
// output keeps its order; nothing is lost unless the temporary file cannot
// be made, when start() fails and the descriptor is left alone.
//
// stop() uses only async-signal-safe calls, so a signal handler may call
// it; start() and stop() are otherwise called by one thread at a time (the
// terminal's lock), and stop() may race only with itself (the first call
// does the work).
#ifndef WELLKIT_OUTPUT_CAPTURE_H
#define WELLKIT_OUTPUT_CAPTURE_H

#include <atomic>

namespace wellkit {

class OutputCapture {
public:
	explicit OutputCapture(int fd) : fd_(fd) {}
	OutputCapture(const OutputCapture&) = delete;
	OutputCapture& operator=(const OutputCapture&) = delete;

	// Starts collecting; true when the descriptor now goes to the file
	// (also when it already did).
	bool start();
	// Writes out what was collected and gives the descriptor back; nothing
	// happens when not collecting.
	void stop();

private:
	// Copies what the file holds from `offset` on to the saved descriptor;
	// returns the offset reached.
	long long copy_out(long long offset) const;

	int fd_;
	int saved_ = -1; // where fd_ pointed before
	int file_ = -1;  // the temporary file, kept for the next start
	std::atomic<bool> active_{false};
};

} // namespace wellkit

#endif
