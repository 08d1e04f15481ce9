// Phoenix routes (routes.hpp): a stack of the blocks a router nests, and the routes each
// statement declares inside them.

#include "talmeq_ostrel/lang/elixir/routes.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "talmeq_ostrel/lang/elixir/blocks.hpp"
#include "talmeq_ostrel/lang/elixir/syntax.hpp"
#include "talmeq_ostrel/text/calltext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::elixir {

using routes::Route;

namespace {

// Recorded as the framework of every route this file emits.
constexpr const char* kFramework = "phoenix";
// Caps how many following lines `find` joins to a statement that ends with a comma, so one
// statement spans at most 13 lines.
constexpr size_t kMaxStatementLines = 12;

// A block of the router: the paths the routes declared inside it are prefixed with (several
// under a `for` loop), the alias put before their controllers, and the loops' variables.
struct Frame {
  // Starts with one empty prefix so that the root frame emits each route once; with no paths at
  // all, `add` would emit nothing.
  std::vector<std::string> paths{""};
  std::string alias;
  // Each loop variable's name with the string literals it ranges over; `values` searches these
  // from the innermost frame outward.
  std::vector<std::pair<std::string, std::vector<std::string>>> bindings;
};

// A `null` singleton path marks an action that a singleton resource does not have, such as index.
struct Action {
  const char* name;
  const char* method;
  const char* member;  // the path after the resource's, with ":id" for its own parameter
  const char* singleton;
};

// Phoenix's standard actions in the order it declares them.
constexpr Action kActions[] = {
    {"index", "GET", "", nullptr},  {"edit", "GET", "/:id/edit", "/edit"},
    {"new", "GET", "/new", "/new"}, {"show", "GET", "/:id", ""},
    {"create", "POST", "", ""},     {"update", "PATCH", "/:id", ""},
    {"update", "PUT", "/:id", ""},  {"delete", "DELETE", "/:id", ""}};

// Maps a route macro's word to the HTTP method recorded for it.
constexpr std::pair<std::string_view, std::string_view> kVerbs[] = {
    {"get", "GET"},       {"post", "POST"},       {"put", "PUT"},  {"patch", "PATCH"},
    {"delete", "DELETE"}, {"options", "OPTIONS"}, {"head", "HEAD"}};

// Whether `arg` is a keyword argument ("as: :api", "host: \"x.\"").
bool is_keyword(std::string_view arg) {
  // For "as: :api", n stops at 2, arg[2] is ':' and arg[3] is ' ', so it is a keyword; the atom
  // ":api" gives n = 0 and is not.
  size_t n = 0;
  while (n < arg.size() && is_name_char(arg[n])) ++n;
  return n > 0 && n + 1 < arg.size() && arg[n] == ':' && arg[n + 1] == ' ';
}

// `line` without its comment.
std::string_view without_comment(std::string_view line) {
  // Skips each '#' that is not code, such as one inside a string, and cuts at the first '#' that
  // is.
  for (size_t at = line.find('#'); at != std::string_view::npos; at = line.find('#', at + 1))
    if (codelines::is_code_at(&SYNTAX, line, at)) return line.substr(0, at);
  return line;
}

// "MyAppWeb" and "Admin.UserController" join to "MyAppWeb.Admin.UserController"; an empty side
// leaves the other unchanged.
std::string joined_alias(std::string_view outer, std::string_view inner) {
  if (outer.empty()) return std::string(inner);
  if (inner.empty()) return std::string(outer);
  return std::string(outer) + "." + std::string(inner);
}

// The value of the keyword `key` among `args` ("only: [:index]" -> "[:index]"); "" if absent.
std::string_view keyword(const std::vector<std::string>& args, std::string_view key) {
  for (const auto& arg : args) {
    std::string_view a = arg;
    // The key must be followed directly by ':', so "only" matches "only: [:index]" but not
    // "only_x: 1".
    if (a.starts_with(key) && a.size() > key.size() && a[key.size()] == ':')
      return strings::trim_front(a.substr(key.size() + 1));
  }
  return {};
}

// The atoms of a list or a single atom ("[:index, :show]" -> index, show).
std::vector<std::string> atoms(std::string_view value) {
  std::vector<std::string> out;
  // Takes the name characters after each ':'; a ':' followed by none adds nothing, so a value
  // without atoms gives an empty list.
  for (size_t at = value.find(':'); at != std::string_view::npos; at = value.find(':', at + 1)) {
    size_t end = at + 1;
    while (end < value.size() && is_name_char(value[end])) ++end;
    if (end > at + 1) out.emplace_back(value.substr(at + 1, end - at - 1));
  }
  return out;
}

// The snake-case form of a module's last part without "Controller" (UserController -> user).
std::string resource_name(std::string_view controller) {
  // With no '.', rfind gives npos, and npos + 1 wraps to 0, so the whole name is used.
  std::string_view last = controller.substr(controller.rfind('.') + 1);
  // 10 is the length of "Controller".
  if (last.ends_with("Controller")) last.remove_suffix(10);
  std::string out;
  for (size_t i = 0; i < last.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(last[i]);
    // An underscore goes before an uppercase letter that follows a lowercase one or precedes one:
    // "HTTPClient" becomes "http_client", and "UserController" becomes "user".
    if (std::isupper(c) && i > 0 &&
        (std::islower(static_cast<unsigned char>(last[i - 1])) ||
         (i + 1 < last.size() && std::islower(static_cast<unsigned char>(last[i + 1])))))
      out += '_';
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}

// Keeps a stack of frames for the blocks open at the current statement; the root frame is never
// popped, so an unmatched `end` cannot empty the stack.
class Router {
 public:
  explicit Router(std::vector<Route>& out) : out_(out) {}

  // Reads the statement `text` that starts on line `line`, which opens as many blocks as it has
  // `do`s and `fn`s and closes as many as it has `end`s.
  void statement(std::string_view text, int line) {
    std::vector<BlockMark> marks = block_marks(text);
    // The word runs up to the first space or '('.
    std::string_view word = text.substr(0, std::min(text.size(), text.find_first_of(" (")));
    std::string_view rest = text.substr(word.size());
    // Only a statement that ends with `do` opens a block of its own; its arguments are cut at that
    // `do`. The mark's offset counts from `text`, so the word's length is subtracted.
    bool opens_own =
        !marks.empty() && marks.back().opens && strings::trim_back(text).ends_with("do");
    if (opens_own) rest = rest.substr(0, marks.back().at - word.size());
    rest = strings::trim(strings::trim(rest), " \t()");
    std::vector<std::string> args = calltext::split_args(rest);
    // Routes are declared before the marks change the stack, so they use the enclosing frame.
    std::optional<Frame> own = declare(word, args, line);
    // Each `end` pops a frame. The statement's own `do` pushes the frame that `declare` returned.
    // Any other opening, such as an `fn` or a `pipeline ... do`, pushes a copy of the top, so its
    // matching `end` pops a frame without changing what routes inside it see.
    for (size_t i = 0; i < marks.size(); ++i) {
      if (!marks[i].opens) {
        if (stack_.size() > 1) stack_.pop_back();
      } else if (opens_own && i + 1 == marks.size() && own) {
        stack_.push_back(std::move(*own));
      } else {
        stack_.push_back(stack_.back());
      }
    }
  }

 private:
  // The routes a statement declares; the frame of the block it opens when it opens one of its
  // own (a scope, a loop, nested resources).
  std::optional<Frame> declare(std::string_view word, const std::vector<std::string>& args,
                               int line) {
    if (word == "scope") return scope(args);
    if (word == "for") return loop(args);
    if (word == "resources") return resources(args, line);
    // Verb macros need a path and a module; an optional third argument names the action atom.
    if (args.size() >= 2) {
      for (const auto& [verb, method] : kVerbs)
        if (word == verb)
          add(method, args[0], handler(args[1], args.size() > 2 ? args[2] : ""), line);
      if (word == "match" && args.size() >= 3) {
        std::vector<std::string> named = atoms(args[0]);
        // With no atom in its first argument, a `match` is recorded as ANY; `:get` becomes GET.
        std::string method = named.empty() ? "ANY" : named.front();
        std::transform(method.begin(), method.end(), method.begin(), ::toupper);
        add(method, args[1], handler(args[2], args.size() > 3 ? args[3] : ""), line);
      }
      if (word == "live") add("GET", args[0], handler(args[1], ""), line);
      if (word == "forward") add("ANY", args[0], handler(args[1], ""), line);
    }
    return std::nullopt;
  }

  // The values of a path argument: a string, or a variable of an enclosing loop.
  std::vector<std::string> values(std::string_view arg) const {
    size_t pos = 0;
    // A string literal gives one value; otherwise the argument must name a loop variable, and
    // anything else gives no values, so no route is added.
    if (auto literal = calltext::literal_at(arg, pos)) return {*literal};
    for (auto frame = stack_.rbegin(); frame != stack_.rend(); ++frame)
      for (const auto& [name, bound] : frame->bindings)
        if (name == arg) return bound;
    return {};
  }

  // Under the alias "MyAppWeb", "UserController" with ":index" becomes
  // "MyAppWeb.UserController.index".
  std::string handler(std::string_view module, std::string_view action) const {
    std::string name = joined_alias(stack_.back().alias, module);
    std::vector<std::string> named = atoms(action);
    return named.empty() ? name : name + "." + named.front();
  }

  void add(std::string_view method, std::string_view path_arg, const std::string& handler,
           int line) {
    // Emits one route per enclosing prefix and path value; two prefixes and two loop values give
    // four routes.
    for (const auto& prefix : stack_.back().paths)
      for (const auto& path : values(path_arg))
        out_.push_back(
            {std::string(method), routes::join_url_path(prefix, path), handler, line, kFramework});
  }

  Frame scope(const std::vector<std::string>& args) {
    Frame frame = stack_.back();
    std::vector<std::string> paths{""};
    for (size_t i = 0; i < args.size(); ++i) {
      std::string_view a = args[i];
      // A lone module name as the first argument is an alias, as in `scope MyAppWeb do`; any other
      // non-keyword first argument is the path. A module name as the second argument is an alias,
      // as in `scope "/", MyAppWeb`.
      if (i == 0 && !module_name_at(a).empty() && module_name_at(a).size() == a.size()) {
        frame.alias = joined_alias(frame.alias, a);
      } else if (i == 0 && !is_keyword(a)) {
        paths = values(a);
      } else if (i == 1 && module_name_at(a).size() == a.size()) {
        frame.alias = joined_alias(frame.alias, a);
      }
    }
    // The `path:` and `alias:` keywords override the positional arguments.
    if (auto path = keyword(args, "path"); !path.empty()) paths = values(path);
    if (auto alias = keyword(args, "alias"); !module_name_at(alias).empty())
      frame.alias = joined_alias(frame.alias, module_name_at(alias));
    // The new prefixes are every parent prefix joined with every scope path; a scope with no path
    // keeps the parent's prefixes.
    frame.paths.clear();
    for (const auto& prefix : stack_.back().paths)
      for (const auto& path : paths) frame.paths.push_back(routes::join_url_path(prefix, path));
    return frame;
  }

  Frame loop(const std::vector<std::string>& args) {
    Frame frame = stack_.back();
    if (args.empty()) return frame;
    std::string_view generator = args[0];
    size_t arrow = generator.find("<-");
    // A generator without "<-" leaves the frame unchanged, so the loop body sees only the outer
    // bindings.
    if (arrow == std::string_view::npos) return frame;
    std::string name(strings::trim(generator.substr(0, arrow)));
    std::vector<std::string> bound = calltext::literals(generator.substr(arrow + 2));
    frame.bindings.emplace_back(std::move(name), std::move(bound));
    return frame;
  }

  Frame resources(const std::vector<std::string>& args, int line) {
    Frame frame = stack_.back();
    // Without both a path and a controller, no routes are added and the nested block inherits the
    // parent frame unchanged.
    if (args.size() < 2) return frame;
    std::string controller = joined_alias(stack_.back().alias, args[1]);
    std::vector<std::string> only = atoms(keyword(args, "only"));
    std::vector<std::string> except = atoms(keyword(args, "except"));
    bool singleton = keyword(args, "singleton").starts_with("true");
    std::string param = "id";
    if (auto given = keyword(args, "param"); !given.empty()) {
      size_t pos = 0;
      // A non-literal `param:` value falls back to "id".
      param = calltext::literal_at(given, pos).value_or("id");
    }
    auto listed = [](const std::vector<std::string>& list, const char* name) {
      return std::find(list.begin(), list.end(), name) != list.end();
    };
    for (const Action& action : kActions) {
      const char* member = singleton ? action.singleton : action.member;
      // Skips an action that the resource kind lacks, one missing from a non-empty `only:` list,
      // or one listed in `except:`.
      if (!member || (!only.empty() && !listed(only, action.name)) || listed(except, action.name))
        continue;
      // With param "slug", "/:id/edit" becomes "/:slug/edit".
      std::string suffix = paths::replace_all(member, ":id", ":" + param);
      for (const auto& prefix : stack_.back().paths)
        for (const auto& path : values(args[0]))
          out_.push_back({action.method,
                          routes::join_url_path(routes::join_url_path(prefix, path), suffix),
                          controller + "." + action.name, line, kFramework});
    }
    // Nested routes sit under the member path: "/users" with UserController nests under
    // "/users/:user_id", while a singleton nests directly under "/users".
    std::vector<std::string> nested;
    for (const auto& prefix : stack_.back().paths)
      for (const auto& path : values(args[0])) {
        std::string base = routes::join_url_path(prefix, path);
        nested.push_back(
            singleton ? base
                      : routes::join_url_path(base, ":" + resource_name(args[1]) + "_" + param));
      }
    frame.paths = std::move(nested);
    return frame;
  }

  std::vector<Route>& out_;
  std::vector<Frame> stack_{Frame{}};
};

// Whether `text` declares a Phoenix router.
bool is_router(std::string_view text) {
  // Any file with either substring is read as a router.
  return text.find("Phoenix.Router") != std::string_view::npos ||
         text.find(", :router") != std::string_view::npos;
}

void find(const routes::Lines& lines, std::string_view text, std::vector<Route>& out) {
  if (!is_router(text)) return;
  Router router(out);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string statement(strings::trim(without_comment(plain_line(lines[i]))));
    if (statement.empty()) continue;
    size_t first = i;
    // A trailing comma continues the statement on the next line.
    while (statement.ends_with(",") && i + 1 < lines.size() && i < first + kMaxStatementLines)
      statement += " " + std::string(strings::trim(without_comment(plain_line(lines[++i]))));
    // The route's line is the 1-based number of the statement's first line.
    router.statement(statement, static_cast<int>(first) + 1);
  }
}

}  // namespace

const routes::Rules ROUTE_RULES{.find = find};

}  // namespace talmeq_ostrel::lang::elixir
