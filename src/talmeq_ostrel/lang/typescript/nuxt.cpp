// Nuxt applications: their folders, source folders, aliases and auto-import folders.

#include "talmeq_ostrel/lang/typescript/nuxt.hpp"

#include <algorithm>

#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::typescript::nuxt {

namespace {

// `dir` and `rest` joined and normalised; nullopt when that climbs out of the root.
std::optional<std::string> under(const std::string& dir, std::string_view rest) {
  return paths::normalize_relative(dir.empty() ? std::string(rest) : dir + "/" + std::string(rest));
}

// Whether some indexed path lies below the folder `dir` ("" for the root).
bool holds_files(const std::vector<std::string>& paths, const std::string& dir) {
  std::string prefix = dir.empty() ? "" : dir + "/";
  auto it = std::lower_bound(paths.begin(), paths.end(), prefix);
  return it != paths.end() && it->starts_with(prefix);
}

// The end of the string literal that opens at `at` (the index after its closing quote).
size_t string_end(std::string_view text, size_t at) {
  char quote = text[at];
  size_t i = at + 1;
  while (i < text.size() && text[i] != quote) i += text[i] == '\\' ? 2 : 1;
  return std::min(i + 1, text.size());
}

// The first string literal of `text`, without its quotes; "" when there is none.
std::string first_string(std::string_view text) {
  size_t at = text.find_first_of("'\"`");
  if (at == std::string_view::npos) return "";
  size_t end = string_end(text, at);
  return std::string(text.substr(at + 1, end - at - 2));
}

// The text between the bracket `open` that follows the option `key:` of `text` and the bracket
// that closes it; "" when the option is missing or holds no such bracket.
std::string_view option_block(std::string_view text, std::string_view key, char open, char close) {
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, at + 1)) {
    bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) ||
                               text[at - 1] == '_' || text[at - 1] == '.');
    std::string_view rest = strings::trim_front(text.substr(at + key.size()));
    if (!starts || !rest.starts_with(":")) continue;
    rest = strings::trim_front(rest.substr(1));
    if (!rest.starts_with(open)) continue;
    int depth = 0;
    for (size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == '\'' || rest[i] == '"' || rest[i] == '`') {
        i = string_end(rest, i) - 1;
      } else if (rest[i] == '{' || rest[i] == '[' || rest[i] == '(') {
        ++depth;
      } else if ((rest[i] == '}' || rest[i] == ']' || rest[i] == ')') && --depth == 0) {
        return rest[i] == close ? rest.substr(1, i - 1) : std::string_view();
      }
    }
    return "";
  }
  return "";
}

// The entries of an object or array literal's inside, split at its top-level commas.
std::vector<std::string_view> entries_of(std::string_view block) {
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i <= block.size(); ++i) {
    if (i < block.size() && (block[i] == '\'' || block[i] == '"' || block[i] == '`')) {
      i = string_end(block, i) - 1;
    } else if (i < block.size() && (block[i] == '{' || block[i] == '[' || block[i] == '(')) {
      ++depth;
    } else if (i < block.size() && (block[i] == '}' || block[i] == ']' || block[i] == ')')) {
      --depth;
    } else if (i == block.size() || (block[i] == ',' && depth == 0)) {
      std::string_view entry = strings::trim(block.substr(start, i - start));
      if (!entry.empty()) out.push_back(entry);
      start = i + 1;
    }
  }
  return out;
}

// Where `target` (an alias's value as the config writes it) points, through the built-in aliases
// of `app` for "~/x"-style values; nullopt for a package or an absolute path.
std::optional<std::string> target_of(const App& app, std::string_view target) {
  if (target.starts_with("./") || target.starts_with("../")) return under(app.root, target);
  for (const auto& [alias, dir] : app.aliases)
    if (target.starts_with(alias + "/")) return under(dir, target.substr(alias.size() + 1));
  return std::nullopt;
}

// The config's `alias` entries that name a file or folder of the repository.
void read_aliases(App& app, std::string_view text) {
  std::vector<std::pair<std::string, std::string>> own;
  for (std::string_view entry : entries_of(option_block(text, "alias", '{', '}'))) {
    size_t colon = entry.starts_with("'") || entry.starts_with("\"")
                       ? entry.find(':', string_end(entry, 0))
                       : entry.find(':');
    if (colon == std::string_view::npos) continue;
    std::string key(strings::trim(entry.substr(0, colon), " \t\r\n'\""));
    if (auto target = target_of(app, first_string(entry.substr(colon + 1))); target && !key.empty())
      own.emplace_back(key, *target);
  }
  app.aliases.insert(app.aliases.begin(), own.begin(), own.end());
}

// The folders of the config's `imports.dirs`, relative to the source folder ("composables/**" is
// the folder and everything below it).
void read_import_dirs(App& app, std::string_view text) {
  std::string_view imports = option_block(text, "imports", '{', '}');
  for (std::string_view entry : entries_of(option_block(imports, "dirs", '[', ']'))) {
    std::string dir = first_string(entry);
    bool deep = dir.ends_with("/**");
    if (deep || dir.ends_with("/*")) dir.resize(dir.rfind('/'));
    if (dir.empty() || dir == ".") continue;  // not a folder of its own
    if (dir.starts_with("./") || dir.starts_with("../") || !target_of(app, dir)) {
      if (auto path = under(app.src, dir)) app.import_dirs.push_back({*path, deep});
    } else {
      app.import_dirs.push_back({*target_of(app, dir), deep});
    }
  }
}

// The source folder of the application at `root`: the config's `srcDir`, else app/ when it holds
// the application's files (the Nuxt 4 layout), else the application's folder.
std::string source_folder(const std::string& root, std::string_view text,
                          const std::vector<std::string>& paths) {
  for (size_t at = text.find("srcDir"); at != std::string_view::npos;
       at = text.find("srcDir", at + 1)) {
    std::string_view rest = strings::trim_front(text.substr(at + 6));
    if (!rest.starts_with(":")) continue;
    std::string dir = first_string(rest.substr(0, rest.find('\n')));
    while (dir.ends_with("/")) dir.pop_back();
    if (auto path = under(root, dir); path && !dir.empty()) return *path;
  }
  std::string app = root.empty() ? "app" : root + "/app";
  for (std::string_view inside : {"app.vue", "pages", "components", "composables", "layouts"}) {
    std::string path = app + "/" + std::string(inside);
    if (std::binary_search(paths.begin(), paths.end(), path) || holds_files(paths, path))
      return app;
  }
  return root;
}

}  // namespace

bool is_config(std::string_view path) {
  std::string_view name = paths::file_name(path);
  for (std::string_view ext : {".ts", ".js", ".mjs", ".mts", ".cjs"})
    if (name.size() == 11 + ext.size() && name.starts_with("nuxt.config") && name.ends_with(ext))
      return true;
  return false;
}

bool may_define(std::string_view path) {
  for (std::string_view folder : paths::folders_of(path))
    if (folder == "components" || folder == "composables" || folder == "utils") return true;
  return false;
}

App read_app(const std::string& root, std::string_view text,
             const std::vector<std::string>& paths) {
  App app;
  app.root = root;
  app.src = source_folder(root, text, paths);
  auto at_root = [&](std::string_view dir) {
    return root.empty() ? std::string(dir) : root + "/" + std::string(dir);
  };
  app.aliases = {{"#shared", at_root("shared")},
                 {"#server", at_root("server")},
                 {"~~", root},
                 {"@@", root},
                 {"~", app.src},
                 {"@", app.src}};
  read_aliases(app, text);
  read_import_dirs(app, text);
  return app;
}

Apps Apps::read(const std::filesystem::path& root, const std::vector<std::string>& paths) {
  Apps apps;
  std::vector<std::string> sorted = paths;
  std::sort(sorted.begin(), sorted.end());
  for (const auto& p : sorted) {
    if (!is_config(p)) continue;
    std::string dir = paths::dir_of(p);
    if (std::any_of(apps.apps_.begin(), apps.apps_.end(),
                    [&](const App& a) { return a.root == dir; }))
      continue;  // nuxt.config.ts beside a nuxt.config.js: the first read stands
    auto text = filetext::read_indexed(root, p);
    apps.apps_.push_back(read_app(dir, text ? *text : std::string(), sorted));
  }
  std::sort(apps.apps_.begin(), apps.apps_.end(),
            [](const App& a, const App& b) { return a.root.size() > b.root.size(); });
  return apps;
}

const App* Apps::of(std::string_view file) const {
  for (const auto& app : apps_)
    if (app.root.empty() || file.starts_with(app.root + "/")) return &app;
  return nullptr;
}

std::optional<std::string> Apps::candidate(std::string_view from, std::string_view module) const {
  const App* app = of(from);
  if (!app) return std::nullopt;
  for (const auto& [alias, target] : app->aliases) {
    if (module == alias) return target;
    if (module.size() > alias.size() + 1 && module.starts_with(alias) &&
        module[alias.size()] == '/')
      return under(target, module.substr(alias.size() + 1));
  }
  return std::nullopt;
}

}  // namespace talmeq_ostrel::lang::typescript::nuxt
