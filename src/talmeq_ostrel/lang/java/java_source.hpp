#pragma once
// What Java source says that ctags 5.9 misreads: records (`record Owner(String name) { ... }`),
// which its parser takes for a method whose body hides every member of the record.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::java_source {

// One record of a Java file: its name, the 1-based line of its name, and its components (the
// fields the record declares in its header) with their lines.
struct Record {
  std::string name;
  int line = 0;
  std::vector<std::pair<std::string, int>> components;
};

// `text` with every comment, string, text block and character literal made blanks of the same
// length; line breaks stay, so lines and columns are those of `text`.
std::string code_text(std::string_view text);

// The records `text` declares, in source order.
std::vector<Record> records(std::string_view text);

// The text ctags reads in place of `text`: each record declared as a class of the same name, its
// header's components blanked (line breaks kept), so its body's members are read as a class's and
// lines stay where they were; nullopt when `text` declares no record.
std::optional<std::string> plain_copy(std::string_view text);

// Adds the components of each of `found` as fields of the record's class among `symbols` (the
// class of its name on its line), scoped to it and named by its qualified name.
void add_components(std::vector<ctags::Symbol>& symbols, const std::vector<Record>& found);

}  // namespace talmeq_ostrel::java_source
