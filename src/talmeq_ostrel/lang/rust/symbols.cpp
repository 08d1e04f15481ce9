// Rust symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/rust/symbols.hpp"

#include "talmeq_ostrel/lang/rust/rust_impls.hpp"

namespace talmeq_ostrel::lang::rust {

namespace {

SymbolFix read_source(std::string_view text) {
  auto impls = rust_impls::trait_impls(text);
  if (impls.empty()) return {};
  return [impls = std::move(impls)](std::vector<ctags::Symbol>& symbols) {
    rust_impls::attach(symbols, impls);
  };
}

}  // namespace

const SymbolRules SYMBOL_RULES{.read_source = read_source};

}  // namespace talmeq_ostrel::lang::rust
