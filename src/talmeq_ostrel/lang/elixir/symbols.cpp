// Elixir symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/elixir/symbols.hpp"

#include <algorithm>
#include <unordered_set>

#include "talmeq_ostrel/lang/elixir/imports.hpp"

namespace talmeq_ostrel::lang::elixir {

namespace {

bool is_module_kind(std::string_view kind) {
  return kind == "module" || kind == "interface" || kind == "implementation";
}

// What ctags' parser tags besides `def`: macros (which the kinds table makes constants),
// delegates, guards and ExUnit tests, each a function of its module.
bool is_function_kind(std::string_view kind) {
  return kind == "constant" || kind == "delegate" || kind == "guard" || kind == "test";
}

ctags::Symbol module_symbol(const Block& b, const Aliases& aliases) {
  ctags::Symbol s;
  s.name = b.name;  // a module's name is its full name: `Hexpm.Accounts.User`
  s.fqn = b.name;
  s.kind = b.kind == BlockKind::protocol ? "interface" : "module";
  s.line = b.line;
  s.end_line = b.end_line;
  s.scope = b.parent;
  if (!b.parent.empty()) s.scope_kind = "module";
  s.access = "public";
  for (const auto& parent : b.parents) s.inherits.push_back(dealiased(parent, aliases, "."));
  return s;
}

ctags::Symbol test_symbol(const Block& b, const std::vector<Block>& blocks) {
  ctags::Symbol s;
  const Block* owner = module_at(blocks, b.line);
  s.name = b.name;
  s.scope = owner ? owner->name : "";
  s.scope_kind = owner ? "module" : "";
  s.fqn = owner ? owner->name + "." + b.name : b.name;
  s.kind = "function";
  s.line = b.line;
  s.end_line = b.end_line;
  return s;
}

// The function or test block that starts on `line` with the name `name`; nullptr when none does.
const Block* body_at(const std::vector<Block>& blocks, int line, std::string_view name) {
  for (const auto& b : blocks)
    if ((b.kind == BlockKind::def || b.kind == BlockKind::test) && b.line == line && b.name == name)
      return &b;
  return nullptr;
}

SymbolFix read_source(std::string_view text) {
  std::vector<Block> blocks = read_blocks(text);
  Aliases aliases = aliases_of(read_statements(text, blocks));
  return [blocks = std::move(blocks), aliases = std::move(aliases)](
             std::vector<ctags::Symbol>& symbols) { place_symbols(symbols, blocks, aliases); };
}

}  // namespace

void place_symbols(std::vector<ctags::Symbol>& symbols, const std::vector<Block>& blocks,
                   const Aliases& aliases) {
  std::erase_if(symbols, [](const ctags::Symbol& s) { return is_module_kind(s.kind); });
  for (auto& s : symbols) {
    const Block* owner = module_at(blocks, s.line);
    s.scope = owner ? owner->name : "";
    s.scope_kind = owner ? "module" : "";
    s.fqn = owner ? owner->name + "." + s.name : s.name;
    if (is_function_kind(s.kind)) s.kind = "function";
    if (const Block* body = body_at(blocks, s.line, s.name)) s.end_line = body->end_line;
  }
  std::unordered_set<int> tagged;
  for (const auto& s : symbols) tagged.insert(s.line);
  for (const auto& b : blocks) {
    if (b.kind == BlockKind::module || b.kind == BlockKind::protocol)
      symbols.push_back(module_symbol(b, aliases));
    // ctags' parser misses tests whose names it cannot read; each test is a function all the same.
    if (b.kind == BlockKind::test && !tagged.count(b.line))
      symbols.push_back(test_symbol(b, blocks));
  }
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const ctags::Symbol& a, const ctags::Symbol& b) { return a.line < b.line; });
}

const SymbolRules SYMBOL_RULES{.read_source = read_source};

}  // namespace talmeq_ostrel::lang::elixir
