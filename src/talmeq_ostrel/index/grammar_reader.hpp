#pragma once
// Symbols from tree-sitter grammars, for the languages whose row names a grammar (Swift, Scala,
// the script blocks of Vue and Svelte components): the file is parsed with the grammar the
// language's folder provides, the grammar's query of definitions runs over the tree, and each
// definition becomes a symbol of the same record ctags' tags become (ctags::Symbol), nested by
// where it stands. Each query is compiled once per process; each thread has a parser of its own.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"
#include "talmeq_ostrel/lang/languages.hpp"

namespace talmeq_ostrel::grammar_reader {

// The symbols of the file at `path` (a "/"-separated relative path) whose text is `text`, read
// with `row`'s grammar (row.grammar must be set): name, kind (the tool's vocabulary: class,
// interface, enum, function, method, field, variable, constant, type, package, and "extension"
// and "component" of their own), 1-based line and end line, the enclosing scope and its kind,
// visibility where written, parents as written, and the fully qualified name by the row's symbol
// rules (the file's package first, for a language with packages). In line order. Safe to call from
// several threads at once. Throws std::logic_error when the grammar's query does not compile (a
// fault of the tool, never of the file read); text the grammar cannot parse gives what it could.
std::vector<ctags::Symbol> read_symbols(const languages::Language& row, std::string_view path,
                                        std::string_view text);

}  // namespace talmeq_ostrel::grammar_reader
