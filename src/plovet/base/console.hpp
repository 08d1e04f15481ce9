#pragma once
// The console writer: prints text with bracketed style markup ("[red]Error:[/red] ") as ANSI
// colours on a terminal with NO_COLOR unset, and as plain text otherwise.

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace plovet::base {

// Known styles: red, yellow, green, bold, dim, "bold cyan", "bold yellow" and their closers
// ("[/red]", or "[/]" for the innermost open style). A bracketed word that is not a known style
// ("[ok]", "[i]") prints as it stands. "\[" prints a literal "[".
class Console {
 public:
  // Writes to `out`; colour follows `color` when given, else is on only when `out` is std::cout
  // on a terminal and NO_COLOR is unset.
  explicit Console(std::ostream& out, std::optional<bool> color = std::nullopt);
  // Writes to standard output.
  Console();

  // Renders `markup` and writes it followed by `end`, then flushes.
  void print(std::string_view markup, std::string_view end = "\n");
  bool color() const { return color_; }

 private:
  std::ostream* out_;
  bool color_;
};

// The markup rendered: with ANSI escape codes when `color`, else with the known style tags removed.
std::string render_markup(std::string_view markup, bool color);

// `text` made safe to place inside markup: every "[" becomes "\[" so that nothing in it is read as
// a style tag.
std::string escape_markup(std::string_view text);

}  // namespace plovet::base
