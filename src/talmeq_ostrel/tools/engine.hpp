#pragma once
// The query engine: one table of tools, each a list of typed parameters and one function. The
// command line and the daemon both check their arguments against the table and call the same
// function, so the same query gives the same JSON over either.
//
// Adding a tool: write its function (tools.hpp) and add its entry to TOOLS() in tools.cpp.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/value.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::engine {

namespace fs = std::filesystem;
using plovet::base::Value;

// The request is wrong: an unknown tool or argument, a value of the wrong type or form, a
// missing required argument. The command line exits 2; the daemon answers "Invalid params".
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The tool could not answer (a path that is not indexed, a pattern that does not compile, ...).
// The command line exits 1; the daemon answers with a result flagged isError.
struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

enum class Type { boolean, integer, text, list };

struct Param {
  std::string name;  // snake_case; the command line takes it as --kebab-case
  Type type = Type::text;
  bool required = false;
  Value dflt = nullptr;  // used when the argument is absent; null: the argument stays absent
  std::string help;
  // Extra checks of a value of the right type: the allowed texts, or integer bounds, or a
  // predicate with the text that describes what it accepts.
  std::vector<std::string> choices = {};
  long long min = 0, max = 0;  // integer bounds when min < max
  bool (*valid)(const Value&) = nullptr;
  std::string expected = {};
};

// What a tool function may use: the index (read-only) and the root it covers; and, when set,
// `abandoned`, which a long query asks between its steps: true when no one waits for the answer
// any more (the client has gone), and the query may stop.
// Why the index answers as it stood: it could not be refreshed (a full disk, a read-only index, a
// writer that holds the writers' lock and does not end), and since when.
struct Staleness {
  std::string reason;
  std::string since;  // "YYYY-MM-DDTHH:MM:SSZ" (UTC)
};

// The warning that goes with every answer of a stale index, on standard error of the command line
// (after "Warning: ") and as the answer's member "warning" over the daemon: "the index could not
// be refreshed, answering from it as it is: <reason>".
std::string stale_warning(const Staleness& stale);

// `stale`, when given, says the index is stale (index-status reports it).
struct Context {
  const store::Db& db;
  fs::path root;
  std::function<bool()> abandoned = {};
  const Staleness* stale = nullptr;
};

using Handler = Value (*)(const Context&, const Value& args);

// How the function of a tool pages its answer.
enum class Paging {
  none,        // not a paged tool: the function's answer is the whole answer
  whole_list,  // the function works out every item anyway, and answers them all (no paging);
               // the engine cuts the page
  in_sql,      // the function answers the page of its `offset` and `limit` itself, cheaply
  rescan,      // the function answers the page of its `offset` and `limit` itself, working the
               // answer out anew for each page: its whole answer is not worth keeping (every
               // matching line of a text search), its first items are (answer_cache::keeping_of)
};

struct Tool {
  std::string name;  // kebab-case, as on the command line
  std::string summary;
  std::vector<Param> params;
  Handler run = nullptr;
  Paging paging = Paging::none;
  std::string item_key = {};  // the member of a paged answer that holds the items
};

// The tool named `name` in kebab-case (command line) or snake_case (daemon); nullptr if none.
const Tool* find_tool(std::string_view name);

// The arguments of a command line "--flag value ..." (each flag takes the next element
// verbatim as its value): booleans "true"/"false", integers in decimal, lists comma-separated
// ("" an empty list), texts as given. Returns the full argument record: every given argument
// and every default, in the table's order. Throws UsageError.
Value args_from_flags(const Tool& tool, const std::vector<std::string>& argv);

// The same from a JSON object of arguments (the daemon's): null members count as absent.
// Throws UsageError for a non-object, an unknown name, or a value of the wrong type or form.
Value args_from_json(const Tool& tool, const Value& arguments);

// Runs the tool on checked arguments: the answer of an unpaged tool, the page of `offset` and
// `limit` of a paged one. Throws ToolError, store::StoreError.
Value call(const Tool& tool, const Context& context, const Value& args);

// The whole answer of a paged tool, every item under its item_key (`offset` and `limit` play no
// part), from which toolkit::page_of cuts any page. Throws as call() does. (For a rescan tool
// this holds every item at once: callers page it through call() instead.)
Value call_whole(const Tool& tool, const Context& context, const Value& args);

// The compact JSON text of an answer, as both transports send it (bytes that are not valid
// UTF-8 become U+FFFD).
std::string to_json(const Value& answer);

// Writes to_json(answer) to `stream`, a piece at a time, without holding the whole text.
void write_json(const Value& answer, std::ostream& stream);

// Help texts for the command line: one tool's flags, and the list of tools.
std::string tool_help(const Tool& tool);
std::string tools_help();

}  // namespace talmeq_ostrel::engine
