// Imports of the script family: the line reader and the resolution by relative path and path
// aliases.

#include "talmeq_ostrel/lang/typescript/imports.hpp"

#include <cctype>
#include <optional>
#include <string>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/typescript/deno_workspace.hpp"
#include "talmeq_ostrel/lang/typescript/nuxt.hpp"
#include "talmeq_ostrel/lang/typescript/nuxt_autoimports.hpp"
#include "talmeq_ostrel/lang/typescript/tsconfig.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::typescript {

namespace {

void read_line(std::string_view line, int n, std::vector<Import>& out) {
  bool statement = starts_word(line, "import") || starts_word(line, "export") ||
                   line.starts_with("}") || line.starts_with("import{") ||
                   line.starts_with("import\"") || line.starts_with("import'");
  if (statement) {
    size_t from = line.rfind(" from ");
    if (from == std::string_view::npos) from = line.rfind("}from");
    if (from != std::string_view::npos) {
      if (auto m = quoted(line, from)) return out.push_back({*m, n});
    } else if (line.starts_with("import")) {
      std::string_view rest = trim_statement(line.substr(6));
      if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"'))
        if (auto m = quoted(rest)) return out.push_back({*m, n});
    }
  }
  for (std::string_view call : {"require(", "import("}) {
    size_t at = line.find(call);
    if (at == std::string_view::npos) continue;
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_' ||
                   line[at - 1] == '.'))
      continue;
    std::string_view args = trim_statement(line.substr(at + call.size()));
    if (!args.empty() && (args.front() == '\'' || args.front() == '"'))
      if (auto m = quoted(args)) return out.push_back({*m, n});
  }
}

class ScriptResolution : public Resolution {
 public:
  explicit ScriptResolution(const Tree& tree)
      : files_(tree.files),
        aliases_(tsconfig::Aliases::read(tree.root, tree.paths)),
        workspace_(deno::Workspace::read(tree.root, tree.paths)),
        nuxt_(nuxt::Apps::read(tree.root, tree.paths)),
        root_(tree.root),
        paths_(nuxt_.all().empty() ? std::vector<std::string>() : tree.paths) {}

  // A relative module from the importing file's folder; a bare one through the path aliases,
  // then as a Deno workspace member or an import map gives it, then through the aliases of the
  // Nuxt application the file belongs to.
  std::optional<std::string> resolve(std::string_view from,
                                     std::string_view module) const override {
    if (module.starts_with(".")) return file_of(paths::join(paths::dir_of(from), module));
    for (const auto& base : aliases_.candidates(from, module))
      if (auto found = file_of(base)) return found;
    if (auto file = workspace_.resolve(from, module)) return file_of(*file);
    if (auto base = nuxt_.candidate(from, module)) return file_of(*base);
    return std::nullopt;
  }

  // An import a path alias, the Deno workspace or a Nuxt alias maps (its file missing) is no
  // package.
  bool is_local(std::string_view from, std::string_view module) const override {
    return aliases_.maps(from, module) || workspace_.resolve(from, module).has_value() ||
           nuxt_.candidate(from, module).has_value();
  }

  // The links of Nuxt's auto-imports are made after the general resolution.
  bool resolved_after(std::string_view module) const override {
    return nuxt::is_auto_import(module);
  }

  // The uses of the names a Nuxt application imports for its files, linked to their files.
  void after_resolving(store::Db& db, const FileIds& ids) const override {
    nuxt::link_auto_imports(db, nuxt_, paths_, root_, ids);
  }

  // The links of the auto-imports of the re-read files, when what defines them is unchanged.
  void after_resolving_files(store::Db& db, const FileIds& ids,
                             const std::vector<std::string>& paths) const override {
    nuxt::link_auto_imports(db, nuxt_, paths_, root_, ids, &paths);
  }

 private:
  std::optional<std::string> file_of(const std::string& base) const;

  const Files& files_;
  tsconfig::Aliases aliases_;
  deno::Workspace workspace_;
  nuxt::Apps nuxt_;
  std::filesystem::path root_;
  std::vector<std::string> paths_;  // kept only for a tree with Nuxt applications
};

// The file `base` names: itself, with a script extension, or the index file of the folder.
std::optional<std::string> ScriptResolution::file_of(const std::string& base) const {
  std::vector<std::string> candidates{base};
  for (const char* ext : {".ts", ".tsx", ".d.ts", ".js", ".jsx", ".mjs", ".cjs", ".vue", ".svelte"})
    candidates.push_back(base + ext);
  for (const char* index : {"/index.ts", "/index.tsx", "/index.js", "/index.jsx", "/index.mjs"})
    candidates.push_back(base + index);
  // A ".js" specifier that names a TypeScript source.
  if (base.ends_with(".js")) candidates.push_back(base.substr(0, base.size() - 3) + ".ts");
  return files_.first_of(candidates);
}

// The path aliases come from tsconfig.json, jsconfig.json and the JSON files they extend; the
// workspace members and import maps from deno.json and deno.jsonc; Nuxt's aliases from the
// configs of Nuxt applications, and the links of its auto-imports from the files that define what
// they import.
bool shapes_resolution(std::string_view path) {
  return path.ends_with(".json") || deno::is_config(path) || nuxt::is_config(path) ||
         nuxt::may_define(path);
}

}  // namespace

std::vector<Import> read_imports(std::string_view text) { return imports_by_line(text, read_line); }

const ImportRules IMPORT_RULES{
    .read = read_imports,
    .learn = learn_by<ScriptResolution>,
    .shapes_resolution = shapes_resolution,
    .is_use = nuxt::is_auto_import,
};

}  // namespace talmeq_ostrel::lang::typescript
