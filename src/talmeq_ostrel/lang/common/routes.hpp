#pragma once
// The record of an HTTP route declared in source, what a language's folder provides to find
// routes (Rules), and the route-reading helpers the finders share: handlers, the definition below
// an annotation, URL paths, and calls of the form receiver.verb("/path", handler).

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "talmeq_ostrel/text/calltext.hpp"
#include "talmeq_ostrel/text/codelines.hpp"

namespace talmeq_ostrel::store {
class Db;
}

namespace talmeq_ostrel::routes {

using calltext::Lines;

struct Route {
  std::string method;     // GET, POST, ...; ANY when the declaration accepts every method
  std::string path;       // as declared, prefixes joined
  std::string handler;    // the handling function or method; "<anonymous>" for an inline one
  int line = 0;           // 1-based line of the declaration
  std::string framework;  // flask, fastapi, django, express, spring, aspnet, net/http, gin, ...
};

// Where the files of a language mount the routes of other files, followed down from the
// application's root (Django's root URLconf and its include()s).
class Mounts {
 public:
  virtual ~Mounts() = default;
  // The prefixes of the route declared on line `line` (1-based) of `file`, one for each mount
  // from the root that reaches it (a file mounted under two prefixes serves its routes under
  // both), in the order they were found; empty when no mount reaches it.
  virtual std::vector<std::string> prefixes_of(const std::string& file, int line) = 0;
  // The mounts reached from the root that cannot be followed (Django's include() of a URL list
  // built at run time), as "file:line" in the order found: the routes under them are not known.
  virtual std::vector<std::string> unfollowed() const { return {}; }
};

// What a language provides for routes; a row of the language table points at one.
struct Rules {
  // Appends to `out` the routes declared in a file: `lines` are its lines with those that hold
  // no code (comments, strings over several lines) made empty, `text` its whole content.
  void (*find)(const Lines& lines, std::string_view text, std::vector<Route>& out) = nullptr;
  // The routes the place of the file `path` makes (file-system routing), or nullptr.
  std::vector<Route> (*file_system)(std::string_view path, std::string_view text) = nullptr;
  // Whether routers of the language are mounted under a prefix by other files (include_router,
  // register_blueprint, app.use), which route_prefixes follows.
  bool mounted_prefixes = false;
  // The mounts of the routes of the index `db` of the repository at `root`, read once per
  // answer, for the routes route_prefixes does not follow; nullptr when there are none. Throws
  // store::StoreError.
  std::unique_ptr<Mounts> (*mounts)(const store::Db& db,
                                    const std::filesystem::path& root) = nullptr;
  // The names of the code a route's handler text names when they are not its identifiers as
  // written (Rails' "api/v1/chats#index" names the class ChatsController and its method index),
  // or nullptr: the identifiers of the text name it.
  std::vector<std::string> (*handler_names)(std::string_view handler) = nullptr;
};

inline constexpr const char* ANONYMOUS = "<anonymous>";

inline constexpr std::string_view HTTP_METHODS[] = {"GET",    "POST", "PUT",    "PATCH",
                                                    "DELETE", "HEAD", "OPTIONS"};

// Whether `s` is one of HTTP_METHODS.
bool is_http_method(std::string_view s);

// The handler named by an argument: the name itself, or ANONYMOUS for anything else.
std::string handler_of(std::string_view arg);

// The name defined on the first code line after line `i` (blank, comment and annotation lines
// skipped, at most a dozen lines on): the identifier before its first "(" ("def f(" -> f,
// "public String list(" -> list). Also says whether that line declares a class.
struct Definition {
  std::string name;
  bool is_class = false;
};
std::optional<Definition> next_definition(const Lines& lines, size_t i);

// `prefix` and `path` joined with exactly one "/" between them.
std::string join_url_path(std::string_view prefix, std::string_view path);

// One annotation or attribute: its name and argument text.
struct Mark {
  std::string name;
  std::string args;
  size_t last_line = 0;  // the line its arguments end on
};

// The path an annotation's arguments give: the first string literal, "" when there is none.
std::string first_path(const std::string& args);

// Calls of the form "<receiver>.<verb>(<path>, ..., <handler>)": `verbs` maps each callee name to
// its HTTP method ("" when the path decides: a "GET /x" pattern, else a ".Methods(...)" on the
// same line, else ANY). A call counts when `receiver_ok` accepts the name before the dot and the
// path starts with "/" (or is "*", or a "METHOD /path" pattern); the handler is the last argument.
// A call inside a string or a comment of the line (by `syntax`) does not count.
struct CallStyle {
  std::vector<std::pair<std::string_view, std::string_view>> verbs;
  bool (*receiver_ok)(std::string_view receiver);
  std::string framework;
  const codelines::Syntax* syntax = nullptr;
  // A path template without a leading "/" ("api/items", as ASP.NET writes them) is a path too,
  // given one leading "/".
  bool relative_paths = false;
  // More receivers `receiver_ok` does not know: variables of the file assigned from a router or
  // app factory.
  std::vector<std::string> receivers;
};
void verb_calls(const Lines& lines, const CallStyle& style, std::vector<Route>& out);

}  // namespace talmeq_ostrel::routes
