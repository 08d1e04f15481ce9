// The folder of the kept whole answers, reached through directory descriptors, and their removal.

#include "talmeq_ostrel/store/kept_answers.hpp"

#include <cerrno>
#include <functional>
#include <new>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include "talmeq_ostrel/store/kept_file.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::kept_answers {

namespace {

using plovet::base::UniqueFd;

constexpr const char* kAnswersFolder = "answers";
// The length of file_name's output.
constexpr std::size_t kHashDigits = 16;

// The folder `name` in the open folder `parent`, opened without following a link; made first
// when `create` and missing.
UniqueFd open_folder_at(int parent, const char* name, bool create) {
  // An existing entry is accepted here. The openat then fails if it is a link or not a folder,
  // because of O_NOFOLLOW and O_DIRECTORY.
  if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
  return UniqueFd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Lower-case only, as "{:016x}" writes.
bool is_hex_digits(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

fs::path dir(const fs::path& root) { return store::index_dir(root) / kAnswersFolder; }

UniqueFd open_dir(const fs::path& root, bool create) {
  UniqueFd index_fd = kept_file::open_index_folder(root, create);
  if (!index_fd) return UniqueFd();
  return open_folder_at(index_fd.get(), kAnswersFolder, create);
}

std::string file_name(const std::string& key) {
  // Zero-padded to 16 lower-case hex digits.
  return fmt::format("{:016x}", std::hash<std::string>{}(key));
}

bool is_own_name(std::string_view name) {
  // Example: for "0123456789abcdef.4321.tmp", the rest ".4321.tmp" yields "4321", which is all
  // digits.
  if (name.size() < kHashDigits || !is_hex_digits(name.substr(0, kHashDigits))) return false;
  std::string_view rest = name.substr(kHashDigits);
  if (rest.empty()) return true;
  if (!rest.starts_with(".") || !rest.ends_with(".tmp")) return false;
  return is_digits(rest.substr(1, rest.size() - 5));
}

std::vector<std::string> own_names(int folder) {
  std::vector<std::string> names;
  // The listing reads through a descriptor of its own, which closedir closes.
  UniqueFd listing_fd(::dup(folder));
  DIR* listing = listing_fd ? ::fdopendir(listing_fd.get()) : nullptr;
  if (!listing) return names;
  // Released only after fdopendir succeeded; otherwise UniqueFd closes the duplicate.
  listing_fd.release();
  while (const dirent* entry = ::readdir(listing))
    if (is_own_name(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  return names;
}

void forget_all(const fs::path& root) noexcept {
  UniqueFd index_fd = kept_file::open_index_folder(root, false);
  if (!index_fd) return;
  UniqueFd folder = open_folder_at(index_fd.get(), kAnswersFolder, false);
  if (!folder) return;
  try {
    // The names are listed in full before any removal. Failed unlinks are ignored.
    for (const std::string& name : own_names(folder.get()))
      ::unlinkat(folder.get(), name.c_str(), 0);
  } catch (const std::bad_alloc&) {
    // Out of memory: the folder is left in place.
    return;
  }
  ::unlinkat(index_fd.get(), kAnswersFolder, AT_REMOVEDIR);
}

}  // namespace talmeq_ostrel::kept_answers
