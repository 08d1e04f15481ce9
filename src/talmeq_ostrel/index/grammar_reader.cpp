// Reading symbols with tree-sitter: parse, run the query of definitions, nest what it finds.

#include "talmeq_ostrel/index/grammar_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <tree_sitter/api.h>

#include "talmeq_ostrel/lang/common/grammar.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::grammar_reader {

namespace {

using ctags::Symbol;

// What a capture of the query of definitions stands for (lang/common/grammar.hpp).
enum class Role { ignored, defines, attaches, name, inherits, access, local };

struct Capture {
  Role role = Role::ignored;
  std::string kind;  // of a `defines` capture
};

struct QueryDeleter {
  void operator()(TSQuery* query) const { ts_query_delete(query); }
};

// A grammar's query, compiled, and the role of each of its captures by id.
struct Compiled {
  std::unique_ptr<TSQuery, QueryDeleter> query;
  std::vector<Capture> captures;
};

Capture capture_of(std::string_view name) {
  if (name == "name") return {Role::name, ""};
  if (name == "inherits") return {Role::inherits, ""};
  if (name == "access") return {Role::access, ""};
  if (name == "definition") return {Role::attaches, ""};
  if (name == "local") return {Role::local, ""};
  if (name.starts_with("definition.")) return {Role::defines, std::string(name.substr(11))};
  return {};
}

std::unique_ptr<Compiled> compile(const lang::Grammar& grammar) {
  std::uint32_t error_offset = 0;
  TSQueryError error = TSQueryErrorNone;
  auto out = std::make_unique<Compiled>();
  out->query.reset(ts_query_new(grammar.language(), grammar.definitions.data(),
                                static_cast<std::uint32_t>(grammar.definitions.size()),
                                &error_offset, &error));
  if (!out->query)
    throw std::logic_error("the query of definitions does not compile at offset " +
                           std::to_string(error_offset) + " (error " +
                           std::to_string(static_cast<int>(error)) + ")");
  for (std::uint32_t id = 0; id < ts_query_capture_count(out->query.get()); ++id) {
    std::uint32_t length = 0;
    const char* name = ts_query_capture_name_for_id(out->query.get(), id, &length);
    out->captures.push_back(capture_of({name, length}));
  }
  return out;
}

// The grammar's query, compiled on first use, once per process.
const Compiled& compiled(const lang::Grammar& grammar) {
  static std::mutex mutex;
  static std::unordered_map<const lang::Grammar*, std::unique_ptr<Compiled>> queries;
  std::lock_guard lock(mutex);
  auto& query = queries[&grammar];
  if (!query) query = compile(grammar);
  return *query;
}

// The parser of this thread.
TSParser* parser() {
  struct Owned {
    TSParser* parser = ts_parser_new();
    ~Owned() { ts_parser_delete(parser); }
  };
  thread_local Owned owned;
  return owned.parser;
}

struct TreeDeleter {
  void operator()(TSTree* tree) const { ts_tree_delete(tree); }
};
using Tree = std::unique_ptr<TSTree, TreeDeleter>;

struct CursorDeleter {
  void operator()(TSQueryCursor* cursor) const { ts_query_cursor_delete(cursor); }
};

// A definition the query found, before it is nested.
struct Definition {
  std::uint32_t begin = 0, end = 0;
  int line = 0, end_line = 0;
  std::uint32_t pattern = UINT32_MAX;  // the first pattern that defined it
  bool defined = false;
  bool local = false;  // a node whose definitions are no symbols (a closure), itself none
  std::string kind, name, access;
  std::vector<std::string> inherits;
};

std::string_view text_of(TSNode node, std::string_view text) {
  std::uint32_t begin = std::min<std::uint32_t>(ts_node_start_byte(node), text.size());
  std::uint32_t end = std::min<std::uint32_t>(ts_node_end_byte(node), text.size());
  return text.substr(begin, end - begin);
}

// A name or parent as written, without type arguments, call arguments, backticks or spaces
// ("Ordering[Item]" -> "Ordering", "`default`" -> "default", "private(set)" -> "private").
std::string plain_name(std::string_view written) {
  written = written.substr(0, written.find_first_of("<[(\n"));
  std::string out;
  for (char c : written)
    if (c != '`' && c != ' ' && c != '\t' && c != '\r') out += c;
  return out;
}

void add_unique(std::vector<std::string>& list, std::string item) {
  if (!item.empty() && std::find(list.begin(), list.end(), item) == list.end())
    list.push_back(std::move(item));
}

// What one match of the query says: a definition of its node, or what it adds to one.
void take_match(const TSQueryMatch& match, const Compiled& query, std::string_view text,
                std::unordered_map<const void*, Definition>& found) {
  const Capture* defines = nullptr;
  TSNode node{}, name{};
  bool has_node = false, has_name = false;
  for (std::uint16_t i = 0; i < match.capture_count; ++i) {
    const TSQueryCapture& c = match.captures[i];
    const Capture& capture = query.captures[c.index];
    if (capture.role == Role::local) {
      Definition& d = found[c.node.id];
      d.local = true;
      d.begin = ts_node_start_byte(c.node);
      d.end = ts_node_end_byte(c.node);
    } else if (capture.role == Role::defines || capture.role == Role::attaches) {
      node = c.node;
      has_node = true;
      if (capture.role == Role::defines) defines = &capture;
    } else if (capture.role == Role::name) {
      name = c.node;
      has_name = true;
    }
  }
  if (!has_node) return;
  Definition& d = found[node.id];
  if (defines && has_name && match.pattern_index < d.pattern) {
    d.defined = true;
    d.pattern = match.pattern_index;
    d.kind = defines->kind;
    d.name = plain_name(text_of(name, text));
    d.begin = ts_node_start_byte(node);
    d.end = ts_node_end_byte(node);
    // The line of the name, as ctags gives it: attributes and comments may come first.
    d.line = static_cast<int>(ts_node_start_point(name).row) + 1;
    d.end_line = static_cast<int>(ts_node_end_point(node).row) + 1;
  }
  for (std::uint16_t i = 0; i < match.capture_count; ++i) {
    const TSQueryCapture& c = match.captures[i];
    Role role = query.captures[c.index].role;
    if (role == Role::inherits) add_unique(d.inherits, plain_name(text_of(c.node, text)));
    if (role == Role::access && d.access.empty()) d.access = plain_name(text_of(c.node, text));
  }
}

// The definitions of `text` in `grammar`, read within `ranges` (the whole text when empty).
void find_definitions(const lang::Grammar& grammar, std::string_view text,
                      const std::vector<TSRange>& ranges, std::vector<Definition>& out) {
  const Compiled& query = compiled(grammar);
  TSParser* p = parser();
  ts_parser_set_language(p, grammar.language());
  // Ranges out of order or overlapping are refused; a file's blocks are in order and apart.
  if (!ts_parser_set_included_ranges(p, ranges.empty() ? nullptr : ranges.data(),
                                     static_cast<std::uint32_t>(ranges.size())))
    return;
  Tree tree(
      ts_parser_parse_string(p, nullptr, text.data(), static_cast<std::uint32_t>(text.size())));
  ts_parser_reset(p);
  if (!tree) return;
  std::unique_ptr<TSQueryCursor, CursorDeleter> cursor(ts_query_cursor_new());
  ts_query_cursor_exec(cursor.get(), query.query.get(), ts_tree_root_node(tree.get()));
  std::unordered_map<const void*, Definition> found;
  TSQueryMatch match;
  while (ts_query_cursor_next_match(cursor.get(), &match)) take_match(match, query, text, found);
  for (auto& [node, d] : found)
    if ((d.defined && !d.name.empty()) || d.local) out.push_back(std::move(d));
}

// The point (row, byte column) of byte `offset` of `text`.
TSPoint point_at(std::string_view text, std::size_t offset) {
  TSPoint point{0, 0};
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') {
      ++point.row;
      line_start = i + 1;
    }
  point.column = static_cast<std::uint32_t>(offset - line_start);
  return point;
}

// Every definition of the file: of the whole text, or of each grammar's blocks read together.
std::vector<Definition> definitions_of(const lang::Grammar& grammar, std::string_view text) {
  std::vector<Definition> out;
  if (!grammar.blocks) {
    find_definitions(grammar, text, {}, out);
    return out;
  }
  std::map<const lang::Grammar*, std::vector<TSRange>> by_grammar;
  for (const lang::GrammarBlock& block : grammar.blocks(text)) {
    if (block.begin >= block.end || block.end > text.size()) continue;
    by_grammar[block.grammar].push_back({point_at(text, block.begin), point_at(text, block.end),
                                         static_cast<std::uint32_t>(block.begin),
                                         static_cast<std::uint32_t>(block.end)});
  }
  for (const auto& [block_grammar, ranges] : by_grammar)
    find_definitions(*block_grammar, text, ranges, out);
  return out;
}

bool is_container(std::string_view kind) {
  return kind == "class" || kind == "interface" || kind == "enum" || kind == "extension" ||
         kind == "module" || kind == "namespace";
}

// 1-based number of the last line of `text`.
int last_line(std::string_view text) {
  int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  return text.empty() || text.back() == '\n' ? std::max(lines, 1) : lines + 1;
}

// The symbols of the definitions, each in the scope of the types that enclose it; what a function
// or a variable encloses is left out. `package`: the packages the file declares, joined.
std::vector<Symbol> nest(std::vector<Definition>& defs, std::string& package) {
  std::sort(defs.begin(), defs.end(), [](const Definition& a, const Definition& b) {
    return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
  });
  struct Open {
    std::uint32_t end;
    std::string kind, scope;  // scope: the names from the outermost type to this one
  };
  std::vector<Open> open;
  std::vector<Symbol> out;
  for (Definition& d : defs) {
    while (!open.empty() && open.back().end <= d.begin) open.pop_back();
    if (d.kind == "package") {
      package = package.empty() ? d.name : package + "." + d.name;
      out.push_back({.name = d.name, .kind = d.kind, .line = d.line, .end_line = d.end_line});
      continue;
    }
    if (!open.empty() && !is_container(open.back().kind)) continue;
    if (d.local && !d.defined) {
      open.push_back({d.end, "", ""});
      continue;
    }
    Symbol s{.name = std::move(d.name), .kind = std::move(d.kind), .line = d.line};
    s.end_line = d.end_line;
    s.access = std::move(d.access);
    s.inherits = std::move(d.inherits);
    if (!open.empty()) {
      s.scope = open.back().scope;
      s.scope_kind = open.back().kind;
      if (s.kind == "function") s.kind = "method";
      if (s.kind == "variable") s.kind = "field";
    }
    std::string whole = s.scope.empty() ? s.name : s.scope + "." + s.name;
    // A dotted name (`extension Models.Item`) is the last name in the scope of the others.
    if (std::size_t dot = s.name.rfind('.'); dot != std::string::npos) {
      s.scope = whole.substr(0, whole.size() - (s.name.size() - dot));
      s.name.erase(0, dot + 1);
    }
    open.push_back({d.end, s.kind, std::move(whole)});
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

std::vector<Symbol> read_symbols(const languages::Language& row, std::string_view path,
                                 std::string_view text) {
  std::vector<Definition> defs = definitions_of(*row.grammar, text);
  std::string package;
  std::vector<Symbol> symbols = nest(defs, package);
  if (!row.grammar->file_symbol_kind.empty()) {
    std::string_view name = paths::file_name(path);
    name = name.substr(0, name.rfind('.'));
    symbols.push_back({.name = std::string(name),
                       .kind = std::string(row.grammar->file_symbol_kind),
                       .line = 1,
                       .end_line = last_line(text)});
  }
  lang::NameContext context{
      .path = path, .package = package, .namespace_separator = row.namespace_separator};
  for (Symbol& s : symbols) {
    context.raw_scope_kind = s.scope_kind;
    s.fqn = row.symbols && row.symbols->qualified_name
                ? row.symbols->qualified_name(s, context)
                : lang::path_qualified_name(s, s.scope, path);
  }
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const Symbol& a, const Symbol& b) { return a.line < b.line; });
  return symbols;
}

}  // namespace talmeq_ostrel::grammar_reader
