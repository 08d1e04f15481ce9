// The "/"-separated relative paths of the index: parts, normal form, joins.

#include "talmeq_ostrel/text/paths.hpp"

#include <utility>
#include <vector>

#include "plovet/base/unicode.hpp"

namespace talmeq_ostrel::paths {

// Each slash yields the piece before it, and the last piece is never pushed. "a//b" gives "a" and
// an empty folder. The views point into the caller's text.
std::vector<std::string_view> folders_of(std::string_view path) {
  std::vector<std::string_view> folders;
  for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/')) {
    folders.push_back(path.substr(0, slash));
    path.remove_prefix(slash + 1);
  }
  return folders;
}

std::string_view file_name(std::string_view path) {
  // With no slash, the whole path is the file name. With a trailing slash, the file name is empty.
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string dir_of(std::string_view path) {
  size_t slash = path.rfind('/');
  // A leading slash gives an empty folder: "/x" gives "".
  return slash == std::string_view::npos ? "" : std::string(path.substr(0, slash));
}

std::string extension_of(std::string_view path) {
  std::string_view name = file_name(path);
  size_t dot = name.rfind('.');
  // Only the last dot counts. A dot at index 0 (a dotfile) or a dot at the end gives no extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return "";
  return plovet::base::to_lower(name.substr(dot));
}

std::string join(std::string_view dir, std::string_view rest) {
  if (dir.empty()) return std::string(rest);
  if (rest.empty()) return std::string(dir);
  // No normalising is done: "a/" joined with "x" gives "a//x".
  return std::string(dir) + "/" + std::string(rest);
}

std::optional<std::string> normalize_relative(std::string_view path) {
  std::vector<std::string> parts;
  // A leading "/" yields an empty first part, which is dropped, so "/a" normalises to "a". "a/.."
  // gives "".
  for (auto& part : plovet::base::split(path, "/")) {
    if (part.empty() || part == ".") continue;
    if (part != "..") {
      parts.push_back(std::move(part));
    } else if (parts.empty()) {
      return std::nullopt;
    } else {
      parts.pop_back();
    }
  }
  std::string out;
  for (const auto& part : parts) out += (out.empty() ? "" : "/") + part;
  return out;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // The search resumes after the inserted text, so a `to` that contains `from` is not scanned
    // again.
    pos += to.size();
  }
  return text;
}

}  // namespace talmeq_ostrel::paths
