#pragma once
// Folders a framework makes units of their own (Django's apps): what a language provides so that
// such folders are components, whatever the rest of the layout says.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang {

// The text of the indexed file at `path` ("/"-separated, relative to the root); nullopt when it
// cannot be read.
using ReadText = std::function<std::optional<std::string>(const std::string& path)>;

struct UnitRules {
  // The unit folders among `paths` (every indexed path, in path order), each once, reading the
  // files that declare them through `read`.
  std::vector<std::string> (*folders)(const std::vector<std::string>& paths,
                                      const ReadText& read) = nullptr;
  // Whether a change to the file at `path` can change which folders are units.
  bool (*declares)(std::string_view path) = nullptr;
};

}  // namespace talmeq_ostrel::lang
