// The helpers the languages' discovery conventions share.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang {

bool in_folder(std::string_view path, std::string_view folder) {
  // Every occurrence is tried, not only the first, because "myapp/Policies/" fails the "/" check
  // while a later "app/Policies/" on the same path may still pass.
  for (size_t at = path.find(folder); at != std::string_view::npos; at = path.find(folder, at + 1))
    if (at == 0 || path[at - 1] == '/') return true;
  return false;
}

std::vector<std::string> holding_folders(std::string_view path) {
  std::vector<std::string> folders;
  // The end > 0 test skips a slash at index 0. For "a/b/c.py" the slashes sit at 3 and then 1,
  // giving "a/b/" and then "a/".
  for (size_t end = path.rfind('/'); end != std::string_view::npos && end > 0;
       end = path.rfind('/', end - 1))
    folders.emplace_back(path.substr(0, end + 1));
  // The root "" comes last, even when the path holds no "/".
  folders.emplace_back();
  return folders;
}

std::string_view last_name(std::string_view qualified) {
  size_t cut = qualified.find_last_of(".\\:/");
  return cut == std::string_view::npos ? qualified : qualified.substr(cut + 1);
}

}  // namespace talmeq_ostrel::lang
