// The blocks of Elixir source: where modules, functions and tests end, and what opens no block.

#include "talmeq_ostrel/lang/elixir/blocks.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::lang::elixir {
namespace {

using V = std::vector<std::string>;

// "name line-end" of each block of `text`, with its parents after a ":" when it has any.
V blocks_of(const std::string& text) {
  V out;
  for (const auto& b : read_blocks(text)) {
    std::string item = b.name + " " + std::to_string(b.line) + "-" + std::to_string(b.end_line);
    // Parents follow in the order they are written, each after " <", so the module that `use`s
    // GenServer and then declares `@behaviour A.Store` reads "A.B 1-16 <GenServer <A.Store".
    for (const auto& parent : b.parents) item += " <" + parent;
    out.push_back(item);
  }
  return out;
}

// Each case must yield exactly its listed blocks. The bodies of `describe` and `quote do` close at
// their `end` but are not listed, and no `do`, `end` or quote held in a sigil or character literal
// may shift an end line.
TEST(ElixirBlocks, EndsAreFoundPastWhatOpensNoBlock) {
  struct Case {
    const char* what;
    std::string text;
    V blocks;
  };
  const Case cases[] = {
      {"one-line definitions and fn ... end on one line",
       "defmodule A do\n  def f(x), do: x\n  def g(l) do\n    Enum.map(l, fn x -> x end)\n"
       "  end\nend\n",
       {"A 1-6", "g 3-5"}},
      {"a heredoc and a comment that say end",
       "defmodule A do\n  @doc \"\"\"\n  end\n  \"\"\"\n  def f do # end\n    :ok\n  end\nend\n",
       {"A 1-8", "f 5-7"}},
      {"sigils and character literals that hold quotes or block words",
       "defmodule A do\n  def f(<<?\", rest::binary>>) do\n    rest\n  end\n"
       "  def g(t) do\n    if t =~ ~r/\\srel=\"/ do\n      t\n    end\n  end\n"
       "  def h, do: ~w(do end)\n  def i(u) do\n    ~s(see #{link(u)}, if you do)\n  end\nend\n",
       {"A 1-14", "f 2-4", "g 5-9", "i 11-13"}},
      {"a head whose do stands on a later line",
       "defmodule A do\n  def f(\n        a,\n        b\n      ) do\n    a + b\n  end\nend\n",
       {"A 1-8", "f 2-7"}},
      {"nested modules, __MODULE__ and an implementation of the enclosing module",
       "defmodule A.B do\n  use GenServer\n  @behaviour A.Store\n"
       "  defmodule C do\n  end\n  defmodule __MODULE__.D do\n  end\n"
       "  defimpl String.Chars do\n    def to_string(_), do: \"b\"\n  end\n"
       "  def live_view do\n    quote do\n      use Phoenix.LiveView\n    end\n  end\nend\n",
       {"A.B 1-16 <GenServer <A.Store", "A.B.C 4-5", "A.B.D 6-7",
        "String.Chars.A.B 8-10 <String.Chars", "live_view 11-15"}},
      {"ExUnit tests and a describe around them",
       "defmodule ATest do\n  describe \"f\" do\n    test \"works\", %{conn: c} do\n"
       "      assert c\n    end\n  end\nend\n",
       {"ATest 1-7", "works 3-5"}},
  };
  // The case's `what` is printed with a failure to name the case that broke.
  for (const auto& c : cases) EXPECT_EQ(blocks_of(c.text), c.blocks) << c.what;
}

}  // namespace
}  // namespace talmeq_ostrel::lang::elixir
