/*
 * Tests the markup renderer, the escaper, the colour decision and the Console writer. Tables of
 * input and expected output drive render_markup in plain and in colour mode. escape_markup is
 * checked by rendering awkward strings back and by wrapping them between a tag and its closer. The
 * colour decision is tested three ways: directly through auto_color, through a Console on a string
 * stream, and end to end in a forked child whose standard output is a pseudo-terminal.
 */
#include "plovet/base/console.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace plovet::base {
namespace {

using plovet::testing::EnvGuard;

// One markup input and the exact text render_markup must return for it.
struct RenderCase {
  std::string markup;
  std::string expected;
};

// In plain mode tags and closers vanish and every other bracket stays. For example, in
// "[[red]x[/red]]" the first "[" runs to the first "]", so its content is "[red". That is no tag,
// so the "[" prints as text, the scan moves on one character, and "[red]" then reads as a tag.
TEST(ConsoleMarkup, PlainRenderingRemovesStylesAndKeepsOtherBrackets) {
  const RenderCase cases[] = {
      {"[red]Error:[/red] boom", "Error: boom"},
      {"[yellow]Warning:[/yellow] Stage 'x' not found", "Warning: Stage 'x' not found"},
      {"\n[bold cyan]Default Constitution Principles:[/bold cyan]\n",
       "\nDefault Constitution Principles:\n"},
      {"  [bold yellow]Quality:[/bold yellow]", "  Quality:"},
      {"    [green][ok][/green] [bold]Name[/bold] - desc", "    [ok] Name - desc"},
      {"[dim][i] Applied default constitution principles.[/dim]\n",
       "[i] Applied default constitution principles.\n"},
      {"[cyan]c[/cyan]", "c"},
      {"[red]a[/]b", "ab"},
      {"[red]never closed", "never closed"},
      {"[bold]a[red]b[/bold]c[/red]", "abc"},
      // Not styles: printed as they stand.
      {"[1/3] step", "[1/3] step"},
      {"[UPPER_TOKEN] and [ok] and [i]", "[UPPER_TOKEN] and [ok] and [i]"},
      {"[RED]x[/RED]", "[RED]x[/RED]"},
      {"[bold  cyan]x", "[bold  cyan]x"},
      {"[ bold]x", "[ bold]x"},
      {"[bold ok]x", "[bold ok]x"},
      {"[]", "[]"},
      {"[/]", "[/]"},
      {"[/red] nothing open", "[/red] nothing open"},
      {"[red]a[/yellow]b[/red]", "a[/yellow]b"},
      {"[red]a[/ok]", "a[/ok]"},
      {"[red", "[red"},
      {"a]b", "a]b"},
      {"[[red]x[/red]]", "[x]"},
      {"[red\n]x", "[red\n]x"},
      // Backslashes.
      {"\\[red]x", "[red]x"},
      {"\\\\[red]x[/red]", "\\x"},
      {"a\\\\b", "a\\b"},
      {"specs\\001-x", "specs\\001-x"},
      {"trailing\\", "trailing\\"},
      // Bytes that are not UTF-8 pass through.
      {"\xff[red]\xfe[/red]", "\xff\xfe"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(render_markup(c.markup, false), c.expected) << c.markup;
}

// A closer writes a reset, then one SGR sequence of every style still open, in opening order. For
// example, in "[red]a[green]b[red]c[/red]d" the "[/red]" removes the innermost red, which leaves
// red and green open, so it writes "\x1b[0m\x1b[31;32m".
TEST(ConsoleMarkup, ColourRenderingUsesSgrCodesAndReappliesOpenStylesOnClose) {
  const RenderCase cases[] = {
      {"[red]Error:[/red] x", "\x1b[31mError:\x1b[0m x"},
      {"[yellow]w[/yellow]", "\x1b[33mw\x1b[0m"},
      {"[green]g[/green]", "\x1b[32mg\x1b[0m"},
      {"[dim][i] x[/dim]", "\x1b[2m[i] x\x1b[0m"},
      {"[bold cyan]T[/bold cyan]", "\x1b[1;36mT\x1b[0m"},
      {"[bold yellow]a[/]", "\x1b[1;33ma\x1b[0m"},
      {"[bold]a[red]b[/red]c[/bold]", "\x1b[1ma\x1b[31mb\x1b[0m\x1b[1mc\x1b[0m"},
      {"[bold]a[red]b[/bold]c[/red]", "\x1b[1ma\x1b[31mb\x1b[0m\x1b[31mc\x1b[0m"},
      {"[red]a[green]b[red]c[/red]d", "\x1b[31ma\x1b[32mb\x1b[31mc\x1b[0m\x1b[31;32md\x1b[0m"},
      {"[green]unclosed", "\x1b[32munclosed\x1b[0m"},
      {"[/] [ok] plain", "[/] [ok] plain"},
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(render_markup(c.markup, true), c.expected) << c.markup;
}

// Each string is escaped and then rendered in both modes; the result must be the original bytes,
// including an embedded NUL and bytes that are not UTF-8.
TEST(ConsoleMarkup, EscapedTextRendersBackExactlyAndLeavesSurroundingMarkupIntact) {
  const std::string nasty[] = {
      "",
      "plain",
      "[red]",
      "[/red]",
      "[/]",
      "[bold cyan]x[/bold cyan]",
      "[ok]",
      "[1/3]",
      "\\",
      "\\\\",
      "\\[red]",
      "\\\\[red]",
      "\\\\\\[/red]",
      "trailing\\",
      "ends with [",
      "[",
      "]",
      "[[",
      "]]",
      "a\\b",
      "path\\to\\[dim]file",
      "C:\\",
      "\x1b[31mraw\x1b[0m",
      "\xc3\xbc[red]\xff",
      std::string("nul\0[red]", 9),
  };
  for (const auto& text : nasty) {
    const std::string escaped = escape_markup(text);
    EXPECT_EQ(render_markup(escaped, false), text) << escaped;
    EXPECT_EQ(render_markup(escaped, true), text) << escaped;
    // Placed between a tag and its closer, the text neither swallows the closer nor adds styles.
    const std::string wrapped = "[red]" + escaped + "[/red][green]after[/green]";
    // "trailing\\" escapes to "trailing\\\\", so its last backslash is used up by the pair before
    // "[/red]" and the closer still closes red.
    EXPECT_EQ(render_markup(wrapped, false), text + "after") << wrapped;
    EXPECT_EQ(render_markup(wrapped, true), "\x1b[31m" + text + "\x1b[0m\x1b[32mafter\x1b[0m")
        << wrapped;
  }
}

// Only a set, non-empty NO_COLOR turns colour off, so "0" turns it off too, while an empty value
// counts as unset.
TEST(ConsoleColourDecision, NoColorSetAndNonEmptyTurnsColourOff) {
  struct Case {
    bool to_terminal;
    const char* no_color;
    bool expected;
  };
  const Case cases[] = {
      {true, nullptr, true},   {true, "", true},   {true, "1", false},  {true, "0", false},
      {false, nullptr, false}, {false, "", false}, {false, "1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(auto_color(c.to_terminal, c.no_color), c.expected)
        << c.to_terminal << " " << (c.no_color ? c.no_color : "(unset)");
  }
}

// With NO_COLOR unset, a string stream still gets no automatic colour, because that needs the
// stream to be std::cout; an explicit colour argument overrides the decision either way.
TEST(ConsoleColourDecision, StreamOtherThanStdoutIsPlainUnlessAsked) {
  EnvGuard no_color("NO_COLOR", std::nullopt);
  std::ostringstream out;
  EXPECT_FALSE(Console(out).color());
  EXPECT_TRUE(Console(out, true).color());
  EXPECT_FALSE(Console(out, false).color());
}

// Runs a default Console in a child whose standard output is a pseudo-terminal, with NO_COLOR
// set to `no_color` (unset when nullptr). Returns what the terminal received.
std::string print_on_terminal(const char* no_color) {
  // A failure here is recorded but the function carries on, so the expectation in the calling test
  // fails as well.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    ADD_FAILURE() << "no pseudo-terminal";
  const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  EXPECT_GE(slave, 0);
  const pid_t pid = ::fork();
  // The child sets NO_COLOR and points descriptor 1 at the terminal before it builds the Console,
  // because the constructor reads both of them.
  if (pid == 0) {
    if (no_color)
      ::setenv("NO_COLOR", no_color, 1);
    else
      ::unsetenv("NO_COLOR");
    ::dup2(slave, STDOUT_FILENO);
    Console console;
    console.print("[red]x[/red]", "|");
    // _Exit skips the exit handlers and static destructors of the forked copy of the test process;
    // print has already flushed the output.
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string received;
  // Each poll waits at most five seconds, and reading stops once the "|" end marker has arrived.
  pollfd ready{master, POLLIN, 0};
  char buf[256];
  // The parent still holds the terminal's other end open, so the data waits in the buffer.
  while (received.find('|') == std::string::npos && ::poll(&ready, 1, 5000) == 1) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;
    received.append(buf, static_cast<std::size_t>(n));
  }
  ::close(slave);
  ::close(master);
  return received;
}

TEST(ConsoleColourDecision, DefaultConsoleColoursOnlyOnATerminalWithoutNoColor) {
  // The end string is "|" rather than a newline, since the terminal's default output processing
  // would turn "\n" into "\r\n".
  EXPECT_EQ(print_on_terminal(nullptr), "\x1b[31mx\x1b[0m|");
  EXPECT_EQ(print_on_terminal(""), "\x1b[31mx\x1b[0m|");
  EXPECT_EQ(print_on_terminal("1"), "x|");
}

TEST(Console, PrintWritesRenderedTextThenEndVerbatim) {
  std::ostringstream plain;
  // Three prints share one stream: "[path]" is not a style so it stays, and the end string
  // "[red]\n" is written without being read as markup.
  Console(plain, false).print("[red]Error:[/red] bad [path]");
  Console(plain, false).print("[bold]no end[/bold]", "");
  Console(plain, false).print("", "[red]\n");
  EXPECT_EQ(plain.str(), "Error: bad [path]\nno end[red]\n");

  std::ostringstream coloured;
  Console(coloured, true).print("[red]Error:[/red] x");
  EXPECT_EQ(coloured.str(), "\x1b[31mError:\x1b[0m x\n");
}

TEST(Console, DefaultConsoleKeepsOrderWithOtherStdoutWriters) {
  std::ostringstream captured;
  // The default Console keeps &std::cout, so redirecting its buffer sends both kinds of writes
  // into one capture. NO_COLOR is set to "1" because standard output may itself be a terminal
  // during the test run.
  std::streambuf* saved = std::cout.rdbuf(captured.rdbuf());
  {
    EnvGuard no_color("NO_COLOR", "1");
    Console console;
    std::cout << "block 1\n";
    console.print("[yellow]Warning:[/yellow] middle");
    std::cout << "block 2\n";
  }
  // The buffer is restored after EnvGuard's scope has ended and before the check, so a failing
  // expectation still prints to the real standard output.
  std::cout.rdbuf(saved);
  EXPECT_EQ(captured.str(), "block 1\nWarning: middle\nblock 2\n");
}

}  // namespace
}  // namespace plovet::base
