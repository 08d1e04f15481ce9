#pragma once
// The prompt store: the stage order and prompt fragments of every workflow, compiled into the
// binary from the prompts folder (prompts/<workflow>/order and prompts/<workflow>/<id>.md), and
// the renderer that fills a fragment's Mustache tags with named values.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/errors.hpp"
#include "plovet/base/value.hpp"

namespace plovet::core::prompts {

// A template that cannot be parsed or rendered.
struct RenderError : base::ValueError {
  using base::ValueError::ValueError;
};

// The stage ids of `command`'s workflow in stage order, one per non-blank line of its `order`
// file (white space around an id is dropped). Empty when the workflow has no order file.
// Throws nothing.
std::vector<std::string> get_stage_order(std::string_view command);

// The template text of fragment `fragment_id` of `workflow`. Throws base::FileNotFoundError when
// the store holds no such fragment.
std::string get_prompt_fragment(std::string_view workflow, std::string_view fragment_id);

// `template_text` rendered as a Mustache template. `values` is a dictionary: a member that counts
// as true is given as its text form, any other member as false (so `{{#key}}` opens only for a
// set value and `{{key}}` prints nothing for an unset one). A `{{key}}` tag inserts the value
// quoted for a POSIX shell (base::shell_quote: ordinary values unchanged, anything else as one
// single-quoted word), since fragments put values into command lines that the agent runs; so a
// fragment never wraps a tag in quotes of its own. `{{{key}}}` and `{{& key}}` insert the text
// as it is, for prose and for values that are command lines already. No HTML escaping.
// Throws base::TypeError when `values` is not a dictionary and RenderError when the template
// does not parse.
std::string render_prompt(const std::string& template_text, const base::Value& values);

// The title of a rendered prompt: the rest of the first line that, with white space removed from
// both ends, begins with "# " (number sign, blank), itself trimmed; nullopt when no line does.
// Lines are cut at line feeds only.
std::optional<std::string> heading_title(std::string_view content);

}  // namespace plovet::core::prompts
