// Swift's query of definitions (grammar.hpp; captures as lang/common/grammar.hpp says).

#include "talmeq_ostrel/lang/swift/grammar.hpp"

extern "C" const TSLanguage* tree_sitter_swift(void);

namespace talmeq_ostrel::lang::swift {

namespace {

// The first pattern that defines a node gives its kind: enums and extensions before the
// class_declaration of every other kind (class, struct, actor).
constexpr std::string_view kDefinitions = R"scm(
(class_declaration declaration_kind: "enum" name: (type_identifier) @name) @definition.enum
(class_declaration declaration_kind: "extension" name: (user_type) @name) @definition.extension
(class_declaration name: (type_identifier) @name) @definition.class
(protocol_declaration name: (type_identifier) @name) @definition.interface
(function_declaration name: (simple_identifier) @name) @definition.function
(protocol_function_declaration name: (simple_identifier) @name) @definition.function
(init_declaration "init" @name) @definition.function
(property_declaration name: (pattern bound_identifier: (simple_identifier) @name)) @definition.variable
(protocol_property_declaration name: (pattern bound_identifier: (simple_identifier) @name)) @definition.variable
(enum_entry name: (simple_identifier) @name @definition.constant)
(typealias_declaration name: (type_identifier) @name) @definition.type
(lambda_literal) @local
[(class_declaration (inheritance_specifier inherits_from: (_) @inherits))
 (protocol_declaration (inheritance_specifier inherits_from: (_) @inherits))] @definition
(_ (modifiers (visibility_modifier) @access)) @definition
)scm";

// The names of the enclosing types and the symbol's: Swift names a nested type so within its
// module.
std::string qualified_name(const ctags::Symbol& s, const NameContext&) {
  return join_names({s.scope, s.name}, ".");
}

}  // namespace

const Grammar GRAMMAR{.language = tree_sitter_swift, .definitions = kDefinitions};
const SymbolRules SYMBOL_RULES{.qualified_name = qualified_name};

}  // namespace talmeq_ostrel::lang::swift
