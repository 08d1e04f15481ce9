// Ruby symbol rules (symbols.hpp).

#include "talmeq_ostrel/lang/ruby/symbols.hpp"

#include <algorithm>
#include <cctype>

#include "talmeq_ostrel/lang/common/import_lines.hpp"
#include "talmeq_ostrel/lang/ruby/names.hpp"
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

// A class or module of a file: the scope ctags gives what it holds (the enclosing one's and its
// own name, "Importer" for `class Account::Importer`, which drops the namespace written in the
// declaration) and its name in Ruby's form ("Account::Importer").
struct Namespace {
  const ctags::Symbol* symbol = nullptr;
  std::string member_scope;
  std::string ruby_name;
};

bool holds_line(const ctags::Symbol& s, int line) {
  return s.line <= line && (!s.end_line || line <= *s.end_line);
}

// A scope as ctags writes it ("Account.Foo") in Ruby's form ("Account::Foo").
std::string ruby_form(std::string_view scope) {
  std::string out;
  for (char c : scope) {
    if (c == '.')
      out += NAMESPACE_SEPARATOR;
    else
      out += c;
  }
  return out;
}

// The innermost of `spaces` that holds `line` and whose member scope is `scope` (or, when
// `nested`, begins it: "Account" for "Account.Foo"); nullptr when none does.
const Namespace* enclosing(const std::vector<Namespace>& spaces, std::string_view scope, int line,
                           bool nested) {
  const Namespace* best = nullptr;
  for (const auto& space : spaces) {
    const std::string& own = space.member_scope;
    bool fits = scope == own || (nested && scope.size() > own.size() && scope.starts_with(own) &&
                                 scope[own.size()] == '.');
    if (fits && holds_line(*space.symbol, line) &&
        (!best || space.symbol->line >= best->symbol->line))
      best = &space;
  }
  return best;
}

// The classes and modules of `symbols` in line order, each named as Ruby names it: the enclosing
// one's name, the namespace written in its declaration, its own name.
std::vector<Namespace> namespaces(std::vector<ctags::Symbol>& symbols) {
  std::vector<ctags::Symbol*> types;
  for (auto& s : symbols)
    if (holds_types(s)) types.push_back(&s);
  std::stable_sort(types.begin(), types.end(), [](const ctags::Symbol* a, const ctags::Symbol* b) {
    return a->line < b->line;
  });
  std::vector<Namespace> out;
  out.reserve(types.size());
  for (ctags::Symbol* t : types) {
    const Namespace* outer = enclosing(out, t->scope, t->line, true);
    std::string_view written = t->scope;
    if (outer) written.remove_prefix(std::min(written.size(), outer->member_scope.size() + 1));
    std::string scope = join_names(
        {outer ? std::string_view(outer->ruby_name) : "", ruby_form(written)}, NAMESPACE_SEPARATOR);
    t->fqn = join_names({scope, t->name}, NAMESPACE_SEPARATOR);
    t->scope = scope;
    out.push_back({t,
                   join_names({outer ? std::string_view(outer->member_scope) : "", t->name}, "."),
                   t->fqn});
  }
  return out;
}

// Names every symbol of a file in Ruby's form: a class or module by the namespaces that hold it
// (`Account::Syncer`, also for `class Account::Syncer`), a constant joined to its owner by "::",
// a method or any other member by "." (`Account::Syncer.perform`); a method at the top level of a
// file by its name alone. The scope of each becomes the name of its owner. A parent, which ctags
// writes with dots (`ActiveRecord.Base`), is written in Ruby's form (`ActiveRecord::Base`).
void correct(std::vector<ctags::Symbol>& symbols) {
  std::vector<Namespace> spaces = namespaces(symbols);
  for (auto& s : symbols)
    for (auto& parent : s.inherits) parent = ruby_form(parent);
  for (auto& s : symbols) {
    if (holds_types(s)) continue;
    const Namespace* owner = enclosing(spaces, s.scope, s.line, false);
    std::string scope = owner ? owner->ruby_name : ruby_form(s.scope);
    std::string_view separator = s.kind == "constant" ? NAMESPACE_SEPARATOR : ".";
    s.fqn = join_names({scope, s.name}, separator);
    s.scope = std::move(scope);
  }
}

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

const SymbolRules SYMBOL_RULES{.read_source = read_source, .correct = correct};

}  // namespace talmeq_ostrel::lang::ruby
