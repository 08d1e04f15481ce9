#pragma once
// Folders a framework or build makes units of their own (Django's apps, Swift targets, sbt
// projects): what a language provides so that such folders are components, whatever the rest of
// the layout says, and the dependencies its build files declare between folders.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang {

// The text of the indexed file at `path` ("/"-separated, relative to the root); nullopt when it
// cannot be read.
using ReadText = std::function<std::optional<std::string>(const std::string& path)>;

// A dependency a build file declares between two folders (a Swift target's on another target,
// an sbt project's `.dependsOn`): the folder that depends and the folder it depends on,
// "/"-separated, relative to the root ("" for the root itself).
struct FolderDependency {
  std::string from, to;
  bool operator==(const FolderDependency&) const = default;
};

struct UnitRules {
  // The unit folders among `paths` (every indexed path, in path order), each once, reading the
  // files that declare them through `read`.
  std::vector<std::string> (*folders)(const std::vector<std::string>& paths,
                                      const ReadText& read) = nullptr;
  // Whether a change to the file at `path` can change which folders are units.
  bool (*declares)(std::string_view path) = nullptr;
  // The dependencies the files that declare units state among `paths` (as for `folders`),
  // whether or not any import follows them; nullptr: they state none.
  std::vector<FolderDependency> (*dependencies)(const std::vector<std::string>& paths,
                                                const ReadText& read) = nullptr;
};

}  // namespace talmeq_ostrel::lang
