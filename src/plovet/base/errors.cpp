/*
 * Turns an errno value into a thrown exception: the message follows the "[Errno N] text: 'file'"
 * form, and the exception type is the OSError kind that callers catch for that errno.
 */
#include "plovet/base/errors.hpp"

#include <cerrno>
#include <cstring>

namespace plovet::base {

void raise_os_error(int error_number, const std::string& filename) {
  std::string message =
      "[Errno " + std::to_string(error_number) + "] " + std::strerror(error_number);
  if (!filename.empty()) message += ": '" + filename + "'";
  switch (error_number) {
    case ENOENT: throw FileNotFoundError(error_number, message, filename);
    case EEXIST: throw FileExistsError(error_number, message, filename);
    case EISDIR: throw IsADirectoryError(error_number, message, filename);
    case ENOTDIR: throw NotADirectoryError(error_number, message, filename);
    case EACCES:
    // Both EACCES and EPERM mean a refusal of access, so both throw PermissionError.
    case EPERM: throw PermissionError(error_number, message, filename);
    default: throw OSError(error_number, message, filename);
  }
}

}  // namespace plovet::base
