// Rust symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/rust/symbols.hpp"

#include "talmeq_ostrel/lang/rust/imports.hpp"
#include "talmeq_ostrel/lang/rust/rust_impls.hpp"

namespace talmeq_ostrel::lang::rust {

namespace {

// The traits of impl blocks, those named through the alias of a `use` path as the trait used.
SymbolFix read_source(std::string_view text) {
  auto impls = rust_impls::trait_impls(text);
  if (impls.empty()) return {};
  Aliases aliases = import_aliases(text);
  for (auto& [alias, path] : aliases) path = rust_impls::without_local_path(path);
  return [impls = std::move(impls), aliases = std::move(aliases)](auto& symbols) {
    rust_impls::attach(symbols, impls);
    dealias_parents(symbols, aliases, "::");
  };
}

}  // namespace

const SymbolRules SYMBOL_RULES{.read_source = read_source};

}  // namespace talmeq_ostrel::lang::rust
