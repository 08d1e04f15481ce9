#include "plovet/base/folders.hpp"

#include <cerrno>
#include <string>

#include <sys/stat.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"

namespace plovet::base {

namespace {

// The path in normal form; refuses a NUL byte, at which system calls would silently cut the path
// and act on another folder.
std::string normal_folder(const std::filesystem::path& path) {
  const std::string folder = fsx::normalize(path.native());
  if (folder.find('\0') != std::string::npos) throw ValueError("embedded null byte");
  return folder;
}

// mkdir of one folder in normal form, creating missing parents first when `parents`.
void create(const std::string& folder, bool parents) {
  if (::mkdir(folder.c_str(), 0777) == 0) return;
  int error_number = errno;
  if (error_number == ENOENT && parents) {
    const std::string up = fsx::parent(folder).native();
    if (up == folder) raise_os_error(error_number, folder);
    create(up, parents);
    if (::mkdir(folder.c_str(), 0777) == 0) return;
    error_number = errno;
  }
  // Whatever the reason for the refusal (it exists, no permission to add to the parent), an
  // existing folder is what was asked for.
  if (fsx::is_dir(folder)) return;
  raise_os_error(error_number, folder);
}

}  // namespace

void make_folder(const std::filesystem::path& path) { create(normal_folder(path), false); }

void make_folders(const std::filesystem::path& path) { create(normal_folder(path), true); }

}  // namespace plovet::base
