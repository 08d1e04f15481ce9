// TypeScript's query of definitions (grammar.hpp; captures as lang/common/grammar.hpp says), the
// same for both dialects.

#include "talmeq_ostrel/lang/typescript/grammar.hpp"

extern "C" const TSLanguage* tree_sitter_typescript(void);
extern "C" const TSLanguage* tree_sitter_tsx(void);

namespace talmeq_ostrel::lang::typescript {

namespace {

// A declarator bound to a function is a function: its pattern comes before the constant's and
// the variable's. Each name a destructuring declares is a symbol of its own; what an arrow
// function or a function expression holds is no symbol (a callback's locals).
constexpr std::string_view kDefinitions = R"scm(
(function_declaration name: (identifier) @name) @definition.function
(generator_function_declaration name: (identifier) @name) @definition.function
(class_declaration name: (type_identifier) @name) @definition.class
(abstract_class_declaration name: (type_identifier) @name) @definition.class
(interface_declaration name: (type_identifier) @name) @definition.interface
(type_alias_declaration name: (type_identifier) @name) @definition.type
(enum_declaration name: (identifier) @name) @definition.enum
(method_definition name: (property_identifier) @name) @definition.method
(public_field_definition name: (property_identifier) @name) @definition.variable
(variable_declarator name: (identifier) @name value: [(arrow_function) (function_expression)]) @definition.function
(lexical_declaration "const" (variable_declarator name: (identifier) @name) @definition.constant)
(variable_declarator name: (identifier) @name) @definition.variable
(lexical_declaration "const" (variable_declarator name: (object_pattern [
  (shorthand_property_identifier_pattern) @name @definition.constant
  (object_assignment_pattern left: (shorthand_property_identifier_pattern) @name @definition.constant)
  (pair_pattern value: (identifier) @name @definition.constant)])))
(lexical_declaration "const" (variable_declarator name: (array_pattern (identifier) @name @definition.constant)))
(variable_declarator name: (object_pattern [
  (shorthand_property_identifier_pattern) @name @definition.variable
  (object_assignment_pattern left: (shorthand_property_identifier_pattern) @name @definition.variable)
  (pair_pattern value: (identifier) @name @definition.variable)]))
(variable_declarator name: (array_pattern (identifier) @name @definition.variable))
(arrow_function) @local
(function_expression) @local
[(class_declaration (class_heritage (extends_clause value: (_) @inherits)))
 (abstract_class_declaration (class_heritage (extends_clause value: (_) @inherits)))] @definition
[(class_declaration (class_heritage (implements_clause (_) @inherits)))
 (abstract_class_declaration (class_heritage (implements_clause (_) @inherits)))] @definition
(interface_declaration (extends_type_clause type: (_) @inherits)) @definition
(_ (accessibility_modifier) @access) @definition
)scm";

}  // namespace

const Grammar TYPESCRIPT_GRAMMAR{.language = tree_sitter_typescript, .definitions = kDefinitions};
const Grammar TSX_GRAMMAR{.language = tree_sitter_tsx, .definitions = kDefinitions};

}  // namespace talmeq_ostrel::lang::typescript
