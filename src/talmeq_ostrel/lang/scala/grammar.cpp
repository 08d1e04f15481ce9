// Scala's query of definitions (grammar.hpp; captures as lang/common/grammar.hpp says).

#include "talmeq_ostrel/lang/scala/grammar.hpp"

// This is the C entry point of the tree-sitter Scala grammar, which GRAMMAR gives as its language.
extern "C" const TSLanguage* tree_sitter_scala(void);

namespace talmeq_ostrel::lang::scala {

namespace {

// Each pattern captures the name node and tags the whole node with a kind. Objects and package
// objects count as classes, traits as interfaces, enum cases as constants, and vals, vars and
// givens as variables. Lambdas are marked @local. The extends clauses of classes, objects, traits
// and enums give @inherits, and an access modifier gives @access.
constexpr std::string_view kDefinitions = R"scm(
(package_clause name: (package_identifier) @name) @definition.package
(trait_definition name: (identifier) @name) @definition.interface
(enum_definition name: (identifier) @name) @definition.enum
(class_definition name: (identifier) @name) @definition.class
(object_definition name: (identifier) @name) @definition.class
(package_object name: (identifier) @name) @definition.class
(simple_enum_case name: (identifier) @name) @definition.constant
(full_enum_case name: (identifier) @name) @definition.constant
(function_definition name: (identifier) @name) @definition.function
(function_declaration name: (identifier) @name) @definition.function
(val_definition pattern: (identifier) @name) @definition.variable
(var_definition pattern: (identifier) @name) @definition.variable
(val_declaration name: (identifier) @name) @definition.variable
(var_declaration name: (identifier) @name) @definition.variable
(given_definition name: (identifier) @name) @definition.variable
(type_definition name: (type_identifier) @name) @definition.type
(lambda_expression) @local
[(class_definition extend: (extends_clause (_) @inherits))
 (object_definition extend: (extends_clause (_) @inherits))
 (trait_definition extend: (extends_clause (_) @inherits))
 (enum_definition extend: (extends_clause (_) @inherits))] @definition
(_ (modifiers (access_modifier) @access)) @definition
)scm";

}  // namespace

const Grammar GRAMMAR{.language = tree_sitter_scala, .definitions = kDefinitions};

}  // namespace talmeq_ostrel::lang::scala
