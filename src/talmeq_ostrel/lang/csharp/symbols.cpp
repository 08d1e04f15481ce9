// C# symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/csharp/symbols.hpp"

#include "talmeq_ostrel/lang/csharp/csharp_source.hpp"

namespace talmeq_ostrel::lang::csharp {

namespace {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  return join_names({s.scope.empty() ? context.package : std::string_view(s.scope), s.name}, ".");
}

SymbolFix read_source(std::string_view text) {
  auto ns = csharp_source::file_scoped_namespace(text);
  if (!ns) return {};
  return [ns = std::move(*ns)](std::vector<ctags::Symbol>& symbols) {
    csharp_source::qualify(symbols, ns);
  };
}

void correct(std::vector<ctags::Symbol>& symbols) {
  std::erase_if(symbols, [](const ctags::Symbol& s) {
    return s.scope.empty() && csharp_source::is_top_level_statement(s.name, s.kind);
  });
  for (auto& s : symbols) s.inherits = csharp_source::without_constraints(std::move(s.inherits));
}

}  // namespace

const SymbolRules SYMBOL_RULES{
    .qualified_name = qualified_name, .read_source = read_source, .correct = correct};

}  // namespace talmeq_ostrel::lang::csharp
