// Ruby symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/ruby/symbols.hpp"

#include <cctype>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::ruby {

namespace {

bool constant_path(std::string_view name) {
  if (name.empty() || name.front() < 'A' || name.front() > 'Z') return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':')) return false;
  return true;
}

void read_line(std::string_view line, int n, std::vector<Mixin>& out) {
  std::string_view rest;
  for (std::string_view word : {"include", "extend", "prepend"})
    if (line.starts_with(word) && line.size() > word.size() &&
        (line[word.size()] == ' ' || line[word.size()] == '(')) {
      rest = line.substr(word.size());
      break;
    }
  if (rest.empty()) return;
  size_t end = rest.find_first_of("#)");
  for (const auto& item : split_list(rest.substr(0, end))) {
    std::string_view name = strings::trim_front(std::string_view(item), " \t(");
    if (name.starts_with("::")) name.remove_prefix(2);
    if (constant_path(name)) out.push_back({n, std::string(name)});
  }
}

bool holds_types(const ctags::Symbol& s) { return s.kind == "class" || s.kind == "module"; }

SymbolFix read_source(std::string_view text) {
  auto mixins = read_mixins(text);
  if (mixins.empty()) return {};
  return [mixins = std::move(mixins)](std::vector<ctags::Symbol>& symbols) {
    add_mixins(symbols, mixins);
  };
}

}  // namespace

std::vector<Mixin> read_mixins(std::string_view text) {
  std::vector<Mixin> out;
  for_each_import_line(text, {}, [&](std::string_view line, int n) {
    if (!line.starts_with("#")) read_line(line, n, out);
  });
  return out;
}

void add_mixins(std::vector<ctags::Symbol>& symbols, const std::vector<Mixin>& mixins) {
  for (const auto& mixin : mixins) {
    ctags::Symbol* owner = nullptr;
    for (auto& s : symbols)
      if (holds_types(s) && s.line <= mixin.line && s.end_line && mixin.line <= *s.end_line &&
          (!owner || s.line >= owner->line))
        owner = &s;
    if (owner) owner->inherits.push_back(mixin.name);
  }
}

const SymbolRules SYMBOL_RULES{.read_source = read_source};

}  // namespace talmeq_ostrel::lang::ruby
