#pragma once
// Index enumeration: lists every file and every class, interface and type symbol of a
// repository's code index through the code-index daemon, and derives from them the file
// extensions, the languages, the test-file naming conventions and the naming patterns of the code
// base. Logger: "plovet.core.census".

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovet/base/tally.hpp"
#include "plovet/base/value.hpp"

namespace plovet::core::census {

using Value = plovet::base::Value;

// ---------------------------------------------------------------------------------------------
// Tables
// ---------------------------------------------------------------------------------------------

// The symbol kinds searched for naming patterns, one complete search per kind, in this order.
inline constexpr std::array<std::string_view, 3> PATTERN_SYMBOL_KINDS{"class", "interface", "type"};

// Lower-case file extension (with its dot) to language name. ".h" is C.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 36> EXT_TO_LANG{{
    {".py", "python"},
    {".pyx", "python"},
    {".pyi", "python"},
    {".ts", "typescript"},
    {".tsx", "typescript"},
    {".js", "javascript"},
    {".jsx", "javascript"},
    {".mjs", "javascript"},
    {".go", "go"},
    {".rs", "rust"},
    {".java", "java"},
    {".kt", "kotlin"},
    {".kts", "kotlin"},
    {".scala", "scala"},
    {".cs", "csharp"},
    {".cpp", "cpp"},
    {".cc", "cpp"},
    {".cxx", "cpp"},
    {".hpp", "cpp"},
    {".h", "c"},
    {".c", "c"},
    {".rb", "ruby"},
    {".php", "php"},
    {".swift", "swift"},
    {".ex", "elixir"},
    {".exs", "elixir"},
    {".erl", "erlang"},
    {".hs", "haskell"},
    {".lua", "lua"},
    {".r", "r"},
    {".sh", "shell"},
    {".bash", "shell"},
    {".zsh", "shell"},
    {".sql", "sql"},
    {".vue", "vue"},
    {".svelte", "svelte"},
}};

// Extensions that never count as source; every other extension does, known to EXT_TO_LANG or not.
inline constexpr std::array<std::string_view, 28> NON_SOURCE_EXTS{
    ".adoc",      ".css",  ".dockerignore", ".editorconfig", ".env", ".gif",  ".gitattributes",
    ".gitignore", ".html", ".ico",          ".jpeg",         ".jpg", ".json", ".less",
    ".lock",      ".md",   ".mod",          ".png",          ".rst", ".sass", ".scss",
    ".sum",       ".svg",  ".toml",         ".txt",          ".xml", ".yaml", ".yml"};

// Shell-style wildcard patterns of test-file names. The first five are the fallback of
// _extract_file_patterns when no test file is found.
inline constexpr std::array<std::string_view, 20> TEST_PATTERNS{
    "test_*.py",  "*_test.py",  "tests.py",  "*.test.ts",  "*.spec.ts",
    "*.test.tsx", "*.spec.tsx", "*.test.js", "*.spec.js",  "*.test.jsx",
    "*.spec.jsx", "*_test.go",  "*_test.rs", "*Test.java", "*Tests.java",
    "*Spec.java", "*Test.cs",   "*Tests.cs", "*_spec.rb",  "*_test.rb"};

// Naming-pattern limits; lengths count Unicode code points.
inline constexpr std::int64_t MIN_PATTERN_OCCURRENCES = 2;
inline constexpr std::size_t MIN_PATTERN_LENGTH = 3;
inline constexpr std::size_t MAX_PATTERN_LENGTH = 20;

// ---------------------------------------------------------------------------------------------
// File patterns and language detection
// ---------------------------------------------------------------------------------------------

// The file patterns of a complete file listing (`files`: file records; "path" and "language" are
// read): {"extensions", "source_only", "languages", "test_patterns", "test_file_count"}.
// "extensions" holds the distinct lower-cased extensions of the last path components (from the
// last dot, when that dot is neither first nor last: "App.TSX" -> ".tsx", "notes." and
// ".gitignore" -> none), sorted by code point; "source_only" those not in NON_SOURCE_EXTS.
// "languages" comes from the index's languages when any record has one, else from the
// extensions. "test_patterns" are the detected test-name patterns, or the first five
// TEST_PATTERNS when none is found. A record whose path is missing, null or empty is skipped.
// Throws TypeError when `files` is not a list, a record is not an object, or a non-empty path or
// language is not text.
Value _extract_file_patterns(const Value& files);

// The language record {"primary", "detected", "distribution"} from the index's languages
// (`lang_counts`: language value to number of files, in order of first appearance). Languages
// that are not programming languages (compared lower-cased) are left out unless nothing else
// remains; names keep their case; most files first, equal counts in first-appearance order. With
// no language at all: primary "unknown", detected [], distribution {}.
Value _detect_languages_from_index(const base::Tally& lang_counts);

// The language record from file extensions (`ext_counts`: extension to number of files, in order
// of first appearance) through EXT_TO_LANG; NON_SOURCE_EXTS and unknown extensions count for no
// language. A language takes the place of its first extension; the record is ordered as above.
Value _detect_all_languages(const base::Tally& ext_counts);

// ---------------------------------------------------------------------------------------------
// Test-file patterns
// ---------------------------------------------------------------------------------------------

// Whether the file name `filename` (no folders) matches a pattern of TEST_PATTERNS as a whole:
// "*" matches any run of characters, the empty one included, "?" one character; case-sensitive.
bool _is_test_file(std::string_view filename);

// The naming patterns that the test-file paths `test_files` follow, distinct and sorted by code
// point ("*Test.cs", "*_test.go", "test_*.py"). Each path's last component is tested against
// seven independent groups of case-sensitive rules, the first rule that holds in a group adding
// its pattern; "*.test." and "*.spec." take the text after the name's last dot.
std::vector<std::string> _detect_test_patterns(const std::vector<std::string>& test_files);

// ---------------------------------------------------------------------------------------------
// Naming patterns
// ---------------------------------------------------------------------------------------------

// {"suffixes", "prefixes", "suffix_counts", "prefix_counts", "total_analyzed"}.
using ComponentPatterns = Value;

// The words of `name`: runs of lower-case ASCII letters with an optional leading upper-case
// letter, runs of upper-case ASCII letters followed by a capitalised word, a digit, a non-word
// character or the end, and runs of Unicode decimal digits ("IUserRepository" -> I, User,
// Repository; "PDFs" -> PD, Fs; "SQL_Query" -> Query).
std::vector<std::string> _split_pascal_case(std::string_view name);

// The last word of `name` when it has at least two words and that word has from
// MIN_PATTERN_LENGTH to MAX_PATTERN_LENGTH characters; otherwise nullopt.
std::optional<std::string> _extract_suffix(std::string_view name);

// The first word of `name` when it has at least two words and that word is a single upper-case
// letter or has from MIN_PATTERN_LENGTH to MAX_PATTERN_LENGTH characters; otherwise nullopt.
std::optional<std::string> _extract_prefix(std::string_view name);

// The naming patterns of `symbols` (symbol records; "name" is read). Names that are missing,
// null, not text or shorter than 3 characters are skipped. "suffixes"/"prefixes" list every word
// given by at least MIN_PATTERN_OCCURRENCES names; "suffix_counts" holds the 20 and
// "prefix_counts" the 10 most frequent words; all ordered by count, highest first, equal counts
// in first-appearance order. Throws TypeError when `symbols` is not a list or a record is not an
// object.
ComponentPatterns _extract_component_patterns(const Value& symbols);

// ---------------------------------------------------------------------------------------------
// Index enumeration
// ---------------------------------------------------------------------------------------------

// Failure: {"success": false, "error"}. Success: {"success": true, "file_patterns",
// "component_patterns", "stats"}, stats being {"total_files", "symbols_searched",
// "unique_symbols", "extension_count", "language_count", "index_status", "index_health"}.
using EnumerationResult = Value;

// The failure text when the daemon does not answer.
inline constexpr std::string_view DAEMON_NOT_RUNNING_ERROR =
    "talmeq-ostrel daemon not running. Start with: talmeq-ostrel daemon start";
// The failure text when the daemon runs but turns the request away, serving as many connections
// as it may.
inline constexpr std::string_view DAEMON_BUSY_FAILURE =
    "talmeq-ostrel daemon busy: it serves as many connections as it may. Try again shortly";

// Enumerates the code index of `repo_root` (default: the client finds the repository root)
// completely through its daemon: the index status, every file (with statistics) and every
// symbol of each kind of PATTERN_SYMBOL_KINDS, one request after another, each listing over all
// its pages. Returns the success record, or a failure record: DAEMON_NOT_RUNNING_ERROR when the
// daemon does not answer its status, DAEMON_BUSY_FAILURE when it turns the status away as busy;
// "MCP error during enumeration: <message>" for a client error after that; "Unexpected error:
// <message>" for any other error after that, which is also logged at error level. Logs its progress
// at info and debug level. Throws what building the client throws (OSError when the root cannot be
// resolved, ...) and the plain errors of the first status request (a reply cut short, not JSON,
// ...).
EnumerationResult enumerate_index(
    const std::optional<std::filesystem::path>& repo_root = std::nullopt);

}  // namespace plovet::core::census
