// Go symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/go/symbols.hpp"

#include <algorithm>

#include "talmeq_ostrel/lang/go/declarations.hpp"

namespace talmeq_ostrel::lang::go {

namespace {

std::string qualified_name(const ctags::Symbol& s, const NameContext& context) {
  std::string scope = s.scope;
  // Go scopes start with the package name, which the file path already stands for.
  if (context.raw_scope_kind == "package") scope.clear();
  size_t dot = scope.find('.');
  if (!scope.empty() && dot != std::string::npos) scope.erase(0, dot + 1);
  if (s.kind == "package") return s.name;
  return path_qualified_name(s, scope, context.path);
}

bool is_type(const ctags::Symbol& s) {
  return s.kind == "class" || s.kind == "interface" || s.kind == "type";
}

// The type of the file named `name` (declared at package level); nullptr when there is none.
ctags::Symbol* type_named(std::vector<ctags::Symbol>& symbols, std::string_view name) {
  for (auto& s : symbols)
    if (is_type(s) && s.name == name && s.scope.find('.') == std::string::npos) return &s;
  return nullptr;
}

void add_parent(ctags::Symbol& s, const std::string& parent) {
  if (std::find(s.inherits.begin(), s.inherits.end(), parent) == s.inherits.end())
    s.inherits.push_back(parent);
}

// Gives the method `s` the type its receiver names as its owner, in its scope and qualified name.
void own_by_receiver(ctags::Symbol& s, const std::string& type, const std::string& kind) {
  size_t dot = s.scope.find('.');
  std::string owner = dot == std::string::npos ? "" : s.scope.substr(dot + 1);
  if (s.kind == "method" && owner == type) return;
  std::string old_tail = owner.empty() ? s.name : owner + "." + s.name;
  if (s.fqn.ends_with(old_tail))
    s.fqn = s.fqn.substr(0, s.fqn.size() - old_tail.size()) + type + "." + s.name;
  s.scope = (dot == std::string::npos ? s.scope : s.scope.substr(0, dot)) + "." + type;
  if (s.scope.starts_with(".")) s.scope.erase(0, 1);
  s.scope_kind = kind;
  s.kind = "method";
}

void apply(const Declarations& d, std::vector<ctags::Symbol>& symbols) {
  for (auto& s : symbols)
    if (auto kind = d.kinds.find(s.line); kind != d.kinds.end() && s.kind == "type")
      s.kind = kind->second;
  for (auto& s : symbols) {
    if (s.kind == "function" || s.kind == "method")
      if (auto type = d.receivers.find(s.line); type != d.receivers.end()) {
        const ctags::Symbol* owner = type_named(symbols, type->second);
        own_by_receiver(s, type->second, owner ? owner->kind : "class");
      }
    if (auto embedded = d.embedded.find(s.line); embedded != d.embedded.end() && is_type(s))
      for (const auto& parent : embedded->second) add_parent(s, parent);
  }
  for (const auto& [type, iface] : d.assertions)
    if (ctags::Symbol* s = type_named(symbols, type)) add_parent(*s, iface);
}

// The owners of methods on generic receivers, the kinds of generic types, embedded types and
// asserted interfaces, as the source declares them.
SymbolFix read_source(std::string_view text) {
  Declarations d = read_declarations(text);
  if (d.receivers.empty() && d.kinds.empty() && d.embedded.empty() && d.assertions.empty())
    return {};
  return [d = std::move(d)](std::vector<ctags::Symbol>& symbols) { apply(d, symbols); };
}

}  // namespace

const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name, .read_source = read_source};

}  // namespace talmeq_ostrel::lang::go
