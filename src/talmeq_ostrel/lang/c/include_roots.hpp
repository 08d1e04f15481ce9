#pragma once
// The folders a C or C++ project puts on its include path, read from its build files: the folders
// named by -I and -isystem flags (and those of each file's command in a compilation database),
// CMake's include_directories and target_include_directories;
// and, as a guess where those name none, include/ and src/ beside the root and each build file.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "talmeq_ostrel/lang/common/imports.hpp"

namespace talmeq_ostrel::lang::c {

// Whether the file at `path` is a build file whose include folders are read: CMakeLists.txt,
// *.cmake, Makefile (makefile, GNUmakefile, Makefile.am, Makefile.in), *.mk and a compilation
// database (compile_commands.json).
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

  // The include folders the build files declare for the file `from`, in the order the compiler
  // searches them: those a compilation database gives its command first, then those of its
  // nearest build file, each file's in the order they stand.
  std::vector<std::string> declared(std::string_view from) const;
  // The folders guessed for `from` where no build file names one: include/ and src/ of the root
  // and of each folder above `from` holding a build file.
  std::vector<std::string> guessed(std::string_view from) const;

 private:
  using ByScope = std::unordered_map<std::string, std::vector<std::string>>;
  static void add(ByScope& to, const IncludeFolder& f);
  static std::vector<std::string> serving(const ByScope& from_scopes, std::string_view from);

  ByScope declared_;
  ByScope guessed_;
  std::unordered_map<std::string, std::vector<std::string>> compiled_;  // file -> its folders
};

}  // namespace talmeq_ostrel::lang::c
