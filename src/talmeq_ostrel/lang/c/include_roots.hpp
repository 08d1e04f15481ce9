#pragma once
// The folders a C or C++ project puts on its include path, read from the layout and the build
// files: include/ and src/ beside the root and each build file, the folders named by -I and
// -isystem flags, CMake's include_directories and target_include_directories.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::c {

// Whether the file at `path` is a build file whose include folders are read: CMakeLists.txt,
// *.cmake, Makefile (makefile, GNUmakefile, Makefile.am, Makefile.in) and *.mk.
bool is_build_file(std::string_view path);

// A folder on the include path, and the folder whose files (at any depth) it serves; both
// relative to the root, "" for the root.
struct IncludeFolder {
  std::string folder;
  std::string scope;

  bool operator==(const IncludeFolder&) const = default;
};

// The include folders that the build file at `path` (relative to the root) with content `text`
// names, in the order they stand: flags and include_directories serve the build file's folder,
// target_include_directories' PUBLIC and INTERFACE folders the whole tree (the targets that use
// them may be anywhere). A folder given with a variable the reader does not know ($(X), ${X},
// @X@), an absolute one and one that climbs above the root are left out. `files` tells where
// CMake's project folder is (${PROJECT_SOURCE_DIR}: the outermost folder above `path` holding a
// CMakeLists.txt).
std::vector<IncludeFolder> include_folders(std::string_view path, std::string_view text,
                                           const Files& files);

// The include folders of a whole tree.
class IncludeRoots {
 public:
  // Reads every build file of `tree` from the disk (one that cannot be read names no folder).
  explicit IncludeRoots(const Tree& tree);

  // The include folders that serve the file `from`, those of its nearest build files first:
  // include/ and src/ of the root and of each folder above `from` holding a build file, and what
  // the build files name.
  std::vector<std::string> serving(std::string_view from) const;

 private:
  void add(const IncludeFolder& f);

  std::unordered_map<std::string, std::vector<std::string>> by_scope_;
};

}  // namespace talmeq_ostrel::lang::c
