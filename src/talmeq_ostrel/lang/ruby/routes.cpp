// Rails routes (routes.hpp): a stack of the blocks a routes file nests, and the routes each
// statement declares inside them.

#include "talmeq_ostrel/lang/ruby/routes.hpp"

#include <algorithm>
#include <cctype>
#include <span>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/common/inflection.hpp"
#include "talmeq_ostrel/lang/ruby/names.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::ruby {

using routes::Route;

namespace {

constexpr const char* kFramework = "rails";

// A block of the routes file: what the routes declared inside it are prefixed with.
struct Frame {
  std::string path;                // the URL prefix of what is declared inside
  std::string module;              // the controller namespace ("admin/")
  std::string controller;          // the controller of the enclosing resources ("accounts"), or ""
  std::string member, collection;  // the paths of member and collection routes of a resource
  bool declares = true;            // false inside a concern
};

struct Action {
  const char* name;
  const char* method;
  const char* suffix;
};

constexpr Action kPlural[] = {{"index", "GET", ""},      {"create", "POST", ""},
                              {"new", "GET", "/new"},    {"edit", "GET", "/:id/edit"},
                              {"show", "GET", "/:id"},   {"update", "PATCH", "/:id"},
                              {"update", "PUT", "/:id"}, {"destroy", "DELETE", "/:id"}};
constexpr Action kSingular[] = {
    {"create", "POST", ""},  {"new", "GET", "/new"}, {"edit", "GET", "/edit"}, {"show", "GET", ""},
    {"update", "PATCH", ""}, {"update", "PUT", ""},  {"destroy", "DELETE", ""}};

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The value text of option `key` ("only: [:a]" or ":only => [:a]"), up to its end; "" if absent.
std::string_view option(std::string_view args, std::string_view key) {
  for (size_t at = args.find(key); at != std::string_view::npos; at = args.find(key, at + 1)) {
    size_t start = at > 0 && args[at - 1] == ':' ? at - 1 : at;
    if (start > 0 && (word_char(args[start - 1]) || args[start - 1] == ':')) continue;
    std::string_view rest = args.substr(at + key.size());
    if (rest.starts_with(":") && !rest.starts_with("::"))
      rest.remove_prefix(1);
    else if (start < at && strings::trim_front(rest).starts_with("=>"))
      rest = strings::trim_front(rest).substr(2);
    else
      continue;
    return strings::trim_front(rest);
  }
  return {};
}

// The words of a value: a symbol, a string, or a list of them ([:a, "b"], %i[a b]).
std::vector<std::string> words(std::string_view value) {
  std::vector<std::string> out;
  bool list = value.starts_with("[") || value.starts_with("%i[") || value.starts_with("%w[");
  if (list) {
    size_t open = value.find('[');
    value = value.substr(open + 1, value.find(']') - open - 1);
  }
  size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && !word_char(value[i]) && value[i] != '/') ++i;
    size_t start = i;
    while (i < value.size() && (word_char(value[i]) || value[i] == '/' || value[i] == '#')) ++i;
    if (i > start) out.emplace_back(value.substr(start, i - start));
    if (!list) break;
  }
  return out;
}

// The first argument: a string literal or a symbol ("" when it is neither).
std::string first_name(std::string_view args) {
  args = strings::trim_front(args);
  if (args.starts_with(":")) {
    auto name = words(args.substr(1));
    return name.empty() ? "" : name[0];
  }
  if (auto text = quoted(args); text && (args.starts_with("\"") || args.starts_with("'")))
    return *text;
  return "";
}

// The text written after "to:" or "=>", up to the end of the arguments; "" when none.
std::string_view target_text(std::string_view args) {
  std::string_view to = option(args, "to");
  if (!to.empty()) return to;
  size_t arrow = args.find("=>");
  return arrow == std::string_view::npos ? "" : strings::trim_front(args.substr(arrow + 2));
}

// The handler written after "to:" or "=>" ("users#index"), "" when none.
std::string target_of(std::string_view args) {
  std::string_view to = target_text(args);
  auto text = quoted(to);
  return text && (to.starts_with("\"") || to.starts_with("'")) ? *text : "";
}

// Whether the route is served by an endpoint written in place rather than a controller's action
// (`to: redirect("/legal")`, `=> redirect { ... }`, `to: ->(env) { ... }`, `lambda`, `proc`).
bool inline_target(std::string_view args) {
  std::string_view to = target_text(args);
  size_t end = 0;
  while (end < to.size() && word_char(to[end])) ++end;
  std::string_view word = to.substr(0, end);
  return to.starts_with("->") || word == "redirect" || word == "lambda" || word == "proc";
}

// `path` under `prefix`, with one leading "/".
std::string under(std::string_view prefix, std::string_view path) {
  return routes::join_url_path(prefix.empty() ? "/" : prefix, path);
}

void add(std::vector<Route>& out, std::string method, std::string path, std::string handler,
         int line) {
  if (path.empty()) path = "/";
  out.push_back({std::move(method), std::move(path), std::move(handler), line, kFramework});
}

// `resources :a, :b, only: [...]` (or `resource :a`): the standard actions of each name; the
// frame a block after it opens, for the last name.
Frame resources(std::string_view args, bool plural_form, const Frame& top, int line,
                std::vector<Route>& out) {
  std::vector<std::string> names;
  for (std::string_view rest = strings::trim_front(args); rest.starts_with(":");) {
    auto name = words(rest.substr(1));
    if (name.empty()) break;
    names.push_back(name[0]);
    size_t comma = rest.find(',');
    rest = comma == std::string_view::npos ? "" : strings::trim_front(rest.substr(comma + 1));
  }
  auto only = words(option(args, "only"));
  auto except = words(option(args, "except"));
  auto param_option = words(option(args, "param"));
  std::string param = param_option.empty() ? "id" : param_option[0];  // the item's parameter
  Frame inner = top;
  auto module_option = words(option(args, "module"));
  if (!module_option.empty()) inner.module += module_option[0] + "/";
  for (const auto& name : names) {
    auto path_option = words(option(args, "path"));
    auto controller_option = words(option(args, "controller"));
    std::string base = under(top.path, path_option.empty() ? name : path_option[0]);
    std::string controller =
        inner.module + (controller_option.empty() ? (plural_form ? name : inflection::plural(name))
                                                  : controller_option[0]);
    auto listed = [](const std::vector<std::string>& list, const char* action) {
      return std::find(list.begin(), list.end(), action) != list.end();
    };
    for (const auto& a :
         plural_form ? std::span<const Action>(kPlural) : std::span<const Action>(kSingular)) {
      if ((!only.empty() && !listed(only, a.name)) || listed(except, a.name)) continue;
      if (only.empty() && option(args, "only").starts_with("[]")) continue;
      std::string suffix = paths::replace_all(a.suffix, ":id", ":" + param);
      if (top.declares) add(out, a.method, base + suffix, controller + "#" + a.name, line);
    }
    inner.controller = controller;
    inner.collection = base;
    inner.member = plural_form ? base + "/:" + param : base;
    inner.path = plural_form ? base + "/:" + inflection::singular(name) + "_" + param : base;
  }
  return inner;
}

// The handler of a verb route: its "to:" (or "=>") target in the frame's controller module, else
// the action (or name) in the enclosing resource's controller, else "c#a" from a path "c/a", else
// the action of that name in the module's own controller (`namespace :hooks do post "x"` is
// "hooks#x").
std::string handler_of(std::string_view args, const std::string& name, const Frame& top) {
  if (inline_target(args)) return routes::ANONYMOUS;
  std::string to = target_of(args);
  if (!to.empty()) return top.module + to;
  auto action = words(option(args, "action"));
  if (!top.controller.empty()) return top.controller + "#" + (action.empty() ? name : action[0]);
  std::string_view path = strings::trim_front(name, "/");
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos && !top.module.empty())
    return top.module.substr(0, top.module.size() - 1) + "#" + std::string(path);
  if (slash == std::string_view::npos) return name;
  return top.module + std::string(path.substr(0, slash)) + "#" +
         std::string(path.substr(slash + 1));
}

// A verb route (`get "x", to: "c#a"`, `get :preview`, `match "x" => "c#a", via: [:get]`).
void verb(std::string_view verb_name, std::string_view args, const Frame& top, int line,
          std::vector<Route>& out) {
  std::string name = first_name(args);
  std::string path = top.path;
  std::string_view on = option(args, "on");
  if (on.starts_with(":member")) path = top.member;
  if (on.starts_with(":collection")) path = top.collection;
  path = under(path, name);
  std::string handler = handler_of(args, name, top);
  std::vector<std::string> methods{plovet::base::to_upper(verb_name)};
  if (verb_name == "match") {
    methods.clear();
    for (const auto& via : words(option(args, "via")))
      methods.push_back(via == "all" ? "ANY" : plovet::base::to_upper(via));
    if (methods.empty()) methods.push_back("ANY");
  }
  if (top.declares)
    for (const auto& m : methods) add(out, m, path, handler, line);
}

// `namespace :admin` and `scope "/x", module: "m"` (or `scope path: "x"`): the frame inside.
Frame prefixed(std::string_view keyword, std::string_view args, const Frame& top) {
  Frame inner = top;
  inner.controller.clear();
  std::string name = first_name(args);
  if (keyword == "namespace") {
    inner.path = under(top.path, name);
    inner.module = top.module + name + "/";
    return inner;
  }
  auto path = words(option(args, "path"));
  if (!name.empty())
    inner.path = under(top.path, name);
  else if (auto literal = quoted(option(args, "path")))
    inner.path = under(top.path, *literal);
  else if (!path.empty())
    inner.path = under(top.path, path[0]);
  auto module = words(option(args, "module"));
  if (!module.empty()) inner.module = top.module + module[0] + "/";
  return inner;
}

// `mount Engine => "/path"` or `mount Engine, at: "/path"`: every method under the path.
void mount(std::string_view args, const Frame& top, int line, std::vector<Route>& out) {
  std::string_view at = option(args, "at");
  if (at.empty()) {
    size_t arrow = args.find("=>");
    if (arrow == std::string_view::npos) return;
    at = strings::trim_front(args.substr(arrow + 2));
  }
  auto path = quoted(at);
  std::string_view engine = strings::trim_front(args);
  engine = engine.substr(0, engine.find_first_of(" ,=("));
  if (path && top.declares) add(out, "ANY", under(top.path, *path), std::string(engine), line);
}

// The statement `keyword args` at `line`: the routes it declares, and the frame its block (when
// `opens`) pushes.
void statement(std::string_view keyword, std::string_view args, bool opens, int line,
               std::vector<Frame>& stack, std::vector<Route>& out) {
  const Frame& top = stack.back();
  Frame inner = top;
  if (keyword == "resources" || keyword == "resource") {
    inner = resources(args, keyword == "resources", top, line, out);
  } else if (keyword == "namespace" || keyword == "scope") {
    inner = prefixed(keyword, args, top);
  } else if (keyword == "member" || keyword == "collection") {
    inner.path = keyword == "member" ? top.member : top.collection;
  } else if (keyword == "concern") {
    inner.declares = false;
  } else if (keyword == "root") {
    std::string to = target_of(args);
    if (to.empty()) to = first_name(args);
    if (top.declares) add(out, "GET", top.path, top.module + to, line);
  } else if (keyword == "mount") {
    mount(args, top, line, out);
  } else if (keyword == "get" || keyword == "post" || keyword == "put" || keyword == "patch" ||
             keyword == "delete" || keyword == "match") {
    verb(keyword, args, top, line, out);
  }
  if (opens) stack.push_back(std::move(inner));
}

// Whether a line opens a block that an `end` closes: it ends in "do" (or "do |x|"), or starts a
// compound statement.
bool opens_block(std::string_view t) {
  size_t bar = t.find(" do |");
  if (bar != std::string_view::npos && t.ends_with("|")) return true;
  if (t.ends_with(" do") || t == "do") return true;
  for (std::string_view word :
       {"if", "unless", "case", "begin", "while", "until", "def", "class", "module"})
    if (starts_word(t, word)) return true;
  return false;
}

void find_routes(const routes::Lines& lines, std::string_view text, std::vector<Route>& out) {
  if (text.find("routes.draw") == std::string_view::npos) return;
  std::vector<Frame> stack{Frame{}};
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view t = trim_statement(lines[i]);
    if (t.empty() || t.starts_with("#")) continue;
    if (t == "end" || t.starts_with("end ") || t.starts_with("end.")) {
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    bool opens = opens_block(t);
    if (opens && t.ends_with("|")) t = t.substr(0, t.find(" do |"));
    if (t.ends_with(" do")) t = strings::trim_back(t.substr(0, t.size() - 3));
    size_t end = 0;
    while (end < t.size() && word_char(t[end])) ++end;
    std::string_view keyword = t.substr(0, end), args = t.substr(end);
    if (args.starts_with("(")) {
      args.remove_prefix(1);
      if (args.ends_with(")")) args.remove_suffix(1);
    }
    statement(keyword, args, opens, static_cast<int>(i + 1), stack, out);
  }
}

// "admin/family_merchants#index" names the class FamilyMerchantsController and its action index;
// any other handler (a mounted "Sidekiq::Web") names its identifiers.
std::vector<std::string> handler_names(std::string_view handler) {
  size_t hash = handler.find('#');
  if (hash == std::string_view::npos) {
    std::vector<std::string> names;
    for (auto& [name, count] : tokens::count_identifiers(handler, IDENTIFIERS))
      names.push_back(std::move(name));
    return names;
  }
  std::string_view controller = handler.substr(0, hash);
  size_t slash = controller.rfind('/');
  if (slash != std::string_view::npos) controller.remove_prefix(slash + 1);
  return {strings::camel_case(controller) + "Controller", std::string(handler.substr(hash + 1))};
}

}  // namespace

const routes::Rules ROUTE_RULES{.find = find_routes, .handler_names = handler_names};

}  // namespace talmeq_ostrel::lang::ruby
