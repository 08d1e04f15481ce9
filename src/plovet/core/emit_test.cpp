/*
 * Checks the framed text blocks of emit against exact expected output. Table-driven tests cover
 * the frame constants, the padding of _format_box_line, the line breaking of _wrap_content and the
 * open-right lines of _format_text_line. Golden-string tests then fix each block's full layout,
 * including which optional parts vanish when empty. The last tests check that a failed write
 * reaches the caller as base::OSError and that every block is flushed exactly once, after its
 * bottom frame line.
 */
#include "plovet/core/emit.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"

namespace plovet::core::emit {
namespace {

using base::cp_length;

std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The frame line is "+", 66 "-", "+": 68 ASCII characters, so bytes equal code points. A default
// box line is "| " + 64 + " |", also 68, so sides and corners line up.
TEST(EmitFrameTest, FrameLinesAreSixtyEightCharactersWide) {
  EXPECT_EQ(BOX_TOP, "+------------------------------------------------------------------+");
  EXPECT_EQ(BOX_TOP.size(), 68u);
  EXPECT_EQ(BOX_BOTTOM, BOX_TOP);
  EXPECT_EQ(BOX_SIDE, "|");
}

// One _format_box_line case; the width is given per case so a narrow frame (5) can be tested too.
struct BoxLineCase {
  std::string text;
  size_t width;
  std::string expected;
};

// The text is never cut: x70 comes out 74 code points wide (2 + 70 + 2). Padding fills only up to
// the width.
TEST(EmitFrameTest, BoxLinePadsByCodePointsAndNeverCuts) {
  const std::string x64 = repeat("x", 64);
  const std::string x70 = repeat("x", 70);
  const BoxLineCase cases[] = {
      {"", 64, "|                                                                  |"},
      {"abc", 64, "| abc                                                              |"},
      {x64, 64, "| " + x64 + " |"},
      {x70, 64, "| " + x70 + " |"},
      // Three two-byte characters count as three: 61 blanks of padding.
      {"\u00e9\u00e8\u00ea", 64, "| \u00e9\u00e8\u00ea" + repeat(" ", 61) + " |"},
      // A tab counts as one character and a line feed stays inside the line.
      {"a\tb\nc", 64, "| a\tb\nc" + repeat(" ", 59) + " |"},
      {"ab", 5, "| ab    |"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(_format_box_line(c.text, c.width), c.expected);
  }
  // Three two-byte characters are 6 bytes but count as 3, so 61 blanks of padding give 2 + 3 + 61
  // + 2 = 68 code points.
  EXPECT_EQ(cp_length(_format_box_line("\u00e9\u00e8\u00ea")), 68u);
  EXPECT_EQ(cp_length(_format_box_line(x70)), 74u);
}

// One _wrap_content case; `width` defaults to the box width 64.
struct WrapCase {
  std::string name;
  std::string content;
  std::vector<std::string> expected;
  size_t width = 64;
};

TEST(EmitWrapTest, BreaksContentIntoBoxLines) {
  const std::string w31 = repeat("a", 31), w32 = repeat("b", 32), w60 = repeat("c", 60);
  const std::string w70 = repeat("d", 70);
  // Fits in 64 code points, so its leading blanks and trailing tab and blanks are not touched by
  // the word joining.
  const std::string fits64 = "    " + repeat("e", 56) + "  \t ";  // 64 characters, kept verbatim
  // One code point over 64, so it is wrapped. Both words are 30 long: 30 + 30 + 1 = 61 exceeds the
  // room of 60 left after the 4-blank indent, so they go on two indented lines.
  const std::string over65 = "    " + repeat("f", 30) + " " + repeat("g", 30);  // 65 characters
  const std::string e64 = repeat("\u00e9", 64);
  const std::string e65 = repeat("\u00e9", 32) + " " + repeat("\u00e9", 32);
  // Several cases rest on trimming after each join. Split at single blanks, "alpha   beta" yields
  // empty words, and each is absorbed by the trim. A carriage return is dropped when the word is
  // joined onto a line but kept when the word starts a fresh line. With width 5, "aa bb" is
  // exactly 2 + 2 + 1 = 5, so "cc" moves down.
  const WrapCase cases[] = {
      {"empty content gives one empty line", "", {""}},
      {"every line feed splits, empty pieces kept", "a\n\nb\n", {"a", "", "b", ""}},
      {"a piece of 64 keeps its white space", fits64, {fits64}},
      {"a wrapped piece keeps its indent on every line",
       over65,
       {"    " + repeat("f", 30), "    " + repeat("g", 30)}},
      {"words join up to exactly the width",
       w31 + " " + w32 + " five5",
       {w31 + " " + w32, "five5"}},
      {"an over-long word stands alone uncut", "ab " + w70 + " cd", {"ab", w70, "cd"}},
      {"runs of blanks collapse in a wrapped piece", "alpha   beta " + w60, {"alpha beta", w60}},
      {"a wrapped piece of blanks gives nothing", repeat(" ", 100), {}},
      {"a fitting piece of blanks is kept", repeat(" ", 10), {repeat(" ", 10)}},
      {"blanks after a full line start no empty line",
       w31 + " " + w32 + "  x",
       {w31 + " " + w32, "x"}},
      {"carriage returns stay in short pieces", "one\r\ntwo\r", {"one\r", "two\r"}},
      {"a joined word loses its carriage return", "head\r " + w60, {"head", w60}},
      {"a word that starts a line keeps its carriage return", w60 + " tail\r", {w60, "tail\r"}},
      {"tabs do not split words",
       repeat("t", 40) + "\t" + repeat("u", 40),
       {repeat("t", 40) + "\t" + repeat("u", 40)}},
      {"64 two-byte characters fit", e64, {e64}},
      {"65 two-byte characters wrap", e65, {repeat("\u00e9", 32), repeat("\u00e9", 32)}},
      {"a smaller width", "aa bb cc", {"aa bb", "cc"}, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_wrap_content(c.content, c.width), c.expected);
  }
}

// What an agent copies from a prompt stays whole: code blocks, command lines, table rows and
// inline code spans are never broken, and the lines of a list item stay under its text.
TEST(EmitWrapTest, PromptStructureSurvivesWrapping) {
  const std::string prose =
      "Read every report the scan wrote and compare the figures with "
      "the ones the user gave";
  const std::string command =
      "diduvoder enumerate --path=PROJECT > '.analysis/my analysis'/data/enumeration.json";
  const std::string row =
      "| Project path | <absolute path of PROJECT> | written at stage 1 "
      "| kept |";
  // "12. " is a list marker of width 4, so later lines hang 4 blanks deep; "   - " hangs 5. The
  // inline code span holds the quoted path with its inner blank as one word, which stands alone on
  // its own line. The command line stays whole because it starts with the program's name and a
  // blank after its indent. In the last case, indent 40 plus marker 2 is over 32 (half of 64), so
  // the whole piece is split as is. Its 40 leading empty words vanish in the trim, leaving
  // unindented lines.
  const WrapCase cases[] = {
      {"a numbered item hangs under its text",
       "12. " + prose,
       {"12. Read every report the scan wrote and compare the figures",
        "    with the ones the user gave"}},
      {"a nested bullet hangs under its text",
       "   - " + prose,
       {"   - Read every report the scan wrote and compare the figures",
        "     with the ones the user gave"}},
      {"an inline code span is one word",
       "3. Run the enumeration: `" + command + "` and keep it.",
       {"3. Run the enumeration:", "   `" + command + "`", "   and keep it."}},
      {"a command line stays whole", "   " + command + " --extra", {"   " + command + " --extra"}},
      {"a table row stays whole", row + " more cells |", {row + " more cells |"}},
      {"lines of a fenced code block stay whole",
       "```\n" + prose + " " + prose + "\n```\n" + prose,
       {"```", prose + " " + prose, "```",
        "Read every report the scan wrote and compare the figures with", "the ones the user gave"}},
      {"an indent of more than half the width is dropped",
       repeat(" ", 40) + "- " + prose,
       {"- Read every report the scan wrote and compare the figures with",
        "the ones the user gave"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(_wrap_content(c.content, c.width), c.expected);
  }
}

// The word lengths cycle from 1 to 13 (i % 13 + 1). No word is wider than the box, so every line
// comes from joining. The trim leaves no blank at either end, and the trailing blank's empty word
// never becomes a line of its own.
TEST(EmitWrapTest, JoinedLinesNeverExceedTheWidth) {
  std::string content;
  for (int i = 1; i <= 40; ++i) content += repeat("w", static_cast<size_t>(i % 13 + 1)) + " ";
  for (const std::string& line : _wrap_content(content)) {
    EXPECT_LE(cp_length(line), 64u) << line;
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
  }
}

// The minimal layout: top, heading, empty line, content, empty line, NEXT line, bottom. The NEXT
// text is the fallback for a missing next command.
TEST(EmitStageTest, MinimalBlock) {
  std::ostringstream out;
  emit_stage(1, 3, "Setup", "Do it.", {}, out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| STAGE: 1/3 - Setup                                               |
|                                                                  |
| Do it.                                                           |
|                                                                  |
| NEXT: Workflow stage complete                                    |
+------------------------------------------------------------------+
)GOLD");
}

// The golden output lists context entries in the order they are given. A boolean prints as "True"
// through base::text_form, and the OR line follows the NEXT line.
TEST(EmitStageTest, ContextEntriesAndAlternativeCommand) {
  std::ostringstream out;
  Value context = {{"command", "plan"}, {"state_exists", true}, {"chunk", 0}};
  emit_stage(
      2, 5, "Plan the work", "First line of the prompt.\nSecond line.",
      {.next_cmd = "diduvoder plan --stage=3", .alt_cmd = "diduvoder plan", .context = context},
      out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| STAGE: 2/5 - Plan the work                                       |
|                                                                  |
| First line of the prompt.                                        |
| Second line.                                                     |
|                                                                  |
| Context:                                                         |
|   command: plan                                                  |
|   state_exists: True                                             |
|   chunk: 0                                                       |
|                                                                  |
| NEXT: diduvoder plan --stage=3                                   |
|   OR: diduvoder plan                                             |
+------------------------------------------------------------------+
)GOLD");
}

// An empty title still leaves "1/1 - " in the heading. Empty content wraps to one empty line, so
// three blank framed lines stand in a row.
TEST(EmitStageTest, EmptyTitleAndContentKeepTheirLines) {
  std::ostringstream out;
  emit_stage(1, 1, "", "", {}, out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| STAGE: 1/1 -                                                     |
|                                                                  |
|                                                                  |
|                                                                  |
| NEXT: Workflow stage complete                                    |
+------------------------------------------------------------------+
)GOLD");
}

// The OR line is printed only under a given next command. So an alternative alone, or with an
// empty next command, leaves the bare block unchanged. An empty object and a default Value show no
// Context section.
TEST(EmitStageTest, EmptyOptionsBehaveAsAbsent) {
  std::ostringstream bare;
  emit_stage(1, 3, "Setup", "Do it.", {}, bare);
  const StageOptions equivalents[] = {
      {.next_cmd = ""},
      {.alt_cmd = "diduvoder plan"},
      {.next_cmd = "", .alt_cmd = "diduvoder plan"},
      {.context = Value::object()},
      {.context = Value()},
  };
  for (const auto& options : equivalents) {
    std::ostringstream out;
    emit_stage(1, 3, "Setup", "Do it.", options, out);
    EXPECT_EQ(out.str(), bare.str());
  }
}

// A value of several lines (a command of two lines) is listed on one line, its lines joined by
// "; ", so no frame character lands inside it.
TEST(EmitStageTest, ContextValueOfSeveralLinesIsListedOnOneLine) {
  std::ostringstream out;
  // "one\ntwo" is joined to "one; two" by context_value_text before framing. No line feed ends up
  // inside a framed line.
  emit_stage(1, 1, "T", "c", {.context = {{"scope_command", "one\ntwo"}, {"next", "x"}}}, out);
  EXPECT_NE(out.str().find("\n" + _format_box_line("  scope_command: one; two") + "\n"),
            std::string::npos)
      << out.str();
}

// An entry that runs past the frame's right edge (a scope command) is prompt content: like a
// command line of the prompt text it prints without the frame's bar after it, so a copy of the
// command takes no " |" along; a short entry keeps its frame.
TEST(EmitStageTest, ALongContextEntryStandsOpenOnTheRight) {
  // The entry "  scope_command: " (17) plus this command (59) is 76 code points, past 64. It
  // therefore takes the "| " + line form with no right bar. The 9-code-point "  next: x" stays
  // boxed.
  const std::string command = "git log --oneline -n 5 && git diff HEAD~5..HEAD --name-only";
  std::ostringstream out;
  emit_stage(1, 1, "T", "c", {.context = {{"scope_command", command}, {"next", "x"}}}, out);
  EXPECT_NE(out.str().find("\n|   scope_command: " + command + "\n"), std::string::npos)
      << out.str();
  EXPECT_NE(out.str().find("\n" + _format_box_line("  next: x") + "\n"), std::string::npos)
      << out.str();
}

// Wrapped text stays in the frame, but for table rows and lines that run past its right edge,
// which print without the frame's bar after them.
TEST(EmitTextLineTest, TableRowsAndLongLinesStandOpenOnTheRight) {
  const std::string long_line = "diduvoder " + repeat("x", 60);
  // A row counts as a table row whether "|" is at the start or after blanks. A 64-wide line fits
  // exactly and stays boxed. The 70-wide command line is open on the right. The check for a wide
  // line measures `line` alone, so a prefix can push a boxed line past the frame.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", _format_box_line("plain text")},
      {repeat("d", 64), _format_box_line(repeat("d", 64))},
      {"| Item | Value |", "| | Item | Value |"},
      {"  |---|---|", "|   |---|---|"},
      {long_line, "| " + long_line},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(_format_text_line(line), expected) << line;
  // A prefix does not count: a line of the box's width stays boxed behind it.
  EXPECT_EQ(_format_text_line(repeat("d", 64), "  "), _format_box_line("  " + repeat("d", 64)));
}

// The details wrap to a 64-"d" word alone and a 62-"e" word (64 + 62 + 1 is over 64). The "  " is
// added afterwards: the first details line is 66 code points and runs past the frame, while the
// second fills it exactly.
TEST(EmitErrorTest, DetailsAreIndentedAfterWrapping) {
  std::ostringstream out;
  emit_error("Maximum iterations exceeded", "The review workflow has reached its limit.",
             {.recovery_cmd = "diduvoder review --stage=1",
              .details = repeat("d", 64) + " " + repeat("e", 62)},
             out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| ERROR: Maximum iterations exceeded                               |
|                                                                  |
| The review workflow has reached its limit.                       |
|                                                                  |
| Details:                                                         |
|   dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd |
|   eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee |
|                                                                  |
| RECOVERY: diduvoder review --stage=1                             |
+------------------------------------------------------------------+
)GOLD");
}

TEST(EmitErrorTest, WithoutRecoveryTheBlockEndsAfterTheMessage) {
  // Empty details and an empty recovery command count as absent. The block then ends right after
  // the message, with no empty line before the bottom. An empty error type leaves "ERROR: " with
  // its trailing blank.
  for (const ErrorOptions& options :
       {ErrorOptions{}, ErrorOptions{.recovery_cmd = "", .details = ""}}) {
    std::ostringstream out;
    emit_error("", "Something failed.", options, out);
    EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| ERROR:                                                           |
|                                                                  |
| Something failed.                                                |
+------------------------------------------------------------------+
)GOLD");
  }
}

// The summary is always wrapped, and an empty one gives one empty line: top, heading, empty line,
// empty summary line, bottom.
TEST(EmitCompleteTest, DefaultsGiveFiveLines) {
  std::ostringstream out;
  emit_complete({}, out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| COMPLETE: Workflow Complete                                      |
|                                                                  |
|                                                                  |
+------------------------------------------------------------------+
)GOLD");
  std::ostringstream with_empty_lists;
  emit_complete({.next_steps = {}, .artifacts = {}}, with_empty_lists);
  EXPECT_EQ(with_empty_lists.str(), out.str());
}

// Artifacts and next steps are boxed, not wrapped, and each list follows its own empty line and
// label.
TEST(EmitCompleteTest, ArtifactsComeBeforeNextSteps) {
  std::ostringstream out;
  emit_complete({.title = "Plan done",
                 .summary = "The plan is written.",
                 .next_steps = {"diduvoder update-stage --stage=plan", "diduvoder tasks"},
                 .artifacts = {"specs/001-x/plan.md", "specs/001-x/research.md"}},
                out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| COMPLETE: Plan done                                              |
|                                                                  |
| The plan is written.                                             |
|                                                                  |
| Generated artifacts:                                             |
|   - specs/001-x/plan.md                                          |
|   - specs/001-x/research.md                                      |
|                                                                  |
| Next steps:                                                      |
|   - diduvoder update-stage --stage=plan                          |
|   - diduvoder tasks                                              |
+------------------------------------------------------------------+
)GOLD");
}

TEST(EmitChunkTest, WithoutFileThereIsNoFileSection) {
  std::ostringstream out;
  // Without a file path neither the "Write to" nor the "Mode" line appears, so "APPEND" is never
  // shown. An empty next command falls back to "Chunk complete", and the default budget prints as
  // 1-50.
  emit_chunk(2, 4, "Architecture", "Describe the layers.", {.mode = "APPEND", .next_cmd = ""}, out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| REPORT CHUNK: 2/4 - Architecture                                 |
|                                                                  |
| Generate ONLY this section (1-50 lines).                         |
|                                                                  |
| Describe the layers.                                             |
|                                                                  |
| NEXT: Chunk complete                                             |
+------------------------------------------------------------------+
)GOLD");
}

TEST(EmitChunkTest, FileSectionAndBudgetAsGiven) {
  std::ostringstream out;
  // The line range is printed as given, minimum first, even when the minimum exceeds the maximum.
  // The mode shows its default CREATE.
  emit_chunk(1, 4, "Overview", "Summarise.",
             {.file_path = "docs/report.md",
              .line_range = {60, 40},
              .next_cmd = "diduvoder analyze-project --stage=5"},
             out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| REPORT CHUNK: 1/4 - Overview                                     |
|                                                                  |
| Generate ONLY this section (60-40 lines).                        |
|                                                                  |
| Summarise.                                                       |
|                                                                  |
| Write to: docs/report.md                                         |
| Mode: CREATE                                                     |
|                                                                  |
| NEXT: diduvoder analyze-project --stage=5                        |
+------------------------------------------------------------------+
)GOLD");
}

// The 100-"x" template line is cut to 64 code points. The template's final line feed leaves an
// empty last line inside the rules. Values are cut to 50 code points but the entry is not: "  " +
// 20 "k" + ": " + 50 "w" is 74 wide and runs past the frame. The 60-"=" rules get 4 blanks of
// padding.
TEST(EmitTemplateTest, CutsTemplateLinesAndValues) {
  std::ostringstream out;
  Value context = {
      {"feature", repeat("v", 80)}, {"k" + repeat("k", 19), repeat("w", 80)}, {"done", false}};
  emit_template(
      {.num = 3, .total = 7, .title = "Data model", .next_cmd = "diduvoder plan --stage=4"},
      "# Data model\n" + repeat("x", 100) + "\n", context, "specs/001-x/data-model.md", out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| STAGE: 3/7 - Data model                                          |
|                                                                  |
| Create file: specs/001-x/data-model.md                           |
|                                                                  |
| Use this template:                                               |
| ============================================================     |
| # Data model                                                     |
| xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx |
|                                                                  |
| ============================================================     |
|                                                                  |
| Fill with:                                                       |
|   feature: vvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvvv    |
|   kkkkkkkkkkkkkkkkkkkk: wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww |
|   done: False                                                    |
|                                                                  |
| NEXT: diduvoder plan --stage=4                                   |
+------------------------------------------------------------------+
)GOLD");
}

TEST(EmitTemplateTest, EmptyTemplateAndContext) {
  std::ostringstream out;
  // An empty template still yields one empty line between the rules. An empty context shows only
  // the "Fill with:" label, and an empty next command leaves "NEXT: " alone.
  emit_template({.num = 1, .total = 1, .title = "T", .next_cmd = ""}, "", Value::object(), "out.md",
                out);
  EXPECT_EQ(out.str(), R"GOLD(+------------------------------------------------------------------+
| STAGE: 1/1 - T                                                   |
|                                                                  |
| Create file: out.md                                              |
|                                                                  |
| Use this template:                                               |
| ============================================================     |
|                                                                  |
| ============================================================     |
|                                                                  |
| Fill with:                                                       |
|                                                                  |
| NEXT:                                                            |
+------------------------------------------------------------------+
)GOLD");
}

TEST(EmitTemplateTest, CutsCountCodePoints) {
  std::ostringstream out;
  emit_template({.num = 1, .total = 1, .title = "T", .next_cmd = "n"}, repeat("\u00e9", 70),
                {{"k", repeat("\u00fc", 60)}}, "out.md", out);
  const std::string text = out.str();
  // 70 two-byte characters are cut to exactly 64 code points, filling the line with no padding. No
  // run of 65 survives anywhere in the output.
  EXPECT_NE(text.find("| " + repeat("\u00e9", 64) + " |\n"), std::string::npos);
  EXPECT_EQ(text.find(repeat("\u00e9", 65)), std::string::npos);
  // "  k: " (5) plus 50 cut characters is 55 code points, so 9 blanks pad it to 64.
  EXPECT_NE(text.find("|   k: " + repeat("\u00fc", 50) + repeat(" ", 9) + " |\n"),
            std::string::npos);
  EXPECT_EQ(text.find(repeat("\u00fc", 51)), std::string::npos);
}

TEST(EmitOutputTest, WriteFailureReachesTheCaller) {
  // Writes to /dev/full fail. The ofstream buffers them, so the failure may first show at the
  // single flush in BlockWriter::end; either way check() raises it.
  std::ofstream full("/dev/full");
  ASSERT_TRUE(full.is_open());
  EXPECT_THROW(emit_error("Failure", "message", {}, full), base::OSError);

  // With badbit already set, the first line written fails its check. errno is not set by the
  // stream here, so the OSError falls back to EIO.
  std::ostringstream closed;
  closed.setstate(std::ios::badbit);
  EXPECT_THROW(emit_complete({}, closed), base::OSError);
}

// A stream buffer that keeps what is written and counts how often it is flushed.
class CountingBuffer : public std::stringbuf {
 public:
  // Counts calls to sync, which std::ostream::flush makes on its buffer. stringbuf keeps the
  // written text for buffer.str().
  int flushes = 0;

 protected:
  // Reports success so the stream stays good and the block writer raises nothing.
  int sync() override {
    ++flushes;
    return 0;
  }
};

// Every kind of block reaches its stream whole and is flushed once, when it is complete.
TEST(EmitOutputTest, EachBlockIsFlushedOnceWhenComplete) {
  // The content mixes short lines with a 200-character run of words that has to be wrapped. Each
  // block therefore writes many lines before its one flush.
  const std::string content = "First line.\nSecond line.\n" + repeat("word ", 40);
  // The template block gets a default Value as context, which shows no values.
  const std::function<void(std::ostream&)> blocks[] = {
      [&](std::ostream& out) {
        emit_stage(2, 4, "Setup", content, {.next_cmd = "n", .context = {{"k", "v"}}}, out);
      },
      [&](std::ostream& out) { emit_chunk(1, 3, "Part", content, {.file_path = "f.md"}, out); },
      [&](std::ostream& out) {
        emit_complete({.title = "Done", .summary = content, .artifacts = {"a.md"}}, out);
      },
      [&](std::ostream& out) { emit_error("Failure", content, {.details = content}, out); },
      [&](std::ostream& out) {
        emit_template({.num = 1, .total = 1, .title = "T", .next_cmd = "n"}, content, {}, "o.md",
                      out);
      },
  };
  // A fresh buffer per block keeps each flush count separate.
  for (const auto& block : blocks) {
    CountingBuffer buffer;
    std::ostream out(&buffer);
    block(out);
    const std::string text = buffer.str();
    // BlockWriter::raw writes a plain line feed and never flushes; only end() flushes. One flush
    // means the whole block went out together.
    EXPECT_EQ(buffer.flushes, 1) << text;
    // The last 69 characters must be the bottom frame line and its line feed, so the flush came
    // after the block was complete.
    EXPECT_EQ(text.substr(text.size() - BOX_BOTTOM.size() - 1), std::string(BOX_BOTTOM) + "\n");
  }
}

}  // namespace
}  // namespace plovet::core::emit
