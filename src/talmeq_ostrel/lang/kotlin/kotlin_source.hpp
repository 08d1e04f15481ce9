#pragma once
// What ctags' Kotlin parser does not report, read from the source: the visibility each
// declaration writes (`private`, `internal`, `protected`, `public`) and the supertype list of
// each class, interface and object (`class X : Y(), Z`, `object O : I`, `enum class E : I`);
// and the text its parser reads in place of a file it would misread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::kotlin_source {

// One declaration of a Kotlin file: a class, interface, object, function, property (those of a
// primary constructor included) or type alias.
struct Declaration {
  int line = 0;            // 1-based, the line of its name (of `object` for an unnamed companion)
  std::string name;        // as ctags names it: "Companion" for a companion object without a name
  std::string visibility;  // the visibility modifier it writes; "" when none
  std::vector<std::string> parents;  // the supertypes of a class, interface or object as written
                                     // ("Base<T>", "java.io.Serializable"), without call
                                     // arguments nor `by` delegates
  bool is_function = false;          // declared with `fun`
  bool is_const = false;             // a property declared `const val`
};

// `text` with each annotation of a function type (`content: @Composable () -> Unit`) made
// blanks of its length; nullopt when it has none. ctags' Kotlin parser loses the declaration
// such a type is written in (the composable function taking it) and the scopes of what follows.
std::optional<std::string> without_function_type_annotations(std::string_view text);

// `text` with every comment and string literal (templates included) made blanks of the same
// length; line breaks stay, so lines and columns are those of `text`.
std::string code_text(std::string_view text);

// The named declarations of the Kotlin source `text`, in source order. Object expressions
// (`object : Listener { }`) and destructuring declarations are none.
std::vector<Declaration> declarations(std::string_view text);

// Gives each of `symbols` the visibility and parents of the declaration of the same name on its
// line: the visibility written, else "public" for a symbol outside a function body; the parents
// to a class or interface that ctags gave none. A method with no `fun` of its name on its line is
// left out: ctags' Kotlin parser reports the parameters of lambdas (`{ a, b -> }`) as methods.
// Declarations get the tool's shared kinds where ctags' parser calls every `fun` a method and
// every `val` a constant: a `fun` outside a type is a function; a property of a type (one of a
// primary constructor included) is a field, one in a function body a variable; a `const val`, and
// a `val` at the top level, a constant.
void apply(std::vector<ctags::Symbol>& symbols, const std::vector<Declaration>& found);

}  // namespace talmeq_ostrel::kotlin_source
