// Kotlin symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/kotlin/symbols.hpp"

#include "talmeq_ostrel/lang/common/backtick_names.hpp"
#include "talmeq_ostrel/lang/java/symbols.hpp"

namespace talmeq_ostrel::lang::kotlin {

namespace {

std::optional<std::string> plain_copy(std::string_view text) {
  if (text.find('`') == std::string_view::npos) return std::nullopt;
  return ctags::plain_backticks(text);
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = java::qualified_name, .plain_copy = plain_copy};

}  // namespace talmeq_ostrel::lang::kotlin
