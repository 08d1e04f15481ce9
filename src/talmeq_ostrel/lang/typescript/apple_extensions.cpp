// The JavaScript of Apple's app extensions.

#include "talmeq_ostrel/lang/typescript/apple_extensions.hpp"

#include <string>

#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::typescript {

// Only `run` or `finalize`, and only when the candidate can read other files.
bool extension_callback(const Candidate& candidate) {
  if ((candidate.name != "run" && candidate.name != "finalize") || !candidate.read_file)
    return false;
  std::string_view path = candidate.path;
  size_t slash = path.rfind('/');
  // The folder keeps its trailing slash so "Info.plist" joins directly; a file at the root gives
  // "".
  std::string folder =
      slash == std::string_view::npos ? "" : std::string(path.substr(0, slash + 1));
  const auto& plist = candidate.read_file(folder + "Info.plist");
  if (!plist) return false;
  constexpr std::string_view kKey = "<key>NSExtensionJavaScriptPreprocessingFile</key>";
  size_t key = plist->find(kKey);
  if (key == std::string::npos) return false;
  // The first `<string>` after the key is taken as its value.
  size_t open = plist->find("<string>", key + kKey.size());
  size_t close = open == std::string::npos ? open : plist->find("</string>", open);
  if (close == std::string::npos) return false;
  // 8 is the length of "<string>".
  std::string_view named = std::string_view(*plist).substr(open + 8, close - open - 8);
  std::string_view file = paths::file_name(path);
  // The file's name up to its first '.' must equal the value, e.g. "a.min.js" compares "a".
  return file.substr(0, file.find('.')) == named;
}

}  // namespace talmeq_ostrel::lang::typescript
