#pragma once
// C# details ctags does not report: the file-scoped namespace (`namespace Shop.Api;`), which
// qualifies every symbol of the file, and the top-level statements of a program file, which
// ctags 5.9 reports as methods (`builder.Services.AddScoped`).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::csharp_source {

struct Namespace {
  int line = 0;  // 1-based
  std::string name;
};

// The file-scoped namespace `text` declares; nullopt when it declares none (or only blocks).
std::optional<Namespace> file_scoped_namespace(std::string_view text);

// Qualifies the symbols of a file with its file-scoped namespace `ns` and adds the namespace
// itself as a symbol (as ctags reports the block form).
void qualify(std::vector<ctags::Symbol>& symbols, const Namespace& ns);

// Whether a C# tag named `name` at top level (no scope) of kind `kind` is a top-level statement
// rather than a declaration: a method whose name is a member access or a keyword.
bool is_top_level_statement(std::string_view name, std::string_view kind);

// The parents of a C# type as ctags reports them ("IRepowhereT:IAggregateRoot" for
// `IRepo<T> where T : IAggregateRoot`), without the generic constraints.
std::vector<std::string> without_constraints(std::vector<std::string> parents);

}  // namespace talmeq_ostrel::csharp_source
