// Whether a node was opened: inotify reports every open of a file, FIFO or
// device for reading or writing, and none for a path-only look (O_PATH), so
// a test can tell that something was reached without being opened.
#ifndef WELLKIT_TEST_OPEN_WATCH_H
#define WELLKIT_TEST_OPEN_WATCH_H

#include <functional>
#include <optional>
#include <string>

namespace wellkit::test {

// Whether anything opened the node at path while `use` ran; nothing when
// the watch cannot be set up (use then does not run).
std::optional<bool> opened_during(const std::string& path, const std::function<void()>& use);

} // namespace wellkit::test

#endif
