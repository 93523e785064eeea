// The one shape of a failed system call above the stand-in: the call that
// failed, the path it was given and its errno code, with the platform's
// status and the text a user is shown both made from it here, and
// ErrorOr<T>, the result of an operation that gives a T or such a failure.
//
//   ErrorOr<std::string> contents = read_whole_file(path);
//   if (contents.is_error())
//       fprintf(stderr, "cannot read %s\n", contents.error().message().c_str());
//
// Threads: values; any thread may make and read its own.
#ifndef WELLKIT_SYSTEM_ERROR_H
#define WELLKIT_SYSTEM_ERROR_H

#include <SupportDefs.h>

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace wellkit {

class SystemError {
public:
	// The failure of `call` (a name such as "open", kept as given: a
	// string literal) on `path`, with the errno value `code`.
	static SystemError from_errno(const char* call, std::string path, int code)
	{
		return SystemError(call, std::move(path), code);
	}
	// The same with the code the last failed call left in errno, read
	// before anything else is done (pass a path that is made already).
	static SystemError from_last_errno(const char* call, const std::string& path);

	const char* call() const { return call_; }
	const std::string& path() const { return path_; }
	int code() const { return code_; }
	// The platform's status for the code, as ErrnoStatus.h maps it.
	[[nodiscard]] status_t status() const;
	// What a user is told: the path and the system's reason for the code,
	// "/home/ann/.config/Thunar/uca.xml: Permission denied".
	std::string message() const;

private:
	SystemError(const char* call, std::string path, int code)
	    : call_(call), path_(std::move(path)), code_(code)
	{
	}

	const char* call_;
	std::string path_;
	int code_;
};

// A T, or the SystemError that kept the operation from giving one.
template <typename T> class [[nodiscard]] ErrorOr {
public:
	ErrorOr(T value) : result_(std::in_place_index<0>, std::move(value)) {}
	ErrorOr(SystemError error) : result_(std::in_place_index<1>, std::move(error)) {}

	bool is_error() const { return result_.index() == 1; }
	// Only when is_error().
	const SystemError& error() const { return std::get<1>(result_); }
	// Only when !is_error().
	T& value() { return std::get<0>(result_); }
	const T& value() const { return std::get<0>(result_); }
	// B_OK, or the error's status.
	status_t status() const { return is_error() ? error().status() : B_OK; }

private:
	std::variant<T, SystemError> result_;
};

// Success with nothing to give, or the SystemError.
template <> class [[nodiscard]] ErrorOr<void> {
public:
	ErrorOr() = default;
	ErrorOr(SystemError error) : error_(std::move(error)) {}

	bool is_error() const { return error_.has_value(); }
	// Only when is_error().
	const SystemError& error() const { return *error_; }
	// B_OK, or the error's status.
	status_t status() const { return is_error() ? error().status() : B_OK; }

private:
	std::optional<SystemError> error_;
};

} // namespace wellkit

#endif
