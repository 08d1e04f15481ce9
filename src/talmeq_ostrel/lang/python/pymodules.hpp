#pragma once
// Python import paths of indexed files. A file's import path is the dotted path Python code
// imports it by: its package is the run of folders holding __init__.py up from the file; above
// that run (or, for a file outside any package, above the folders without one) a folder named
// src, a folder holding pyproject.toml, setup.py or setup.cfg, or the repository root ends the
// path. So "src/flask/app.py" is "flask.app" and "backend/app/crud.py" (with
// backend/app/__init__.py) is "app.crud".

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::pymodules {

class Modules {
 public:
  // `paths`: every indexed path ("/"-separated, relative to the root).
  explicit Modules(const std::vector<std::string>& paths);

  // The import path of the Python file `path` ("pkg/sub/__init__.py" -> "pkg.sub"); "" for an
  // __init__.py that no package holds.
  std::string module_of(std::string_view path) const;

  // The Python files (.py, then .pyi) whose import path is `module`, by path.
  const std::vector<std::string>& files_of(const std::string& module) const;

 private:
  bool ends_path(const std::string& dir) const;

  std::unordered_set<std::string> paths_;
  std::unordered_map<std::string, std::vector<std::string>> files_;  // import path -> files
};

// Gives every symbol of a Python file of `db` the qualified name import path + scope + name,
// where it differs (ctags names them by folder path, and a new __init__.py or pyproject.toml
// moves the import paths of files that did not change). Throws store::StoreError.
void requalify_symbols(store::Db& db, const Modules& modules);

// Gives the symbols of the Python file `path`, before they are stored, the qualified names
// requalify_symbols gives them among the files of `modules`: that pass then finds them right
// rather than rewriting each one (and its entries in the symbol indexes).
void qualify(std::vector<ctags::Symbol>& symbols, std::string_view path, const Modules& modules);

// The dotted folder path of a Python file, the form its symbols were once named by:
// "src/flask/app.py" -> "src.flask.app", "pkg/__init__.py" -> "pkg".
std::string folder_module(std::string_view path);

// Whether `query` is the folder-path form of the qualified name `fqn` of a symbol of the Python
// file `path`: "src.flask.app.Flask" for "flask.app.Flask" in src/flask/app.py.
bool is_folder_form(std::string_view query, std::string_view path, std::string_view fqn);

}  // namespace talmeq_ostrel::pymodules
