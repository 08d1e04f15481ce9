// Rails' autoloading: the constants a file uses, and the files the naming rule gives them.

#include "talmeq_ostrel/lang/ruby/autoload.hpp"

#include <set>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/ruby/syntax.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::lang::ruby {

namespace {

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool word(char c) { return upper(c) || lower_or_digit(c) || c == '_'; }

// The constant path starting at byte `at` of `line`, "" when none starts there: a capital that
// no word, ".", "@", "$" or single ":" (a symbol) comes right before.
std::string_view constant_at(std::string_view line, size_t at) {
  if (!upper(line[at])) return {};
  if (at > 0) {
    char before = line[at - 1];
    if (word(before) || before == '.' || before == '@' || before == '$') return {};
    if (before == ':' && (at < 2 || line[at - 2] != ':')) return {};
  }
  size_t end = at;
  for (;;) {
    while (end < line.size() && word(line[end])) ++end;
    if (end + 2 < line.size() && line.substr(end, 2) == "::" && upper(line[end + 2]))
      end += 2;
    else
      break;
  }
  return line.substr(at, end - at);
}

// The load folders of the tree: app/<folder> and app/<folder>/concerns that hold Ruby files,
// and lib/ beside each app/ (and at the root).
std::vector<std::string> load_folders(const std::vector<std::string>& paths) {
  std::set<std::string> roots;
  for (const auto& path : paths) {
    if (!path.ends_with(".rb")) continue;
    size_t app = path.starts_with("app/") ? 0 : path.find("/app/");
    if (app == std::string::npos) continue;
    size_t start = app == 0 ? 4 : app + 5;
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) continue;
    std::string prefix = path.substr(0, app == 0 ? 0 : app + 1);
    roots.insert(path.substr(0, slash));
    if (path.compare(slash + 1, 9, "concerns/") == 0) roots.insert(path.substr(0, slash + 9));
    roots.insert(prefix + "lib");
  }
  roots.insert("lib");
  return {roots.begin(), roots.end()};
}

// The application folder a path lies in ("" for the root): what comes before its app/ or lib/.
std::string_view application_of(std::string_view path) {
  for (std::string_view folder : {"app/", "lib/"}) {
    if (path.starts_with(folder)) return {};
    size_t at = path.find("/" + std::string(folder));
    if (at != std::string_view::npos) return path.substr(0, at + 1);
  }
  return {};
}

}  // namespace

bool is_constant(std::string_view module) {
  return !module.empty() && upper(module.front()) && module.find('/') == std::string_view::npos;
}

std::vector<Import> read_constants(std::string_view text) {
  std::vector<Import> out;
  std::set<std::string_view> seen;
  for_each_import_line(text, {}, [&](std::string_view line, int n) {
    if (line.starts_with("#")) return;
    bool defines = starts_word(line, "class") || starts_word(line, "module");
    for (size_t at = 0; at < line.size(); ++at) {
      std::string_view constant = constant_at(line, at);
      if (constant.empty()) continue;
      bool code = codelines::is_code_at(&SYNTAX, line, at);
      if (code && !defines && seen.insert(constant).second)
        out.push_back({std::string(constant), n});
      defines = defines && !code;  // the first constant of the line is the one defined
      at += constant.size() - 1;
    }
  });
  return out;
}

std::string underscore(std::string_view constant) {
  std::string out;
  for (size_t i = 0; i < constant.size(); ++i) {
    char c = constant[i];
    if (c == ':') {
      out += '/';
      ++i;
      continue;
    }
    if (upper(c) && i > 0 && constant[i - 1] != ':') {
      bool after_lower = lower_or_digit(constant[i - 1]);
      bool acronym_end = upper(constant[i - 1]) && i + 1 < constant.size() &&
                         constant[i + 1] >= 'a' && constant[i + 1] <= 'z';
      if (after_lower || acronym_end) out += '_';
    }
    out += upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

Autoload::Autoload(const Files& files, const std::vector<std::string>& paths)
    : files_(files), roots_(load_folders(paths)) {}

std::optional<std::string> Autoload::find(const std::string& rel, std::string_view from) const {
  std::string_view own = application_of(from);
  for (bool same : {true, false})
    for (const auto& root : roots_) {
      if ((application_of(root + "/") == own) != same) continue;
      std::string path = root + "/" + rel;
      if (files_.has(path)) return path;
    }
  return std::nullopt;
}

std::optional<std::string> Autoload::resolve(std::string_view from,
                                             std::string_view constant) const {
  // The namespaces the path of `from` gives: its path under the longest load folder holding it.
  std::string nesting;
  for (const auto& root : roots_)
    if (from.starts_with(root + "/") && from.ends_with(".rb"))
      nesting = std::string(from.substr(root.size() + 1, from.size() - root.size() - 4));
  std::string name(constant.starts_with("::") ? constant.substr(2) : constant);
  while (!name.empty()) {
    std::string file = underscore(name) + ".rb";
    for (std::string outer = constant.starts_with("::") ? "" : nesting;;) {
      if (auto found = find(paths::join(outer, file), from))
        return *found == from ? std::nullopt : found;
      if (outer.empty()) break;
      size_t slash = outer.rfind('/');
      outer = slash == std::string::npos ? "" : outer.substr(0, slash);
    }
    size_t cut = name.rfind("::");
    name = cut == std::string::npos ? "" : name.substr(0, cut);
  }
  return std::nullopt;
}

}  // namespace talmeq_ostrel::lang::ruby
