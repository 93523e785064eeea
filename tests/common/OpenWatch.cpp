// An inotify watch for opens around one piece of a test.
#include "OpenWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace wellkit::test {

std::optional<bool> opened_during(const std::string& path, const std::function<void()>& use)
{
	int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
	if (watch < 0)
		return std::nullopt;
	if (inotify_add_watch(watch, path.c_str(), IN_OPEN) < 0) {
		close(watch);
		return std::nullopt;
	}
	use();
	alignas(inotify_event) char buffer[4096];
	const ssize_t got = read(watch, buffer, sizeof buffer);
	close(watch);
	return got > 0;
}

} // namespace wellkit::test
