#pragma once
// The `do ... end` blocks of an Elixir file: the modules it defines (`defmodule`, `defprotocol`,
// `defimpl`) with their full names and the lines they span, the functions and the ExUnit tests
// whose bodies are blocks, and the words that open and close blocks on a line, which the
// readers of imports and routes share.

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::lang::elixir {

enum class BlockKind { module, protocol, def, test };

// A block the file defines something by: a module, a protocol (or its implementation, a
// module), a function or a test.
struct Block {
  BlockKind kind = BlockKind::module;
  // A module's full name, a nested module's joined to its parent's (`Hexpm.Accounts.User`,
  // `Hexpm.Accounts.User.NotFoundError`; `Size.Map` for `defimpl Size, for: Map`); a function's
  // or a test's name.
  std::string name;
  std::string parent;  // the full name of the module it lies in; "" at the top level
  // What a module declares it takes after, as written: its `@behaviour`s, the modules it `use`s,
  // the protocol it implements.
  std::vector<std::string> parents;
  int line = 0;      // 1-based line of its head
  int end_line = 0;  // the line of its `end`; the last line of the file when it has none
};

// A word of a line that opens a block (`do`, `fn`) or closes one (`end`).
struct BlockMark {
  bool opens = false;
  size_t at = 0;
};

// `line` with the text of its sigils blanked (`~r/"/`, `~w(do end)`, `~s|...|`) and the
// character of each character literal (`?"`, `?#`) replaced, so that what they hold reads as
// neither code nor the quote of a string; as long as `line`. Sigils quoted with `"` or `'` are
// strings and left as they are.
std::string plain_line(std::string_view line);

// The marks of one line of code, in order: the words `do` and `fn` (not the keyword `do:`, an
// atom or a field) and `end`, outside strings and comments.
std::vector<BlockMark> block_marks(std::string_view line);

// The blocks of `text` in the order their heads stand; a head whose `do` stands on a later line
// (arguments over several lines) opens that `do`'s block.
std::vector<Block> read_blocks(std::string_view text);

// The innermost module block of `blocks` whose lines hold `line`; nullptr when none does.
const Block* module_at(const std::vector<Block>& blocks, int line);

// The module name written at the start of `s` ("Hexpm.Accounts.User" of "Hexpm.Accounts.User.get",
// "__MODULE__.Error"); "" when none is.
std::string_view module_name_at(std::string_view s);

// `written` as a full name inside the module `outer`: `__MODULE__` stands for `outer`.
std::string full_name(std::string_view written, std::string_view outer);

// Whether `c` may stand in an Elixir name (a letter, digit, "_", or "?"/"!" at its end).
bool is_name_char(char c);

}  // namespace talmeq_ostrel::lang::elixir
