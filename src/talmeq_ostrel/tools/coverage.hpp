#pragma once
// What the index reads of each programming language, and the notes answers carry about what it
// cannot read: a language whose row has no reader of symbols has its files listed, searched and
// counted, but none of their symbols is known, so an empty answer about them says nothing.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/tools/engine.hpp"

namespace talmeq_ostrel::coverage {

using engine::Value;

// The programming languages with files in the index whose symbols no reader gives, most files
// first (the order of the index's language counts). Reads one meta value: cheap.
std::vector<std::string> unread_languages(const engine::Context& ctx);

// Each programming language with files in the index, most files first: {files,
// files_with_symbols, reader} (reader as languages::reader_name prints it).
Value by_language(const engine::Context& ctx);

// Whether the file at `path` is of a language without a reader of symbols.
bool unread_file(std::string_view path);

// For an answer about the symbols of the file at `path`: when its language has no reader, the note
// that its symbols are unknown, not absent. Nothing otherwise.
void note_unread_file(Value& answer, std::string_view path);

// Adds `text` to the `note` member of `answer`: the member itself when it has none, else after
// the note already there, joined by "; ".
void add_note(Value& answer, const std::string& text);

// For an answer about the whole repository: when `unread` is not empty, the note that no symbols
// are read from files of those languages, followed by `consequence` ("what they define is not in
// this answer"), and the member `unread_languages`. Nothing otherwise.
void note_unread(Value& answer, const std::vector<std::string>& unread,
                 std::string_view consequence);

// For a name-based answer: when `files` (too large to read, over filetext::MAX_FILE_SIZE) hold
// the name searched, the member `files_skipped_for_size` ({count, paths}) and the note that where
// in them the name occurs, and whether as a call, is not known (each is listed with no line), nor
// what calls the code there. Nothing otherwise.
void note_too_large(Value& answer, const std::set<std::string>& files);

// For a name-based answer about `name` that found no definition of it: when the index holds files
// of languages without a reader, the note that it may be defined there and `unread_languages`.
void note_undefined(const engine::Context& ctx, Value& answer, const std::string& name);

}  // namespace talmeq_ostrel::coverage
