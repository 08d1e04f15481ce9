// Kotlin imports: resolution by the qualified names and packages the Kotlin files declare.

#include "talmeq_ostrel/lang/kotlin/imports.hpp"

#include <optional>
#include <string>
#include <unordered_map>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/common/spread_imports.hpp"
#include "talmeq_ostrel/lang/java/imports.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::kotlin {

namespace {

// What the Kotlin files of the tree declare, from the symbols the store holds.
struct Declared {
  std::unordered_map<std::string, std::string> file_of;  // qualified name -> first file by path
  FilesOf package_files;  // "p.q.*" -> the files declaring package p.q, by path
};

Declared read_declared(const store::Db& db) {
  Declared d;
  store::Stmt q = db.prepare(
      "SELECT s.kind, s.name, s.fqn, f.path FROM symbols s JOIN files f ON f.id = s.file_id "
      "WHERE f.language = 'kotlin' ORDER BY f.path, s.line");
  while (q.step()) {
    if (q.text_at(0) == "package")
      d.package_files[q.text_at(1) + ".*"].push_back(q.text_at(3));
    else
      d.file_of.emplace(q.text_at(2), q.text_at(3));
  }
  return d;
}

class KotlinResolution : public Resolution {
 public:
  explicit KotlinResolution(const Tree& tree)
      : db_(tree.db), by_path_(java::IMPORT_RULES.learn(tree)) {}

  // The file declaring the name, or the type or object the imported member belongs to
  // ("p.q.Obj.member", "p.q.Obj.*" -> the file of p.q.Obj); by package path when no Kotlin file
  // declares it.
  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    std::string name(module.ends_with(".*") ? module.substr(0, module.size() - 2) : module);
    const auto& file_of = declared().file_of;
    for (;;) {
      if (auto it = file_of.find(name); it != file_of.end()) return it->second;
      size_t dot = name.rfind('.');
      // A name of one part left is the first part of a package, not a declaration.
      if (dot == std::string::npos || name.find('.') == dot) break;
      name.resize(dot);
    }
    return by_path_->resolve(from, module);
  }

  // `import p.q.*` of a package the project declares is spread after the general resolution.
  bool resolved_after(std::string_view module) const override {
    return module.ends_with(".*") && declared().package_files.count(std::string(module)) > 0;
  }

  // Nothing to spread when no Kotlin import was resolved (and the symbols were never read).
  void after_resolving(store::Db& db, const FileIds& ids) const override {
    if (declared_) spread_imports(db, "kotlin", declared_->package_files, ids);
  }

 private:
  // Read on first use: a tree without Kotlin imports never reads the symbols.
  const Declared& declared() const {
    if (!declared_) declared_ = read_declared(db_);
    return *declared_;
  }

  const store::Db& db_;
  std::unique_ptr<Resolution> by_path_;
  mutable std::optional<Declared> declared_;
};

// Any Kotlin file may declare what other files import.
bool shapes_resolution(std::string_view path) {
  std::string ext = paths::extension_of(path);
  return ext == ".kt" || ext == ".kts";
}

}  // namespace

Aliases import_aliases(std::string_view text) {
  Aliases aliases;
  for_each_import_line(text, {}, [&](std::string_view line, int) {
    if (!starts_word(line, "import")) return;
    std::string_view rest = trim_statement(line.substr(6));
    size_t as = rest.find(" as ");
    if (as == std::string_view::npos) return;
    std::string_view name = trim_statement(rest.substr(0, as));
    std::string_view alias = trim_statement(rest.substr(as + 4));
    if (!name.empty() && !alias.empty()) aliases.emplace_back(alias, name);
  });
  return aliases;
}

const ImportRules IMPORT_RULES{.read = java::read_imports,
                               .learn = learn_by<KotlinResolution>,
                               .shapes_resolution = shapes_resolution};

}  // namespace talmeq_ostrel::lang::kotlin
