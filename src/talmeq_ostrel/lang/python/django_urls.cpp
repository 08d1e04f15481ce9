// Django's URLconfs: REST framework routers, and the include() mounts from the root URLconf.

#include "talmeq_ostrel/lang/python/django_urls.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>

#include "talmeq_ostrel/lang/python/django.hpp"
#include "talmeq_ostrel/lang/python/pymodules.hpp"
#include "talmeq_ostrel/lang/python/syntax.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/calltext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::python {

using calltext::Lines;

namespace {

constexpr std::string_view kPatterns = "urlpatterns";
// The most prefixes one list is mounted under: a bound for URLconfs that include each other.
constexpr size_t kMaxMounts = 16;

// The name assigned on a line "name = <rest>" (also "+="), and <rest>; nullopt when none.
std::optional<std::pair<std::string, std::string_view>> assignment(std::string_view t) {
  std::string_view name = tokens::leading_identifier(t);
  std::string_view rest = strings::trim_line(t.substr(name.size()));
  if (name.empty()) return std::nullopt;
  if (rest.starts_with("+="))
    return std::make_pair(std::string(name), strings::trim_line(rest.substr(2)));
  if (!rest.starts_with("=") || rest.starts_with("==")) return std::nullopt;
  return std::make_pair(std::string(name), strings::trim_line(rest.substr(1)));
}

// A URL prefix as written: a literal without its anchors, another expression as {EXPRESSION}.
std::string prefix_text(std::string_view arg) {
  size_t pos = 0;
  auto literal = calltext::literal_at(arg, pos);
  if (literal && strings::trim_line(arg.substr(pos)).empty()) return without_anchors(*literal);
  return "{" + std::string(arg) + "}";
}

// Whether the line `t` (trimmed), which ends a list, adds the URLs of `router` to it
// ("] + router.urls").
bool adds_router_urls(std::string_view t, const std::string& router) {
  std::string_view before = t.substr(0, t.size() - std::min(t.size(), router.size() + 5));
  return t.ends_with(router + ".urls") && strings::trim_line(before).ends_with("+");
}

// What one URLconf file holds: its lists of entries, the include() entries in them, its routers.
struct Conf {
  struct List {
    std::string name;
    size_t first = 0, last = 0;  // 0-based lines
  };
  struct Include {
    size_t line = 0;
    std::string prefix;
    std::string target;   // a dotted name, or the module of a literal ('shop.urls')
    bool module = false;  // `target` is a literal module
  };
  std::string text;
  Lines lines;
  std::vector<List> lists;
  std::vector<Include> includes;
  std::vector<std::string> routers;
  std::map<size_t, std::string> registrations;               // line -> router
  std::vector<std::pair<std::string, std::string>> mounted;  // list -> router it holds
};

// The include() entry on line `i` (trimmed `t`), if it is one.
std::optional<Conf::Include> include_entry(const Lines& lines, size_t i, std::string_view t) {
  std::string_view callee = t.substr(0, t.find('('));
  if (callee.size() == t.size() || (callee != "path" && callee != "re_path" && callee != "url"))
    return std::nullopt;
  auto parts = calltext::split_args(calltext::call_args(lines, i, lines[i].find('(')));
  if (parts.size() < 2 || !parts[1].starts_with("include(")) return std::nullopt;
  std::string inner = parts[1].substr(8, parts[1].rfind(')') - 8);
  auto inside = calltext::split_args(inner);
  if (inside.empty()) return std::nullopt;
  std::string target = inside.front();
  if (target.starts_with("(")) {  // include((patterns, "namespace"))
    auto tuple = calltext::split_args(target.substr(1, target.rfind(')') - 1));
    target = tuple.empty() ? "" : tuple.front();
  }
  // A target that is no name (a call building the list at run time) is kept with an empty
  // target: a mount that cannot be followed.
  Conf::Include inc{i, prefix_text(parts[0]), "", false};
  size_t pos = 0;
  if (auto literal = calltext::literal_at(target, pos)) {
    inc.target = *literal;
    inc.module = true;
  } else {
    inc.target = calltext::dotted_name(target);
  }
  return inc;
}

// 1. Reads the lists, include() entries and routers of a file.
void read_conf(Conf& c) {
  c.lines = filetext::lines_of(c.text);
  std::vector<bool> code = codelines::code_lines(&SYNTAX, c.lines);
  c.routers = router_names(c.lines);
  for (size_t i = 0; i < c.lines.size(); ++i) {
    if (!code[i]) continue;
    std::string_view t = strings::trim_line(c.lines[i]);
    if (std::string router = registering_router(t, c.routers); !router.empty())
      c.registrations[i] = router;
    if (auto inc = include_entry(c.lines, i, t)) c.includes.push_back(std::move(*inc));
    bool top_level = !c.lines[i].empty() && c.lines[i].front() != ' ' && c.lines[i].front() != '\t';
    auto assigned = top_level ? assignment(t) : std::nullopt;
    if (!assigned) continue;
    auto& [name, rest] = *assigned;
    // "urlpatterns = router.urls", "urlpatterns += router.urls", "... + router.urls".
    for (const auto& router : c.routers)
      if (rest.starts_with(router + ".urls") || rest.ends_with("+ " + router + ".urls"))
        c.mounted.emplace_back(name, router);
    if (rest.starts_with("[") || rest.starts_with("(")) {
      size_t open = static_cast<size_t>(rest.data() - c.lines[i].data());
      size_t last = walk_bracket(c.lines, i, open);
      c.lists.push_back({name, i, last});
      for (const auto& router : c.routers)  // "urlpatterns = [\n ...\n] + router.urls"
        if (last > i && adds_router_urls(strings::trim_line(c.lines[last]), router))
          c.mounted.emplace_back(name, router);
    }
  }
}

class UrlMounts : public routes::Mounts {
 public:
  UrlMounts(const store::Db& db, const std::filesystem::path& root);
  std::vector<std::string> prefixes_of(const std::string& file, int line) override;
  std::vector<std::string> unfollowed() const override { return unfollowed_; }

 private:
  Conf* conf(const std::string& file);
  std::optional<std::string> root_urlconf() const;
  std::optional<std::string> child_of(const std::string& file, const Conf::Include& inc);
  std::optional<std::string> imported(const std::string& file, const std::string& name);
  void walk(const std::string& root_file);

  const store::Db& db_;
  std::filesystem::path root_;
  std::vector<std::string> sources_;  // the Python files outside tests, by path
  pymodules::Modules modules_;
  std::map<std::string, std::optional<Conf>> confs_;  // path -> its URLconf, nullopt: unreadable
  std::map<std::string, std::vector<std::string>> prefixes_;  // "file#list" -> its prefixes
  std::vector<std::string> unfollowed_;                       // "file:line" of include()s
};

std::vector<std::string> python_sources(const store::Db& db) {
  std::vector<std::string> out;
  store::Stmt q =
      db.prepare("SELECT path FROM files WHERE language = 'python' AND is_test = 0 ORDER BY path");
  while (q.step()) out.push_back(q.text_at(0));
  return out;
}

std::vector<std::string> all_paths(const store::Db& db) {
  std::vector<std::string> out;
  store::Stmt q = db.prepare("SELECT path FROM files ORDER BY path");
  while (q.step()) out.push_back(q.text_at(0));
  return out;
}

UrlMounts::UrlMounts(const store::Db& db, const std::filesystem::path& root)
    : db_(db), root_(root), sources_(python_sources(db)), modules_(all_paths(db)) {
  if (auto root_file = root_urlconf()) walk(*root_file);
}

Conf* UrlMounts::conf(const std::string& file) {
  auto [it, added] = confs_.try_emplace(file);
  if (added) {
    if (auto text = filetext::read_indexed(root_, file)) {
      it->second.emplace();
      it->second->text = std::move(*text);
      read_conf(*it->second);
    }
  }
  return it->second ? &*it->second : nullptr;
}

// The module ROOT_URLCONF of the first settings module that sets it, else the urls.py with the
// fewest folders above it.
std::optional<std::string> UrlMounts::root_urlconf() const {
  for (const auto& path : sources_) {
    if (!is_settings_file(path)) continue;
    auto text = filetext::read_indexed(root_, path);
    auto module = text ? assigned_value(*text, "ROOT_URLCONF") : std::nullopt;
    if (module && !modules_.files_of(*module).empty()) return modules_.files_of(*module).front();
  }
  std::optional<std::string> nearest;
  auto depth = [](const std::string& p) { return std::count(p.begin(), p.end(), '/'); };
  for (const auto& path : sources_)
    if (paths::file_name(path) == "urls.py" && (!nearest || depth(path) < depth(*nearest)))
      nearest = path;
  return nearest;
}

// 2. The "file#list" an include() entry of `file` mounts; nullopt when it cannot be followed.
std::optional<std::string> UrlMounts::child_of(const std::string& file, const Conf::Include& inc) {
  if (inc.target.empty()) return std::nullopt;
  if (inc.module) {
    const auto& files = modules_.files_of(inc.target);
    if (files.empty()) return std::nullopt;
    return files.front() + "#" + std::string(kPatterns);
  }
  Conf* c = conf(file);
  std::string head = inc.target.substr(0, inc.target.find('.'));
  for (const auto& router : c->routers)
    if (head == router) return file + "#" + router;
  if (head != inc.target) {  // include(router.urls) of a router another module makes
    auto node = inc.target == head + ".urls" ? imported(file, head) : std::nullopt;
    Conf* other = node ? conf(node->substr(0, node->rfind('#'))) : nullptr;
    if (!other ||
        std::find(other->routers.begin(), other->routers.end(), head) == other->routers.end())
      return std::nullopt;
    return node;
  }
  for (const auto& list : c->lists)
    if (list.name == inc.target) return file + "#" + inc.target;
  return imported(file, inc.target);
}

// The "file#name" of the name `name` that `file` imports from another module ("from app.urls
// import extra_patterns"), or the urlpatterns of the module it imports under that name ("from
// app import urls"); nullopt when it imports no such name from a file of the repository.
std::optional<std::string> UrlMounts::imported(const std::string& file, const std::string& name) {
  store::Stmt q = db_.prepare(
      "SELECT i.module, r.path FROM imports i JOIN files f ON f.id = i.file_id "
      "JOIN files r ON r.id = i.resolved_file_id WHERE f.path = ?1 ORDER BY i.line, i.id");
  q.bind(1, file);
  while (q.step()) {
    std::string module = q.text_at(0);
    if (strings::last_part(module, ".") != name) continue;
    std::string target = q.text_at(1);
    bool is_module = strings::last_part(modules_.module_of(target), ".") == name;
    return target + "#" + (is_module ? std::string(kPatterns) : name);
  }
  return std::nullopt;
}

// 3. The prefixes of every list the root URLconf reaches, breadth first: a list gets a prefix
// for each mount that reaches it (at most kMaxMounts).
void UrlMounts::walk(const std::string& root_file) {
  std::deque<std::pair<std::string, std::string>> queue{
      {root_file + "#" + std::string(kPatterns), "/"}};
  prefixes_[queue.front().first].push_back("/");
  while (!queue.empty()) {
    // Plain names, not a structured binding: clang 14 lets no lambda capture one.
    const std::string node = queue.front().first, prefix = queue.front().second;
    queue.pop_front();
    size_t hash = node.rfind('#');
    std::string file = node.substr(0, hash), name = node.substr(hash + 1);
    Conf* c = conf(file);
    if (!c) continue;
    auto mount = [&](const std::string& child, const std::string& more) {
      std::string full = routes::join_url_path(prefix, more);
      auto& known = prefixes_[child];
      if (known.size() >= kMaxMounts || std::find(known.begin(), known.end(), full) != known.end())
        return;
      known.push_back(full);
      queue.emplace_back(child, full);
    };
    for (const auto& [list, router] : c->mounted)
      if (list == name) mount(file + "#" + router, "");
    for (const auto& inc : c->includes) {
      bool inside = false;
      for (const auto& list : c->lists)
        inside = inside || (list.name == name && inc.line >= list.first && inc.line <= list.last);
      if (!inside) continue;
      if (auto child = child_of(file, inc))
        mount(*child, inc.prefix);
      else if (std::string place = file + ":" + std::to_string(inc.line + 1);
               std::find(unfollowed_.begin(), unfollowed_.end(), place) == unfollowed_.end())
        unfollowed_.push_back(std::move(place));
    }
  }
}

std::vector<std::string> UrlMounts::prefixes_of(const std::string& file, int line) {
  Conf* c = conf(file);
  if (!c || line < 1) return {};
  size_t at = static_cast<size_t>(line - 1);
  std::optional<std::string> node;
  if (auto it = c->registrations.find(at); it != c->registrations.end())
    node = file + "#" + it->second;
  for (const auto& list : c->lists)
    if (!node && at >= list.first && at <= list.last) node = file + "#" + list.name;
  auto it = node ? prefixes_.find(*node) : prefixes_.end();
  if (it == prefixes_.end()) return {};
  return it->second;
}

}  // namespace

std::vector<std::string> router_names(const Lines& lines) {
  std::vector<std::string> out;
  for (std::string_view line : lines) {
    auto assigned = assignment(strings::trim_line(line));
    if (!assigned) continue;
    std::string_view rest = assigned->second;
    std::string_view callee = rest.substr(0, rest.find('('));
    if (callee.size() < rest.size() && callee.ends_with("Router") &&
        !calltext::dotted_name(callee).empty())
      out.push_back(assigned->first);
  }
  return out;
}

std::string registering_router(std::string_view t, const std::vector<std::string>& routers) {
  for (const auto& router : routers)
    if (t.starts_with(router + ".register(")) return router;
  return "";
}

void registered_routes(const std::string& prefix, const std::string& viewset, int line,
                       std::vector<routes::Route>& out) {
  std::string list = prefix.ends_with("/") ? prefix : prefix + "/";
  out.push_back({"ANY", list, viewset, line, "django"});
  out.push_back({"ANY", list + "<pk>/", viewset, line, "django"});
}

std::string without_anchors(std::string_view pattern) {
  if (pattern.starts_with("^")) pattern.remove_prefix(1);
  if (pattern.ends_with("$") && !pattern.ends_with("\\$")) pattern.remove_suffix(1);
  return std::string(pattern);
}

std::unique_ptr<routes::Mounts> url_mounts(const store::Db& db, const std::filesystem::path& root) {
  return std::make_unique<UrlMounts>(db, root);
}

}  // namespace talmeq_ostrel::lang::python
