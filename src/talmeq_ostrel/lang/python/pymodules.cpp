// Python import paths of the indexed files, from their source roots, and the renaming of
// symbols to them.

#include "talmeq_ostrel/lang/python/pymodules.hpp"

#include <algorithm>

#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::pymodules {

namespace {

bool is_python_file(std::string_view path) {
  return path.ends_with(".py") || path.ends_with(".pyi");
}

std::string_view stem_of(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

// The qualified name of the symbol `name` in `scope` of the module `module`.
std::string import_path_name(std::string_view module, std::string_view scope,
                             std::string_view name) {
  return lang::join_names({module, scope, name}, ".");
}

}  // namespace

Modules::Modules(const std::vector<std::string>& paths) : paths_(paths.begin(), paths.end()) {
  for (const auto& p : paths)
    if (is_python_file(p)) files_[module_of(p)].push_back(p);
  // A .py file before its .pyi stub, each group by path.
  for (auto& [module, files] : files_)
    std::stable_sort(files.begin(), files.end(), [](const std::string& a, const std::string& b) {
      return std::make_pair(a.ends_with(".pyi"), a) < std::make_pair(b.ends_with(".pyi"), b);
    });
}

bool Modules::ends_path(const std::string& dir) const {
  if (paths::file_name(dir) == "src") return true;
  for (const char* marker : {"pyproject.toml", "setup.py", "setup.cfg"})
    if (paths_.count(dir + "/" + marker)) return true;
  return false;
}

std::string Modules::module_of(std::string_view path) const {
  std::vector<std::string_view> parts;
  std::string_view stem = stem_of(paths::file_name(path));
  if (stem != "__init__") parts.push_back(stem);
  bool in_package = false;
  for (std::string dir = paths::dir_of(path); !dir.empty() && !ends_path(dir);
       dir = paths::dir_of(dir)) {
    bool package = paths_.count(dir + "/__init__.py") > 0;
    if (!package && in_package) break;
    in_package = in_package || package;
    size_t slash = dir.rfind('/');
    parts.push_back(std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1,
                                                  dir.size() - (slash + 1)));
  }
  std::string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it)
    out += (out.empty() ? "" : ".") + std::string(*it);
  return out;
}

const std::vector<std::string>& Modules::files_of(const std::string& module) const {
  static const std::vector<std::string> kNone;
  auto it = files_.find(module);
  return it == files_.end() ? kNone : it->second;
}

void qualify(std::vector<ctags::Symbol>& symbols, std::string_view path, const Modules& modules) {
  std::string module = modules.module_of(path);
  for (auto& s : symbols) s.fqn = import_path_name(module, s.scope, s.name);
}

void requalify_symbols(store::Db& db, const Modules& modules) {
  store::Stmt q = db.prepare(
      "SELECT s.id, s.name, s.scope, s.fqn, f.path FROM symbols s JOIN files f ON f.id = s.file_id "
      "WHERE f.language = 'python' ORDER BY f.id");
  // Changes are collected while the query is read and written only after it has been stepped to
  // its end, so no row is updated while the SELECT over the same table is still open.
  std::vector<std::pair<std::int64_t, std::string>> changes;
  std::string path, module;
  while (q.step()) {
    // Rows come ordered by file id, so each file's rows arrive together and the module is worked
    // out once per file, not once per symbol.
    if (q.text_at(4) != path) {
      path = q.text_at(4);
      module = modules.module_of(path);
    }
    std::string fqn = import_path_name(module, q.text_at(2), q.text_at(1));
    // Only rows whose stored name differs are written, so a refresh in which no import path moved
    // makes no updates.
    if (fqn != q.text_at(3)) changes.emplace_back(q.int_at(0), std::move(fqn));
  }
  store::Stmt update = db.prepare("UPDATE symbols SET fqn = ?2 WHERE id = ?1");
  for (const auto& [id, fqn] : changes) update.bind(1, id).bind(2, fqn).run();
}

std::string folder_module(std::string_view path) {
  std::string out(path);
  // Drops the extension: for "app.py" the file name is 6 long and the stem 3, so the last 3
  // characters go.
  out.erase(out.size() - (paths::file_name(path).size() - stem_of(paths::file_name(path)).size()));
  std::replace(out.begin(), out.end(), '/', '.');
  const std::string init = "__init__";
  // A root __init__.py gives "", and "pkg.__init__" loses its ".__init__" to give "pkg".
  if (out == init) return "";
  if (out.ends_with("." + init)) out.erase(out.size() - init.size() - 1);
  return out;
}

// Example: query "src.flask.app.Flask" and fqn "flask.app.Flask" leave head "src" and folder
// "src.flask.app".
bool is_folder_form(std::string_view query, std::string_view path, std::string_view fqn) {
  // The import path is a tail of the folder path, so the folder form is the rest of the folder
  // path, a ".", then the qualified name.
  if (query.size() <= fqn.size() + 1 || !query.ends_with(fqn) ||
      query[query.size() - fqn.size() - 1] != '.')
    return false;
  std::string_view head = query.substr(0, query.size() - fqn.size() - 1);
  std::string folder = folder_module(path);
  // head must be a whole dotted prefix of the folder form, so "sr" does not match "src.flask.app".
  if (!folder.starts_with(head) || (folder.size() > head.size() && folder[head.size()] != '.'))
    return false;
  // tail is the folder form past head and its dot, "flask.app" here, or empty when head is the
  // whole folder form.
  std::string_view tail = std::string_view(folder).substr(std::min(folder.size(), head.size() + 1));
  // fqn must equal tail or go on from it after a dot: "flask.app.Flask" starts with "flask.app"
  // and then a dot, so the query is a folder form.
  return tail.empty() || fqn == tail || (fqn.starts_with(tail) && fqn[tail.size()] == '.');
}

}  // namespace talmeq_ostrel::pymodules
