#pragma once
// The tools of the query engine: the table and one function per tool. Each function gets the
// full, checked argument record (engine.hpp) and returns the tool's JSON answer or throws
// engine::ToolError.

#include <vector>

#include "talmeq_ostrel/engine.hpp"

namespace talmeq_ostrel::tools {

using engine::Context;
using engine::Value;

// Every tool, in the order the help lists them.
const std::vector<engine::Tool>& TOOLS();

// {status, health, files_indexed, symbols_indexed, languages, last_indexed, root, version}.
Value index_status(const Context& ctx, const Value& args);
// Paged "files": {path, language, symbol_count (with include_stats), size, component, is_test}.
Value list_files(const Context& ctx, const Value& args);
// Paged "symbols": {name, fqn, kind, file, line, end_line, language, scope, signature, visibility}.
Value search_symbols(const Context& ctx, const Value& args);
// {path, language, symbols: [...]}, in line order.
Value get_file_symbols(const Context& ctx, const Value& args);
// {path, imports: [{module, line, resolved, external}], imported_by: [{path, line, module}]}.
Value get_file_imports(const Context& ctx, const Value& args);
// Paged "matches": {file, line, column, text, match}, by path then line.
Value search_code(const Context& ctx, const Value& args);
// Paged "hotspots" from git history, most commits first.
Value get_hotspots(const Context& ctx, const Value& args);

}  // namespace talmeq_ostrel::tools
