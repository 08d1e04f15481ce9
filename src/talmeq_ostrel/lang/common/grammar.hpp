#pragma once
// What a language's folder provides when its symbols are read with a tree-sitter grammar: the
// grammar's language function and the query that finds its definitions. The index's grammar
// reader runs them; this header needs no tree-sitter header (the language is only pointed at).
//
// The query's captures:
//   @definition.<kind>  a definition node, of the tool's kind <kind> ("class", "interface",
//                       "enum", "function", "variable", "constant", "extension", "package", ...);
//   @name               its name (the text of the node as written);
//   @definition         with no kind: a node defined by another pattern, to which the match's
//                       other captures add what they hold;
//   @inherits           a parent of that definition, as written;
//   @access             its visibility modifier ("private", "public", ...);
//   @local              a node whose definitions are no symbols, such as a closure.
// A function directly in a type is a method and a variable there a field; what is defined inside
// a function or a variable (locals, closures) is no symbol. A "package" definition qualifies the
// names of the file and encloses nothing. Each definition encloses the definitions within its
// node, which take its name into their scope.

#include <cstddef>
#include <string_view>
#include <vector>

struct TSLanguage;

namespace talmeq_ostrel::lang {

struct Grammar;

// A span of a file read with one grammar: bytes [begin, end) of the file's text.
struct GrammarBlock {
  const Grammar* grammar = nullptr;
  std::size_t begin = 0;
  std::size_t end = 0;
};

struct Grammar {
  // The tree-sitter language of the grammar; nullptr for a grammar that reads its files only in
  // blocks.
  const TSLanguage* (*language)() = nullptr;
  // The query of definitions (see above).
  std::string_view definitions;
  // For files that hold code only in parts (the script blocks of a single-file component): the
  // blocks of `text` to read, each with its grammar, in file order. nullptr: the whole file is
  // read with this grammar.
  std::vector<GrammarBlock> (*blocks)(std::string_view text) = nullptr;
  // The kind of the symbol each file defines by its own name (the file name without its
  // extension: "UserCard" for UserCard.vue), from its first line to its last; "" for none.
  std::string_view file_symbol_kind;
};

}  // namespace talmeq_ostrel::lang
