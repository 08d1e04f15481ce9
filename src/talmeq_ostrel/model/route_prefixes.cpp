// Router prefixes of an index's routes, followed through the inclusions of routers in files.

#include "talmeq_ostrel/model/route_prefixes.hpp"

#include "talmeq_ostrel/lang/common/routes.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/calltext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::route_prefixes {

namespace {

namespace text = calltext;

constexpr int kMaxDepth = 16;

// The callees that make a router or an application, and the keyword of their own prefix.
constexpr std::pair<std::string_view, std::string_view> kMakers[] = {
    {"APIRouter", "prefix"}, {"Blueprint", "url_prefix"},
    {"Router", ""},          {"FastAPI", ""},
    {"Flask", ""},           {"express", ""}};

// The value of the keyword argument `key` among `args`: a literal as written, another
// expression as {EXPRESSION}; nullopt when it is not given.
std::optional<std::string> keyword(const std::vector<std::string>& args, std::string_view key) {
  for (const auto& arg : args) {
    std::string_view a = arg;
    if (!a.starts_with(key)) continue;
    a = strings::trim_line(a.substr(key.size()));
    if (!a.starts_with("=") || a.starts_with("==")) continue;
    a = strings::trim_line(a.substr(1));
    size_t pos = 0;
    auto literal = text::literal_at(a, pos);
    if (literal && strings::trim_line(a.substr(pos)).empty()) return *literal;
    return "{" + std::string(a) + "}";
  }
  return std::nullopt;
}

// The name assigned on a line "name = ..." or "const name = ..." (also let, var); "" when none.
std::string assigned_name(std::string_view t) {
  for (std::string_view word : {"const ", "let ", "var "})
    if (t.starts_with(word)) t = strings::trim_line(t.substr(word.size()));
  std::string_view name = tokens::leading_identifier(t);
  std::string_view rest = strings::trim_line(t.substr(name.size()));
  if (name.empty() || !rest.starts_with("=") || rest.starts_with("==")) return "";
  return std::string(name);
}

// Whether `name` occurs as a whole word in `line`.
bool mentions(std::string_view line, std::string_view name) {
  return !tokens::word_positions(line, name).empty();
}

// The last part of a module as written ("app.api.routes.items", "./routes/users" -> the last).
std::string_view last_module_part(std::string_view module) {
  return strings::last_part(module, "./");
}

// The languages whose routers are mounted under prefixes, as an SQL list.
std::string mounting_languages() {
  return languages::sql_names(
      [](const languages::Language& row) { return row.routes && row.routes->mounted_prefixes; });
}

}  // namespace

Prefixes::Prefixes(const store::Db& db, const std::filesystem::path& root) : db_(db), root_(root) {
  store::Stmt files = db.prepare(
      "SELECT DISTINCT f.path, f.language FROM files f WHERE f.is_test = 0 AND f.language IN " +
      mounting_languages() +
      " AND (EXISTS (SELECT 1 FROM endpoints e WHERE "
      "e.file_id = f.id) OR EXISTS (SELECT 1 FROM occurrences o WHERE o.file_id = f.id AND "
      "o.name IN ('include_router', 'register_blueprint', 'use', 'APIRouter', 'Blueprint', "
      "'Router'))) ORDER BY f.path");
  std::vector<std::pair<std::string, std::string>> wanted;
  while (files.step()) wanted.emplace_back(files.text_at(0), files.text_at(1));
  store::Stmt imports = db.prepare(
      "SELECT i.line, i.module, r.path FROM imports i JOIN files f ON f.id = i.file_id "
      "JOIN files r ON r.id = i.resolved_file_id WHERE f.path = ?1 ORDER BY i.line, i.id");
  for (const auto& [path, language] : wanted) {
    imports.bind(1, path);
    while (imports.step())
      imports_[path].push_back(
          {static_cast<int>(imports.int_at(0)), imports.text_at(1), imports.text_at(2)});
    imports.reset();
    read_file(path, language);
  }
}

// 1. The routers the file makes and the inclusions it writes.
void Prefixes::read_file(const std::string& path, const std::string& language) {
  auto content = filetext::read_indexed(root_, path);
  if (!content) return;
  Source& src = sources_[path];
  src.text = std::move(*content);
  src.lines = filetext::lines_of(src.text);
  const languages::Language* row = languages::find(language);
  const codelines::Syntax* syntax = row ? row->syntax : nullptr;
  src.code = codelines::code_lines(syntax, src.lines);
  for (size_t i = 0; i < src.lines.size(); ++i) {
    if (!src.code[i]) continue;
    std::string_view t = strings::trim_line(src.lines[i]);
    if (std::string name = assigned_name(t); !name.empty()) {
      for (const auto& [maker, key] : kMakers) {
        size_t at = t.find(std::string(maker) + "(");
        if (at == std::string_view::npos || tokens::trailing_identifier(t.substr(0, at)) != "")
          continue;
        Router r;
        r.flask = maker == "Blueprint";
        if (!key.empty())
          r.prefix = keyword(text::split_args(text::call_args(
                                 src.lines, i, src.lines[i].find('(', src.lines[i].find(maker)))),
                             key)
                         .value_or("");
        routers_[path + "#" + name] = r;
        break;
      }
    }
    for (std::string_view call : {".include_router(", ".register_blueprint(", ".use("}) {
      size_t at = t.find(call);
      if (at == std::string_view::npos || !codelines::is_code_at(syntax, t, at)) continue;
      std::string parent(tokens::trailing_identifier(t.substr(0, at)));
      auto args = text::split_args(
          text::call_args(src.lines, i, src.lines[i].find(call) + call.size() - 1));
      if (parent.empty() || args.empty()) continue;
      Inclusion inc{path, parent, "", std::nullopt};
      if (call == ".use(") {
        size_t pos = 0;
        if (auto literal = text::literal_at(args.front(), pos); literal && args.size() > 1)
          inc.prefix = *literal;
        inc.child = args.back();
      } else {
        inc.child = args.front();
        inc.prefix = keyword(args, call == ".include_router(" ? "prefix" : "url_prefix");
      }
      if (!text::dotted_name(inc.child).empty()) inclusions_.push_back(std::move(inc));
    }
  }
}

// 2. The router object `name` (as written in `file`: "router", "items.router") stands for:
// "file#name" of the file that makes it.
std::optional<std::string> Prefixes::node(const std::string& file, const std::string& name) const {
  size_t dot = name.rfind('.');
  std::string owner = dot == std::string::npos ? name : name.substr(0, dot);
  std::string member = dot == std::string::npos ? "" : name.substr(dot + 1);
  if (owner.find('.') != std::string::npos) owner = owner.substr(owner.rfind('.') + 1);
  if (member.empty() && routers_.count(file + "#" + name)) return file + "#" + name;
  const Import* imported = imported_name(file, owner);
  if (!imported) {
    if (member.empty()) return file + "#" + name;  // an object of the file made some other way
    return std::nullopt;
  }
  std::string target = member.empty() ? owner : member;
  if (routers_.count(imported->resolved + "#" + target)) return imported->resolved + "#" + target;
  // A module that makes one router stands for it ("module.exports = router").
  std::optional<std::string> only;
  for (const auto& [key, router] : routers_) {
    if (!key.starts_with(imported->resolved + "#")) continue;
    if (only) return imported->resolved + "#" + target;
    only = key;
  }
  return only ? *only : imported->resolved + "#" + target;
}

// The resolved import of `file` that brings in `name`: one on a line that mentions the name,
// the one whose module ends with it first.
const Prefixes::Import* Prefixes::imported_name(const std::string& file,
                                                const std::string& name) const {
  auto it = imports_.find(file);
  auto src = sources_.find(file);
  if (it == imports_.end() || src == sources_.end()) return nullptr;
  const Import* best = nullptr;
  for (const auto& imp : it->second) {
    if (imp.line < 1 || imp.line > static_cast<int>(src->second.lines.size())) continue;
    if (!mentions(src->second.lines[imp.line - 1], name)) continue;
    if (last_module_part(imp.module) == name) return &imp;
    if (!best) best = &imp;
  }
  return best;
}

// 3. The prefix of a router: where it is included, that object's prefix, the inclusion's prefix,
// then its own (which a Blueprint registered with a prefix gives up).
std::string Prefixes::prefix_of_node(const std::string& node_key, int depth) {
  if (auto it = memo_.find(node_key); it != memo_.end()) return it->second;
  if (depth > kMaxDepth) return "";
  memo_[node_key] = "";  // an inclusion cycle ends here
  auto router = routers_.find(node_key);
  std::string own = router == routers_.end() ? "" : router->second.prefix;
  bool flask = router != routers_.end() && router->second.flask;
  std::string result = own;
  for (const auto& inc : inclusions_) {
    auto child = node(inc.file, inc.child);
    if (!child || *child != node_key) continue;
    auto parent = node(inc.file, inc.parent);
    std::string above = parent ? prefix_of_node(*parent, depth + 1) : "";
    std::string given = inc.prefix.value_or("");
    result =
        routes::join_url_path(routes::join_url_path(above, given), flask && inc.prefix ? "" : own);
    break;
  }
  memo_[node_key] = result;
  return result;
}

std::string Prefixes::prefix_of(const std::string& file, int line) {
  auto src = sources_.find(file);
  if (src == sources_.end() || line < 1 || line > static_cast<int>(src->second.lines.size()))
    return "";
  std::string_view t = strings::trim_line(src->second.lines[line - 1]);
  if (t.starts_with("@")) t.remove_prefix(1);
  // The object the route is declared on: the name before the first ".verb(" of the line.
  size_t open = t.find('(');
  std::string_view callee = t.substr(0, open);
  size_t dot = callee.rfind('.');
  if (open == std::string_view::npos || dot == std::string_view::npos) return "";
  std::string receiver(tokens::trailing_identifier(callee.substr(0, dot)));
  if (receiver.empty()) return "";
  auto n = node(file, receiver);
  return n ? prefix_of_node(*n, 0) : "";
}

}  // namespace talmeq_ostrel::route_prefixes
