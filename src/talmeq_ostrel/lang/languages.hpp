#pragma once
// The language of a file, decided from its name alone by a fixed table, in the lower-case names
// the discovery side reads ("python", "cpp", "markdown", ...), never the names ctags prints.

#include <span>
#include <string>
#include <string_view>

namespace talmeq_ostrel::languages {

// The language of the file at `path` (a "/"-separated relative path): by its whole file name
// first (Dockerfile, Makefile, .gitignore, ...), then by its lower-cased extension; "" when the
// table knows neither.
std::string language_of(std::string_view path);

// Whether `language` is a programming language whose files are handed to ctags (python, go,
// cpp, shell, ...); false for data and documentation languages (json, markdown, yaml, ...) and "".
bool is_programming(std::string_view language);

// Every programming language of the table, in its order.
std::span<const std::string_view> programming_languages();

// Whether the file at `path` is documentation (.md, .markdown, .rst, .txt, .adoc), which
// search-code leaves out when asked for source only.
bool is_documentation(std::string_view path);

// The lower-cased extension of the last path component, dot included: from its last "." unless
// that dot is the first or last character ("src/App.TSX" -> ".tsx", ".gitignore" -> "").
std::string extension_of(std::string_view path);

// The last component of a "/"-separated path.
std::string_view file_name(std::string_view path);

}  // namespace talmeq_ostrel::languages
