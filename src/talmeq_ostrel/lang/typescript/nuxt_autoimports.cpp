// Nuxt's auto-imports: component names, the names of composables and utilities, and the links
// their uses make (nuxt_autoimports.hpp).

#include "talmeq_ostrel/lang/typescript/nuxt_autoimports.hpp"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::typescript::nuxt {

namespace {

constexpr std::string_view kComponents = "#components/";
constexpr std::string_view kImports = "#imports/";

// The words of `s`, split at "-", "_", "." and spaces and where a lower-case letter or a digit
// is followed by an upper-case one ("StatusCard" -> Status, Card).
std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool upper = std::isupper(static_cast<unsigned char>(c));
    bool after_lower = i > 0 && (std::islower(static_cast<unsigned char>(s[i - 1])) ||
                                 std::isdigit(static_cast<unsigned char>(s[i - 1])));
    if (c == '-' || c == '_' || c == '.' || c == ' ' || (upper && after_lower)) {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    }
    if (c != '-' && c != '_' && c != '.' && c != ' ') word += c;
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::string pascal(const std::vector<std::string>& words, size_t from = 0) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) {
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(words[i][0])));
    out += words[i].substr(1);
  }
  return out;
}

std::string joined_lower(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : "/") + plovet::base::to_lower(w);
  return out;
}

bool is_source(std::string_view path) {
  if (path.ends_with(".d.ts")) return false;
  for (std::string_view ext : {".vue", ".ts", ".tsx", ".js", ".jsx", ".mjs", ".mts"})
    if (path.ends_with(ext)) return true;
  return false;
}

// Whether `path` lies right in the folder `dir`, or (with `deep`) anywhere below it.
bool in_folder(std::string_view path, const std::string& dir, bool deep) {
  std::string prefix = dir.empty() ? "" : dir + "/";
  if (!path.starts_with(prefix)) return false;
  return deep || path.substr(prefix.size()).find('/') == std::string_view::npos;
}

// The files whose exports the application makes available without an import.
std::set<std::string> function_files(const App& app, const std::vector<std::string>& paths) {
  auto at = [](const std::string& dir, std::string_view rest) {
    return dir.empty() ? std::string(rest) : dir + "/" + std::string(rest);
  };
  std::vector<App::Dir> dirs{{at(app.src, "composables"), false},
                             {at(app.src, "utils"), false},
                             {at(app.root, "server/utils"), false},
                             {at(app.src, "server/utils"), false}};
  dirs.insert(dirs.end(), app.import_dirs.begin(), app.import_dirs.end());
  std::set<std::string> out;
  for (const auto& path : paths) {
    if (!is_source(path) || path.ends_with(".vue")) continue;
    for (const auto& dir : dirs) {
      bool index = paths::file_name(path).starts_with("index.") &&
                   in_folder(paths::dir_of(path), dir.path, false);
      if (path == dir.path || in_folder(path, dir.path, dir.deep) || (index && !dir.deep))
        out.insert(path);
    }
  }
  return out;
}

// A name of an `export` line, and whether it is a function (`export function f`,
// `export const f = (...) =>`), whose use is a call.
struct Exported {
  std::string name;
  bool function = false;
};

// The names the top-level `export` lines of a script define: `export [async] function[*] f`,
// `export const|let|var x`, `export class C`, `export enum E`.
std::vector<Exported> exported_names(std::string_view text) {
  std::vector<Exported> out;
  for (std::string_view line : filetext::lines_of(text)) {
    if (!line.starts_with("export ")) continue;
    std::string_view rest = strings::trim_front(line.substr(7));
    for (std::string_view word : {"declare ", "async "})
      if (rest.starts_with(word)) rest = strings::trim_front(rest.substr(word.size()));
    std::string_view keyword;
    for (std::string_view word :
         {"function*", "function ", "const ", "let ", "var ", "class ", "enum "})
      if (keyword.empty() && rest.starts_with(word)) keyword = word;
    if (keyword.empty()) continue;
    rest = strings::trim_front(rest.substr(keyword.size()));
    std::string_view name = tokens::leading_identifier(rest);
    if (name.empty()) continue;
    std::string_view value = rest.substr(name.size());
    bool arrow = value.find("=>") != std::string_view::npos ||
                 value.find("= function") != std::string_view::npos ||
                 strings::trim_front(value.substr(value.find('=') + 1)).starts_with("(");
    bool function =
        keyword.starts_with("function") || (value.find('=') != std::string_view::npos && arrow);
    out.push_back({std::string(name), function});
  }
  return out;
}

// An auto-import: the files defining the name, and whether it is a function.
struct Defined {
  std::vector<std::int64_t> files;
  bool function = false;
};

// Auto-import name (with its "#components/" or "#imports/" module) -> its definitions.
using Names = std::map<std::string, Defined, std::less<>>;

Names names_of(const App& app, const std::vector<std::string>& paths,
               const std::filesystem::path& root, const FileIds& ids) {
  Names names;
  std::string components = app.src.empty() ? "components/" : app.src + "/components/";
  for (const auto& path : paths)
    if (path.starts_with(components) && is_source(path) && ids.count(path))
      names[std::string(kComponents) + component_name(path.substr(components.size()))]
          .files.push_back(ids.at(path));
  for (const auto& path : function_files(app, paths)) {
    auto id = ids.find(path);
    auto text = id == ids.end() ? std::nullopt : filetext::read_indexed(root, path);
    if (!text) continue;
    for (const auto& [name, function] : exported_names(*text)) {
      Defined& defined = names[std::string(kImports) + name];
      if (std::find(defined.files.begin(), defined.files.end(), id->second) == defined.files.end())
        defined.files.push_back(id->second);
      defined.function = defined.function || function;
    }
  }
  return names;
}

// Whether `line` names `name` itself at one of its places: as a whole word in code (not after
// "//" on the line nor in a comment line) that is no member of another object (`map.get(k)`), no
// string (`'update'`), no key (`update: x`), and, for a function, is called (`get(k)`,
// `get<T>(k)`).
bool names_at(std::string_view line, std::string_view name, bool function) {
  std::string_view code = strings::trim_front(line);
  if (code.starts_with("//") || code.starts_with("*") || code.starts_with("/*")) return false;
  for (size_t at : tokens::word_positions(line, name)) {
    std::string_view before = strings::trim_back(line.substr(0, at));
    if (line.substr(0, at).find("//") != std::string_view::npos) break;
    if (!before.empty() && (before.back() == '.' || before.back() == '\'' || before.back() == '"' ||
                            before.back() == '`'))
      continue;
    size_t end = at + name.size();
    std::string_view after = strings::trim_front(line.substr(end));
    // A method written in an object (`get() {`) defines a member of that name.
    bool method = (before.empty() || before == "async") && strings::trim_back(line).ends_with("{");
    if (method) continue;
    if (function ? tokens::called_at(line, end) || after.starts_with("<")
                 : !after.starts_with(":") || after.starts_with("::"))
      return true;
  }
  return false;
}

// Whether `line` declares `name` in the file, which then uses its own and not the imported one:
// after `function`, `const`, `let`, `var` or `class`, or among the names a `const {...} =` or
// `const [...] =` takes apart on one line.
bool declares(std::string_view line, std::string_view name) {
  std::string_view code = strings::trim_front(line);
  for (std::string_view keyword : {"const ", "let ", "var "})
    if (code.starts_with(keyword)) {
      std::string_view rest = strings::trim_front(code.substr(keyword.size()));
      size_t eq = rest.find('=');
      if ((rest.starts_with("{") || rest.starts_with("[")) && eq != std::string_view::npos &&
          !tokens::word_positions(rest.substr(0, eq), name).empty())
        return true;
    }
  for (size_t at : tokens::word_positions(line, name)) {
    std::string_view before = strings::trim_back(line.substr(0, at));
    for (std::string_view keyword : {"function", "const", "let", "var", "class"})
      if (before.ends_with(keyword) && tokens::trailing_identifier(before) == keyword) return true;
  }
  return false;
}

// Whether a `const {` (or `let`, `var`, `[`) that opens on line `i` of `lines` without its `=`
// takes `name` apart on the lines up to the one that closes it with `} =` (a dozen at most).
bool takes_apart(const std::vector<std::string_view>& lines, size_t i, std::string_view name) {
  std::string_view code = strings::trim(lines[i]);
  bool opens = false;
  for (std::string_view start : {"const {", "let {", "var {", "const [", "let [", "var ["})
    opens = opens || code == start;
  if (!opens) return false;
  for (size_t j = i + 1; j < lines.size() && j <= i + 12; ++j) {
    std::string_view line = strings::trim_front(lines[j]);
    if (line.starts_with("}") || line.starts_with("]")) return false;
    if (!tokens::word_positions(line.substr(0, line.find(':')), name).empty()) return true;
  }
  return false;
}

// Whether a Vue slot's props on `line` (`#item="{ update }"`, `v-slot="{ update }"`) name `name`.
bool slot_names(std::string_view line, std::string_view name) {
  for (size_t at = line.find("=\"{"); at != std::string_view::npos;
       at = line.find("=\"{", at + 1)) {
    size_t attr = line.find_last_of(" \t", at);
    std::string_view attribute = line.substr(attr == std::string_view::npos ? 0 : attr + 1);
    if (!attribute.starts_with("#") && !attribute.starts_with("v-slot")) continue;
    size_t close = line.find('}', at);
    if (!tokens::word_positions(line.substr(at, close - at), name).empty()) return true;
  }
  return false;
}

// Whether `line` writes the component `name` as a tag: <StatusCard, or <status-card (`kebab`,
// which a one-word name has not: <nav is HTML's).
bool tags(std::string_view line, std::string_view name, std::string_view kebab) {
  std::string pascal = "<" + std::string(name);
  bool has_kebab = kebab.find('-') != std::string_view::npos;
  for (std::string_view tag : {std::string_view(pascal), has_kebab ? kebab : pascal})
    for (size_t at = line.find(tag); at != std::string_view::npos; at = line.find(tag, at + 1)) {
      size_t end = at + tag.size();
      if (end == line.size() || !(std::isalnum(static_cast<unsigned char>(line[end])) ||
                                  line[end] == '-' || line[end] == '_'))
        return true;
    }
  return false;
}

// The 1-based line of the first place that names `name` in the file `path`; 0 when none does or
// the file declares a name of its own so named.
int first_line(const std::filesystem::path& root, const std::string& path, std::string_view name,
               bool component, bool function) {
  auto text = filetext::read_indexed(root, path);
  if (!text) return 0;
  std::string kebab = "<" + joined_lower(words_of(name));
  std::replace(kebab.begin(), kebab.end(), '/', '-');
  std::vector<std::string_view> lines = filetext::lines_of(*text);
  for (size_t i = 0; i < lines.size(); ++i)
    if (declares(lines[i], name) || takes_apart(lines, i, name) || slot_names(lines[i], name))
      return 0;
  for (size_t i = 0; i < lines.size(); ++i)
    if (component ? tags(lines[i], name, kebab) : names_at(lines[i], name, function))
      return static_cast<int>(i + 1);
  return 0;
}

struct Use {
  std::int64_t file;
  std::string path;
  std::string name;
};

// The files whose links are made again: every file, or only these.
using Only = std::set<std::string, std::less<>>;

// The names used by the files of `app` (script and Vue files; of `only` when given) that may be
// auto-imports.
std::vector<Use> uses_in(const store::Db& db, const Apps& apps, const App& app, const Only* only) {
  store::Stmt q = db.prepare(
      "SELECT f.id, f.path, o.name FROM occurrences o JOIN files f ON f.id = o.file_id "
      "WHERE f.language IN ('typescript', 'javascript', 'vue') AND substr(f.path, 1, ?2) = ?1 "
      "ORDER BY f.path, o.name");
  std::string prefix = app.root.empty() ? "" : app.root + "/";
  q.bind(1, prefix).bind(2, static_cast<std::int64_t>(prefix.size()));
  std::vector<Use> out;
  while (q.step())
    if (apps.of(q.text_at(1)) == &app && (!only || only->contains(q.text_view_at(1))))
      out.push_back({q.int_at(0), q.text_at(1), q.text_at(2)});
  return out;
}

void link_app(store::Db& db, const Apps& apps, const App& app,
              const std::vector<std::string>& paths, const std::filesystem::path& root,
              const FileIds& ids, const Only* only) {
  Names names = names_of(app, paths, root, ids);
  if (names.empty()) return;
  std::set<std::pair<std::int64_t, std::int64_t>> imported;  // explicit imports: file, target
  store::Stmt q = db.prepare(
      "SELECT file_id, resolved_file_id FROM imports WHERE resolved_file_id IS NOT NULL");
  while (q.step()) imported.emplace(q.int_at(0), q.int_at(1));
  store::Stmt add = db.prepare(
      "INSERT INTO imports(file_id, module, line, resolved_file_id, external) "
      "VALUES(?1, ?2, ?3, ?4, 0)");
  std::set<std::pair<std::int64_t, std::string>> linked;  // file, module
  for (const auto& use : uses_in(db, apps, app, only)) {
    std::string_view name = use.name;
    std::vector<std::string> modules{std::string(kComponents) + use.name,
                                     std::string(kImports) + use.name};
    if (name.starts_with("Lazy"))  // a component loaded when first shown
      modules.push_back(std::string(kComponents) + std::string(name.substr(4)));
    for (const auto& module : modules) {
      auto found = names.find(module);
      if (found == names.end() || linked.count({use.file, module})) continue;
      int line = -1;  // read when first wanted
      for (std::int64_t target : found->second.files) {
        if (target == use.file || imported.count({use.file, target})) continue;
        if (line < 0)
          line = first_line(root, use.path, name, module.starts_with(kComponents),
                            found->second.function);
        if (line == 0) break;  // only members of that name: `map.get(k)`
        add.bind(1, use.file).bind(2, module).bind(3, std::int64_t{line}).bind(4, target).run();
        linked.emplace(use.file, module);
      }
    }
  }
}

}  // namespace

std::string component_name(std::string_view path) {
  std::vector<std::string> folders = plovet::base::split(path, "/");
  std::string file = folders.back();
  folders.pop_back();
  std::string stem = file.substr(0, file.find('.'));
  if (plovet::base::to_lower(stem) == "index") stem.clear();
  std::vector<std::string> file_words = words_of(stem);
  std::string file_content = joined_lower(file_words);
  // Folders whose words the file name repeats at its start are named once.
  size_t kept = folders.size();
  std::vector<std::string> suffix;
  for (size_t i = folders.size(); i-- > 0;) {
    std::vector<std::string> words = words_of(folders[i]);
    suffix.insert(suffix.begin(), words.begin(), words.end());
    std::string content = joined_lower(suffix);
    if (file_content == content || file_content.starts_with(content + "/")) kept = i;
  }
  std::vector<std::string> words;
  for (size_t i = 0; i < kept; ++i)
    for (auto& w : words_of(folders[i])) words.push_back(std::move(w));
  return pascal(words) + pascal(file_words);
}

bool is_auto_import(std::string_view module) {
  return module.starts_with(kComponents) || module.starts_with(kImports);
}

std::vector<std::string> template_component_uses(std::string_view text) {
  std::vector<std::string> out;
  for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
    size_t end = at + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '-' || text[end] == '_'))
      ++end;
    std::string_view tag = text.substr(at + 1, end - at - 1);
    bool kebab = tag.find('-') != std::string_view::npos;
    if (tag.empty() || !(kebab || std::isupper(static_cast<unsigned char>(tag[0])))) continue;
    std::vector<std::string> words = words_of(tag);
    // A written PascalCase name is counted as an identifier already.
    size_t from = kebab ? 0 : 1;
    for (size_t i = from; i < words.size(); ++i) out.push_back(pascal(words, i));
  }
  return out;
}

void link_auto_imports(store::Db& db, const Apps& apps, const std::vector<std::string>& paths,
                       const std::filesystem::path& root, const FileIds& ids,
                       const std::vector<std::string>* only) {
  const char* links =
      "(substr(module, 1, 12) = '#components/' OR substr(module, 1, 9) = '#imports/')";
  std::optional<Only> files;
  if (only) {
    files.emplace(only->begin(), only->end());
    store::Stmt drop =
        db.prepare(std::string("DELETE FROM imports WHERE file_id = ?1 AND ") + links);
    for (const auto& path : *files)
      if (auto id = ids.find(path); id != ids.end()) drop.bind(1, id->second).run();
  } else {
    db.prepare(std::string("DELETE FROM imports WHERE ") + links).run();
  }
  for (const App& app : apps.all())
    link_app(db, apps, app, paths, root, ids, files ? &*files : nullptr);
}

}  // namespace talmeq_ostrel::lang::typescript::nuxt
