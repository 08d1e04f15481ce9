// Imports of the JVM family: the line reader and the resolution by package path.

#include "talmeq_ostrel/lang/java/imports.hpp"

#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/common/spread_imports.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::java {

namespace {

void read_line(std::string_view line, int n, std::vector<Import>& out) {
  if (!starts_word(line, "import")) return;
  std::string_view rest = trim_statement(line.substr(6));
  if (starts_word(rest, "static")) rest = trim_statement(rest.substr(6));
  size_t cut = rest.find_first_of(" ;{");
  std::string module(rest.substr(0, cut));
  if (!module.empty()) out.push_back({module, n});
}

// "p.q.*" -> the Java files declaring package p.q, by path, from the symbols the store holds.
FilesOf package_files(const store::Db& db) {
  FilesOf out;
  store::Stmt q = db.prepare(
      "SELECT s.name, f.path FROM symbols s JOIN files f ON f.id = s.file_id "
      "WHERE f.language = 'java' AND s.kind = 'package' ORDER BY f.path");
  while (q.step()) out[q.text_at(0) + ".*"].push_back(q.text_at(1));
  return out;
}

class JvmResolution : public Resolution {
 public:
  explicit JvmResolution(const Tree& tree) : files_(tree.files), db_(tree.db) {}

  std::optional<std::string> resolve(std::string_view, std::string_view module) const override {
    std::string rel = paths::replace_all(std::string(module), ".", "/");
    if (rel.ends_with("/*")) return std::nullopt;
    for (; !rel.empty(); rel = paths::dir_of(rel))  // a static import names a member of the class
      for (const char* ext : {".java", ".kt", ".scala", ".groovy"})
        if (auto found = files_.by_suffix(rel + ext)) return found;
    return std::nullopt;
  }

  // `import p.q.*` of a package the project's Java files declare is spread after the general
  // resolution.
  bool resolved_after(std::string_view module) const override {
    return module.ends_with(".*") && packages().count(std::string(module)) > 0;
  }

  // Nothing to spread when no wildcard import was looked at (and the symbols were never read).
  void after_resolving(store::Db& db, const FileIds& ids) const override {
    if (!packages_) return;
    for (const char* language : {"java", "scala", "groovy"})
      spread_imports(db, language, *packages_, ids);
  }

 private:
  // Read on first use: a tree without wildcard imports never reads the symbols.
  const FilesOf& packages() const {
    if (!packages_) packages_ = package_files(db_);
    return *packages_;
  }

  const Files& files_;
  const store::Db& db_;
  mutable std::optional<FilesOf> packages_;
};

// Any Java file may declare the package a wildcard import stands for.
bool shapes_resolution(std::string_view path) { return paths::extension_of(path) == ".java"; }

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

const ImportRules IMPORT_RULES{
    .read = read_imports, .learn = learn_by<JvmResolution>, .shapes_resolution = shapes_resolution};

}  // namespace talmeq_ostrel::lang::java
