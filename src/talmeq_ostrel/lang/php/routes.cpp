// Laravel routes read from the route files' code: calls on the Route facade, chained, and the
// groups whose closures hold them.

#include "talmeq_ostrel/lang/php/routes.hpp"

#include <algorithm>
#include <cctype>
#include <span>

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/lang/common/inflection.hpp"
#include "talmeq_ostrel/lang/php/imports.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"
#include "talmeq_ostrel/text/tokens.hpp"

namespace talmeq_ostrel::lang::php {

using namespace calltext;
using namespace routes;

namespace {

constexpr std::string_view kFacade = "Route::";
constexpr std::string_view kVerbs[] = {"get", "post", "put", "patch", "delete", "options", "any"};

// One call of a chain "Route::prefix('x')->middleware('y')->group(": its name, its argument
// text and the 1-based line it starts on.
struct Call {
  std::string name;
  std::string args;
  int line = 0;
};

// A group whose closure is open: the prefix and the controller of the routes inside it, and the
// brace depth its body is at.
struct Group {
  std::string prefix;
  std::string controller;
  int depth = 0;
};

bool is_name_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '\\';
}

// The code of a file as one text, with a cursor that skips strings and comments and counts lines.
class Scanner {
 public:
  explicit Scanner(const Lines& lines) {
    for (auto line : lines) (code_ += line) += '\n';
  }

  bool done() const { return at_ >= code_.size(); }
  char peek() const { return done() ? '\0' : code_[at_]; }
  int line() const { return line_; }
  bool at_word(std::string_view word) const {
    return std::string_view(code_).substr(at_).starts_with(word) &&
           (at_ == 0 || !std::isalnum(static_cast<unsigned char>(code_[at_ - 1])));
  }

  // Moves past one character, or one whole string or comment.
  void step() {
    char c = code_[at_];
    if (c == '\'' || c == '"') return skip_string(c);
    if (c == '/' && at_ + 1 < code_.size() && code_[at_ + 1] == '/') return skip_to_line_end();
    if (c == '#' && (at_ + 1 >= code_.size() || code_[at_ + 1] != '[')) return skip_to_line_end();
    if (c == '/' && at_ + 1 < code_.size() && code_[at_ + 1] == '*') {
      size_t end = code_.find("*/", at_ + 2);
      return advance_to(end == std::string::npos ? code_.size() : end + 2);
    }
    advance_to(at_ + 1);
  }

  void skip_blanks() {
    while (!done() && std::isspace(static_cast<unsigned char>(code_[at_]))) advance_to(at_ + 1);
  }
  void skip(size_t n) { advance_to(at_ + n); }

  // The identifier at the cursor, the cursor moved past it.
  std::string name() {
    size_t start = at_;
    size_t end = at_;
    while (end < code_.size() && is_name_char(code_[end])) ++end;
    advance_to(end);
    return code_.substr(start, end - start);
  }

  // At a "(": the text up to its matching ")" (strings skipped), the cursor moved past it.
  std::string parenthesised() {
    size_t start = at_ + 1;
    int depth = 0;
    while (!done()) {
      char c = code_[at_];
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) {
        std::string inner = code_.substr(start, at_ - start);
        advance_to(at_ + 1);
        return inner;
      }
      step();
    }
    return code_.substr(start);
  }

  size_t position() const { return at_; }
  void rewind(size_t to, int line) {
    at_ = to;
    line_ = line;
  }

 private:
  void advance_to(size_t end) {
    end = std::min(end, code_.size());
    line_ += static_cast<int>(std::count(code_.begin() + static_cast<std::ptrdiff_t>(at_),
                                         code_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    at_ = end;
  }
  void skip_string(char quote) {
    size_t i = at_ + 1;
    while (i < code_.size() && code_[i] != quote) i += code_[i] == '\\' ? 2 : 1;
    advance_to(i + 1);
  }
  void skip_to_line_end() {
    size_t end = code_.find('\n', at_);
    advance_to(end == std::string::npos ? code_.size() : end);
  }

  std::string code_;
  size_t at_ = 0;
  int line_ = 1;
};

// The chain of calls at the cursor (just past "Route::"); the cursor stops inside the
// parentheses of a `group` call, whose closure the caller goes on to read.
std::vector<Call> read_chain(Scanner& s) {
  std::vector<Call> calls;
  while (true) {
    s.skip_blanks();
    int line = s.line();
    std::string name = s.name();
    s.skip_blanks();
    if (name.empty() || s.peek() != '(') break;
    size_t open = s.position();
    int open_line = s.line();
    std::string args = s.parenthesised();
    calls.push_back({name, args, line});
    if (name == "group") {
      s.rewind(open + 1, open_line);
      break;
    }
    s.skip_blanks();
    if (s.peek() != '-') break;
    s.skip(1);
    if (s.peek() != '>') break;
    s.skip(1);
  }
  return calls;
}

// The class of "X::class" ("App\Http\SongController::class" -> SongController); "" otherwise.
std::string class_constant(std::string_view arg) {
  arg = strings::trim(arg);
  if (!arg.ends_with("::class")) return "";
  arg.remove_suffix(7);
  return std::string(strings::last_part(arg, "\\"));
}

// The handler an argument names, as "Controller@method"; a bare method name is one of the
// group's `controller`; ANONYMOUS for a closure.
std::string handler(std::string_view arg, const std::string& controller) {
  arg = strings::trim(arg);
  if (arg.starts_with("[")) {
    auto parts = split_args(arg.substr(1, arg.rfind(']') - 1));
    std::string owner = parts.empty() ? "" : class_constant(parts[0]);
    size_t pos = 0;
    auto method = parts.size() > 1 ? literal_at(parts[1], pos) : std::nullopt;
    if (!owner.empty()) return method ? owner + "@" + *method : owner;
  }
  if (std::string owner = class_constant(arg); !owner.empty()) return owner;
  size_t pos = 0;
  if (auto text = literal_at(arg, pos)) {
    if (text->find('@') != std::string::npos) return std::string(strings::last_part(*text, "\\"));
    if (!controller.empty()) return controller + "@" + *text;
  }
  return ANONYMOUS;
}

// The first string literal of `args`, nullopt when it starts with none.
std::optional<std::string> first_literal(std::string_view args) {
  size_t pos = 0;
  return literal_at(strings::trim(args), pos);
}

// The string value of key `key` in an array literal ("['prefix' => 'admin']" -> admin); "" when
// there is none.
std::string array_value(std::string_view array, std::string_view key) {
  for (const char* quote : {"'", "\""}) {
    std::string quoted = quote + std::string(key) + quote;
    size_t at = array.find(quoted);
    if (at == std::string_view::npos) continue;
    size_t arrow = array.find("=>", at);
    if (arrow == std::string_view::npos) return "";
    size_t pos = arrow + 2;
    return literal_at(array, pos).value_or("");
  }
  return "";
}

// The list of key `key` in an array literal ("['only' => ['index', 'show']]").
std::optional<std::vector<std::string>> array_list(std::string_view array, std::string_view key) {
  for (const char* quote : {"'", "\""}) {
    size_t at = array.find(quote + std::string(key) + quote);
    if (at == std::string_view::npos) continue;
    size_t open = array.find('[', at), close = array.find(']', at);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    return literals(array.substr(open, close - open));
  }
  return std::nullopt;
}

std::string full_path(const std::string& prefix, const std::string& path) {
  std::string joined = join_url_path(prefix, path);
  return joined.starts_with("/") ? joined : "/" + joined;
}

// The parameter of an item of resource `name`, as Laravel names it: the singular, each "-" made
// "_" ("playlist-folders" -> "{playlist_folder}", "addresses" -> "{address}").
std::string parameter(std::string_view name) {
  std::string one = inflection::singular(name);
  std::replace(one.begin(), one.end(), '-', '_');
  return "{" + one + "}";
}

// The path of resource `name` ("albums.songs" -> "albums/{album}/songs") and the parameter of
// one of its items ("{song}").
std::pair<std::string, std::string> resource_path(const std::string& name) {
  std::string path;
  std::string_view rest = name;
  while (true) {
    size_t dot = rest.find('.');
    std::string part(rest.substr(0, dot));
    if (!path.empty()) path += "/";
    path += part;
    std::string param = parameter(strings::last_part(part, "/"));
    if (dot == std::string_view::npos) return {path, param};
    path += "/" + param;
    rest = rest.substr(dot + 1);
  }
}

struct Action {
  std::string_view name;
  std::string_view method;
  std::string_view suffix;  // after the resource's path; "{}" stands for the item's parameter
  bool api = true;          // also a route of apiResource
};

constexpr Action kActions[] = {
    {"index", "GET", "", true},         {"create", "GET", "/create", false},
    {"store", "POST", "", true},        {"show", "GET", "/{}", true},
    {"edit", "GET", "/{}/edit", false}, {"update", "PUT", "/{}", true},
    {"update", "PATCH", "/{}", true},   {"destroy", "DELETE", "/{}", true},
};

void add_resource(const std::vector<Call>& chain, const Group& group, std::vector<Route>& out) {
  auto args = split_args(chain[0].args);
  auto name = args.empty() ? std::nullopt : first_literal(args[0]);
  if (!name) return;
  std::string controller = args.size() > 1 ? class_constant(args[1]) : "";
  if (controller.empty() && args.size() > 1) controller = first_literal(args[1]).value_or("");
  std::optional<std::vector<std::string>> only, except;
  if (args.size() > 2) {
    only = array_list(args[2], "only");
    except = array_list(args[2], "except");
  }
  for (size_t i = 1; i < chain.size(); ++i) {
    if (chain[i].name == "only") only = literals(chain[i].args);
    if (chain[i].name == "except") except = literals(chain[i].args);
  }
  auto [path, param] = resource_path(*name);
  bool api = chain[0].name == "apiResource";
  for (const auto& action : kActions) {
    std::string action_name(action.name);
    if ((api && !action.api) ||
        (only && std::find(only->begin(), only->end(), action_name) == only->end()) ||
        (except && std::find(except->begin(), except->end(), action_name) != except->end()))
      continue;
    std::string suffix = paths::replace_all(std::string(action.suffix), "{}", param);
    out.push_back({std::string(action.method), full_path(group.prefix, path + suffix),
                   controller + "@" + action_name, chain[0].line, "laravel"});
  }
}

void add_verb(const std::vector<Call>& chain, const Group& group, std::vector<Route>& out) {
  const Call& call = chain[0];
  auto args = split_args(call.args);
  std::vector<std::string> methods;
  if (call.name == "match") {
    if (args.empty()) return;
    for (auto& m : literals(args[0])) methods.push_back(plovet::base::to_upper(m));
    args.erase(args.begin());
  } else {
    methods.push_back(call.name == "any" ? "ANY" : plovet::base::to_upper(call.name));
  }
  auto path = args.empty() ? std::nullopt : first_literal(args[0]);
  if (!path) return;
  std::string target = args.size() > 1 ? handler(args[1], group.controller) : ANONYMOUS;
  for (const auto& method : methods)
    out.push_back({method, full_path(group.prefix, *path), target, call.line, "laravel"});
}

// The group a chain ending in `group(` opens inside `outer`.
Group opened_group(const std::vector<Call>& chain, const Group& outer) {
  Group g = outer;
  for (const auto& call : chain) {
    if (call.name == "prefix")
      g.prefix = join_url_path(g.prefix, first_literal(call.args).value_or(""));
    if (call.name == "controller") g.controller = class_constant(call.args);
    if (call.name == "group") {  // the options array before the closure
      auto args = split_args(call.args);
      std::string first = args.empty() ? "" : args.front();
      std::string prefix = first.starts_with("[") ? array_value(first, "prefix") : "";
      if (!prefix.empty()) g.prefix = join_url_path(g.prefix, prefix);
    }
  }
  return g;
}

void read_call(Scanner& s, std::vector<Group>& groups, std::optional<Group>& pending,
               std::vector<Route>& out) {
  std::vector<Call> chain = read_chain(s);
  if (chain.empty()) return;
  const std::string& first = chain.front().name;
  if (chain.back().name == "group") {
    // A closure's body opens the group; a group of a file (base_path(...)) opens none.
    if (chain.back().args.find('{') != std::string::npos)
      pending = opened_group(chain, groups.back());
  } else if (first == "resource" || first == "apiResource") {
    add_resource(chain, groups.back(), out);
  } else if (first == "match" ||
             std::find(std::begin(kVerbs), std::end(kVerbs), first) != std::end(kVerbs)) {
    add_verb(chain, groups.back(), out);
  }
}

// The handlers of `routes` by the controllers' own names where a `use ... as` line of the file
// gives one an alias (`use App\Http\Controllers\Api\UserController as ApiUser;` and
// `[ApiUser::class, 'index']`: "UserController@index").
void unalias_controllers(std::span<Route> routes, const Aliases& aliases) {
  for (auto& route : routes) {
    size_t at = route.handler.find('@');
    std::string controller = route.handler.substr(0, at);
    for (const auto& [alias, name] : aliases)
      if (controller == alias)
        route.handler = std::string(strings::last_part(name, "\\")) +
                        (at == std::string::npos ? "" : route.handler.substr(at));
  }
}

}  // namespace

const Rules ROUTE_RULES{.find = find_routes};

void find_routes(const Lines& lines, std::string_view text, std::vector<Route>& out) {
  size_t first = out.size();
  Scanner s(lines);
  std::vector<Group> groups{Group{}};
  std::optional<Group> pending;
  int depth = 0;
  while (!s.done()) {
    char c = s.peek();
    if (c == '{') {
      ++depth;
      if (pending) {
        pending->depth = depth;
        groups.push_back(std::move(*pending));
        pending.reset();
      }
    } else if (c == '}') {
      --depth;
      while (groups.size() > 1 && groups.back().depth > depth) groups.pop_back();
    } else if (c == 'R' && s.at_word(kFacade)) {
      s.skip(kFacade.size());
      read_call(s, groups, pending, out);
      continue;
    }
    s.step();
  }
  if (out.size() > first)
    unalias_controllers(std::span<Route>(out).subspan(first), import_aliases(text));
}

}  // namespace talmeq_ostrel::lang::php
