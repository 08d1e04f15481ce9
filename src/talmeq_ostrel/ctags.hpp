#pragma once
// Symbols from universal-ctags: ctags runs over batches of files in parallel, with
// `--options=NONE` (no option file of the repository or the home folder is read) and the file
// names on its standard input (never in argv); its JSON lines become symbols with a kind from
// one small vocabulary and a fully qualified name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "plovet/base/value.hpp"

namespace talmeq_ostrel::ctags {

namespace fs = std::filesystem;
using plovet::base::Value;

struct Symbol {
  std::string name;
  std::string fqn;
  std::string kind;  // class, interface, type, function, method, field, variable, ...
  int line = 0;
  std::optional<int> end_line;
  std::string scope;       // the enclosing scope as ctags names it ("" at top level)
  std::string scope_kind;  // the normalised kind of that scope
  std::string signature;
  std::string access;                 // public, private, protected, ... ("" when ctags gives none)
  std::vector<std::string> inherits;  // parent names as written in the source
};

struct Result {
  bool available = true;   // false when no ctags program was found
  int failed_batches = 0;  // batches whose ctags run failed or timed out
  std::unordered_map<std::string, std::vector<Symbol>> symbols;  // by path, in line order
};

// The ctags program on PATH, nullopt when there is none.
std::optional<std::string> find_ctags();

// Runs ctags in `root` over `files` ("/"-separated relative paths, each with its language from
// the language table in `languages`), in batches spread over `jobs` parallel runs. Files with a
// line break in their name are left out (the list on standard input is line-based). Never
// throws for a failing ctags: such a batch counts in failed_batches and keeps what it printed.
Result run(const fs::path& root, const std::vector<std::string>& files,
           const std::unordered_map<std::string, std::string>& languages, unsigned jobs);

// The symbols of one file from its ctags tags (the parsed JSON lines, in output order), with
// kinds normalised and fully qualified names built by the rule of `language` (the language
// table's name). Tags of dropped kinds (prototypes, locals, impl blocks, headings, ...) are left
// out. The result is in line order.
std::vector<Symbol> symbols_from_tags(const std::vector<Value>& tags, std::string_view path,
                                      std::string_view language);

// The normalised kind of a ctags kind, given ctags' language name and the kind of the enclosing
// scope; "" for a kind that is dropped.
std::string normalise_kind(std::string_view kind, std::string_view ctags_language,
                           std::string_view scope_kind);

}  // namespace talmeq_ostrel::ctags
