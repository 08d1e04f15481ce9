#pragma once
// The error kinds that callers tell apart. One hierarchy under Error; what() is the message.
// ExitRequest is deliberately not a std::exception, so no generic handler swallows it: only
// main() turns it into the process's exit status.

#include <stdexcept>
#include <string>

namespace plovet::base {

struct Error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct ValueError : Error {
  using Error::Error;
};
struct TypeError : Error {
  using Error::Error;
};
struct KeyError : Error {
  using Error::Error;
};
struct AttributeError : Error {
  using Error::Error;
};
struct ImportError : Error {
  using Error::Error;
};
// A name that is not known where one is looked up (for instance a character encoding).
struct LookupError : Error {
  using Error::Error;
};

// Malformed JSON text.
struct JsonDecodeError : ValueError {
  using ValueError::ValueError;
};
// Bytes that are not valid UTF-8 where text was required.
struct UnicodeDecodeError : ValueError {
  using ValueError::ValueError;
};
// Text that cannot be written in the character encoding asked for.
struct UnicodeEncodeError : ValueError {
  using ValueError::ValueError;
};
// A settings document that does not fit its schema.
struct ValidationError : ValueError {
  using ValueError::ValueError;
};

// An operating-system failure; `error_number` is the errno value (0 when not known) and
// `filename` the path or program it concerns (empty when none).
struct OSError : Error {
  OSError(int error_number, const std::string& message, std::string filename = {})
      : Error(message), error_number(error_number), filename(std::move(filename)) {}
  int error_number;
  std::string filename;
};
struct FileNotFoundError : OSError {
  using OSError::OSError;
};
struct FileExistsError : OSError {
  using OSError::OSError;
};
struct IsADirectoryError : OSError {
  using OSError::OSError;
};
struct NotADirectoryError : OSError {
  using OSError::OSError;
};
struct PermissionError : OSError {
  using OSError::OSError;
};

// Throws the OSError kind that matches `error_number` (ENOENT -> FileNotFoundError, ...), with the
// message "[Errno N] <strerror>: '<filename>'" (or without the file part when `filename` is empty).
[[noreturn]] void raise_os_error(int error_number, const std::string& filename = {});

// A request to end the process with `code`; thrown by the argument checks after they have
// printed their error.
struct ExitRequest {
  int code = 1;
};

}  // namespace plovet::base
