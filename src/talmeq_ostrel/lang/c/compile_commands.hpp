#pragma once
// The include folders a compilation database (compile_commands.json, as CMake and Bear write it)
// gives each file it compiles: the compiler's own include path for that file.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang::c {

// One file of a compilation database and the folders of the -I and -isystem flags of its
// command, in order; both relative to the root.
struct CompiledFile {
  std::string file;
  std::vector<std::string> folders;

  bool operator==(const CompiledFile&) const = default;
};

// Whether the file at `path` is a compilation database.
bool is_compilation_database(std::string_view path);

// The files of the compilation database at `path` (relative to the root `root`) whose text is
// `text`: each entry's "file" with the folders of its "arguments" (or its "command" split at
// blanks), relative paths read from the entry's "directory". A file or folder outside the root
// is left out; text that is no such database gives none.
std::vector<CompiledFile> compiled_files(std::string_view path, std::string_view text,
                                         const std::filesystem::path& root);

}  // namespace talmeq_ostrel::lang::c
