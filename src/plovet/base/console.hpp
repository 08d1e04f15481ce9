#pragma once
// The console writer: prints text with bracketed style markup ("[red]Error:[/red] ") as ANSI
// colours on a terminal with NO_COLOR unset, and as plain text otherwise.
//
// Markup rules:
// - A style tag is "[" + one or more style words separated by single blanks + "]". The words are
//   red, yellow, green, cyan, bold and dim, so "[bold cyan]" and "[bold yellow]" are tags.
// - A closer is "[/" + the same words + "]" and ends the innermost open style with those words;
//   "[/]" ends the innermost open style, whatever it is.
// - Any other bracketed text ("[ok]", "[i]", "[1/3]", "[UPPER_TOKEN]"), and a closer that matches
//   no open style, prints exactly as it stands.
// - "\[" prints "[" and "\\" prints "\"; a backslash before any other character prints as it is.
// Styles still open at the end of the text are closed there.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace plovet::base {

class Console {
 public:
  // Writes to `out`; colour follows `color` when given, else is on only when `out` is std::cout,
  // standard output is a terminal and NO_COLOR is unset or empty (see auto_color).
  explicit Console(std::ostream& out, std::optional<bool> color = std::nullopt);
  // Writes to std::cout, with colour decided as above.
  Console();

  // Renders `markup` and writes it followed by `end` (written as it is, not read as markup), then
  // flushes. Writes to the same stream object every time, so it keeps its order with other output
  // on that stream.
  void print(std::string_view markup, std::string_view end = "\n");
  bool color() const { return color_; }

 private:
  std::ostream* out_;
  bool color_;
};

// Whether automatic colour is on: true only when the output is a terminal and `no_color_value`
// (the value of the NO_COLOR environment variable, nullptr when unset) is unset or empty, as the
// NO_COLOR convention has it.
bool auto_color(bool to_terminal, const char* no_color_value);

// The markup rendered: styles as ANSI SGR codes when `color` (closing a style resets and re-applies
// the styles still open), else with the style tags and closers removed. Never throws on any input.
std::string render_markup(std::string_view markup, bool color);

// `text` made inert inside markup: every "\" becomes "\\" and every "[" becomes "\[". The result
// renders back to exactly `text`, and it changes nothing in how markup around it is read (a
// backslash at its end cannot escape a tag that follows).
std::string escape_markup(std::string_view text);

}  // namespace plovet::base
