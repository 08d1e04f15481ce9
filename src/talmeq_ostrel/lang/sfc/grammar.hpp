#pragma once
// Single-file components (Vue's .vue, Svelte's .svelte): their `<script>` blocks (`<script setup>`
// and Svelte's `<script context="module">` included) are read with TypeScript's grammars, by the
// block's `lang` attribute ("tsx" and "jsx" with TSX's, any other JavaScript or TypeScript with
// TypeScript's), at their own places in the file, so every line number is the file's own. Each
// file also defines the component named by its file name (kind "component"). The markup around
// the blocks is no code of the grammar; its identifiers are counted as uses as the file's text
// is.

#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/grammar.hpp"

namespace talmeq_ostrel::lang::sfc {

// The script blocks of `text`, in file order: the bytes between each `<script ...>` tag and its
// `</script>` (or the end of the text when it is not closed), each with the grammar of its
// `lang`. A block whose `lang` is no JavaScript or TypeScript (`lang="coffee"`) is left out, and so
// is a `<script` in an HTML comment.
std::vector<GrammarBlock> script_blocks(std::string_view text);

// The local directives a Vue file's template uses: each attribute `v-name` that is no built-in
// directive (`v-if`, `v-for`, `v-model`, ...) stands for the script's camel-case variable with the
// `v` prefix (`v-auto-focus` -> "vAutoFocus"), which `<script setup>` makes a directive without
// naming it again. For the identifier counts.
std::vector<std::string> directive_uses(std::string_view text);

extern const Grammar GRAMMAR;

}  // namespace talmeq_ostrel::lang::sfc
