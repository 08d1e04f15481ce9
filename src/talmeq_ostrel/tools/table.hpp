#pragma once
// The tools of the query engine: the table and one function per tool. Each function gets the
// full, checked argument record (engine.hpp) and returns the tool's JSON answer or throws
// engine::ToolError. A paged tool's function answers either one page ("paged": it reads
// `offset` and `limit`) or every item ("all"), as its table entry says (engine::Paging).

#include <vector>

#include "talmeq_ostrel/tools/engine.hpp"

namespace talmeq_ostrel::tools {

using engine::Context;
using engine::Value;

// Every tool, in the order the help lists them.
const std::vector<engine::Tool>& TOOLS();

// {status, health, health_reason (when degraded or partial), unread_languages, files_indexed,
// symbols_indexed, languages, coverage, last_indexed, symbol_extraction, too_large_files: {count,
// paths}, skipped_files, vendored_or_generated, root, version}. health: "degraded" when ctags is
// missing or failed, else "partial" while a programming language with files in the index has no
// reader of symbols (named in unread_languages), else "healthy"; symbol_extraction says the same
// ("ok", "missing", "failed", "partial").
Value index_status(const Context& ctx, const Value& args);
// What index-status answers while the first index of the repository is being built and there is
// none to read yet: status "indexing", no files.
Value indexing_status();
// Paged "files": {path, language, symbol_count (with include_stats), size, component, is_test}.
Value list_files(const Context& ctx, const Value& args);
// Paged "symbols": {name, fqn, kind, file, line, end_line, language, scope, signature, visibility};
// with "note" and "unread_languages" while the index holds files no reader gives symbols of.
Value search_symbols(const Context& ctx, const Value& args);
// {path, language, symbols: [...]}, in line order; a "note" when no reader reads the file.
Value get_file_symbols(const Context& ctx, const Value& args);
// {path, imports: [{module, line, resolved, external}], imported_by: [{path, line, module}]}.
Value get_file_imports(const Context& ctx, const Value& args);
// The page of `offset` and `limit` of "matches" {file, line, column, text, match}, by path then
// line, with total_count (every match), has_more and files_skipped_for_size (files over
// filetext::MAX_FILE_SIZE, not searched).
Value search_code(const Context& ctx, const Value& args);
// All "hotspots" from git history, most commits first.
Value get_hotspots(const Context& ctx, const Value& args);

// {components: [{name, path, manifest, languages, file_count, symbol_count}]}, by name.
Value get_components(const Context& ctx, const Value& args);
// {component, dependencies: [{source, target, import_count, declared}], external: [{source,
// module, count}]}: `declared` when a build file states the dependency (import_count 0 when no
// import makes it).
Value get_dependencies(const Context& ctx, const Value& args);
// {level, count, cycles: [{nodes, length}]}: one per strongly connected component of 2+ nodes.
Value find_circular_dependencies(const Context& ctx, const Value& args);
// {target, found, type, ancestors, descendants}; items {name, fqn, kind, file, line, depth,
// external}. Not found while files no reader reads are indexed: "note" and "unread_languages".
Value get_type_hierarchy(const Context& ctx, const Value& args);
// {path, tests: [{path, relationship: naming|imports|indirect}]}.
Value get_tests_for(const Context& ctx, const Value& args);
// {test_file, covers: [{path, relationship: naming|imports}], symbols: [fqn...]}.
Value get_code_for_test(const Context& ctx, const Value& args);
// {path, related: [{path, relationship}]}, relationships as in RELATIONSHIPS.
Value get_related_files(const Context& ctx, const Value& args);
// All "callers": {name, fqn, kind, file, line, call_line, depth}; "precision": "name-based",
// "truncated", and a "note" (with "unread_languages" for a name no definition is indexed of) as
// coverage.hpp gives it.
Value get_callers(const Context& ctx, const Value& args);
// All "references": {file, line, column, text, kind: call|import|inherit|reference}; name-based,
// with "truncated" and, as get_callers, "note" and "unread_languages".
Value get_references(const Context& ctx, const Value& args);
// {target, found, depth, direct, transitive, affected_files, affected_tests, affected_components,
// risk, total_affected, precision, truncated}; "files_skipped_for_size" and a "note" when files
// too large to read hold the name; for a name no definition is indexed of while files
// no reader reads are indexed, "note", "unread_languages" and the risk "unknown".
Value analyze_impact(const Context& ctx, const Value& args);
// All "symbols": {name, fqn, kind, file, line, reason}, safe to delete; apart from them,
// "public_api": the same records of public API the repository publishes that nothing in it uses
// (never safe to delete); "precision": "name-based". None while a
// file is left out of the index for its name ("skipped_files" and a "note"); "note" and
// "unread_languages" while the index holds files no reader gives symbols of.
Value get_dead_code(const Context& ctx, const Value& args);
// All "endpoints": {method, path, handler, file, line, framework, kind: "http"}.
Value get_api_endpoints(const Context& ctx, const Value& args);

// The relationship kinds of get-related-files, in the order it lists them.
inline constexpr const char* RELATIONSHIPS[] = {"imports", "imported_by", "test",
                                                "covers",  "config",      "sibling"};

}  // namespace talmeq_ostrel::tools
