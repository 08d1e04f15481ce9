// TypeScript's query of definitions (grammar.hpp; captures as lang/common/grammar.hpp says), the
// same for both dialects.

#include "talmeq_ostrel/lang/typescript/grammar.hpp"

extern "C" const TSLanguage* tree_sitter_typescript(void);
extern "C" const TSLanguage* tree_sitter_tsx(void);

namespace talmeq_ostrel::lang::typescript {

namespace {

// A declarator bound to a function is a function: its pattern comes before the constant's and
// the variable's.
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
(_ (class_heritage (extends_clause value: (_) @inherits))) @definition
(_ (class_heritage (implements_clause (_) @inherits))) @definition
(interface_declaration (extends_type_clause type: (_) @inherits)) @definition
(_ (accessibility_modifier) @access) @definition
)scm";

}  // namespace

const Grammar TYPESCRIPT_GRAMMAR{.language = tree_sitter_typescript, .definitions = kDefinitions};
const Grammar TSX_GRAMMAR{.language = tree_sitter_tsx, .definitions = kDefinitions};

}  // namespace talmeq_ostrel::lang::typescript
