#pragma once
// Helpers for the "/"-separated relative paths the index stores ("src/app/util.py"): their parts,
// their lexical normal form, and joining them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::paths {

// The folder names of `path`, its file name left out ("a/b/c.py" -> "a", "b"), viewing `path`.
std::vector<std::string_view> folders_of(std::string_view path);

// The last component of `path` ("a/b/c.py" -> "c.py").
std::string_view file_name(std::string_view path);

// The folder part of `path` ("a/b/c.py" -> "a/b", "c.py" -> "").
std::string dir_of(std::string_view path);

// The lower-cased extension of the last component, dot included: from its last "." unless that
// dot is the first or last character ("src/App.TSX" -> ".tsx", ".gitignore" -> "").
std::string extension_of(std::string_view path);

// `dir` and `rest` joined with a "/" between them; either alone when the other is empty.
std::string join(std::string_view dir, std::string_view rest);

// The lexical normal form of `path`: "." and empty components dropped, ".." folding the component
// before it; nullopt when ".." would climb above the root.
std::optional<std::string> normalize_relative(std::string_view path);

// `text` with every occurrence of `from` (not empty) replaced by `to`, left to right.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace talmeq_ostrel::paths
