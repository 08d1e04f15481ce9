/*
 * Tests the constitution command end to end against a temporary project folder. It covers the
 * completion notice, refused stages, and each stage block with its NEXT line, with and without a
 * named folder. It also covers the stage-2 defaults, the caller's principles, the repository-root
 * fallback, refused folders and the text helpers. The fixture runs the command into a string and
 * names its temporary folder unless a case gives a path.
 */
#include "plovet/commands/constitution.hpp"

#include <filesystem>
#include <sstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/core/emit.hpp"
#include "support/test_support.hpp"

namespace plovet::commands::constitution {
namespace {

using plovet::testing::CwdGuard;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class ConstitutionCommand : public ::testing::Test {
 protected:
  std::string run(ConstitutionOptions options) {
    // Naming the temporary folder by default keeps each run on that project whatever the working
    // directory is.
    if (!options.path) options.path = project_.path().string();
    std::ostringstream out;
    run_constitution(options, out);
    return out.str();
  }
  // A heading without a bracketed placeholder. The tests below rely on the completeness check
  // reporting this file as complete.
  void complete_constitution() {
    write_file(project_ / "memory/constitution.md", "# Constitution\n\nAll set.\n");
  }

  TempDir project_;
};

TEST_F(ConstitutionCommand, ACompleteConstitutionEndsEveryCallWithTheNotice) {
  complete_constitution();
  // Stages in and out of range, with defaults asked for: the notice alone is printed in every
  // case, as one line without a stage block or listing.
  for (std::int64_t stage : {1, 2, 0, 7}) {
    const std::string out = run({.stage = stage, .defaults = true});
    EXPECT_EQ(plovet::base::split_lines(out).size(), 1u) << out;
    EXPECT_THAT(out, Not(HasSubstr("STAGE"))) << out;
    EXPECT_THAT(out, Not(HasSubstr("Default Constitution Principles"))) << out;
  }
}

TEST_F(ConstitutionCommand, StagesOutsideTheListAreRefused) {
  write_file(project_ / "memory/constitution.md", "# [PROJECT_NAME] Constitution\n");
  // The placeholder heading keeps the constitution incomplete, so the stage check is reached; 4 is
  // one past the three stages.
  for (std::int64_t stage : {0, -1, 4}) {
    const std::string out = run({.stage = stage, .defaults = true});
    EXPECT_THAT(out, HasSubstr("ERROR: Invalid stage")) << stage;
    EXPECT_THAT(out, HasSubstr("Stage must be between 1 and 3")) << stage;
    EXPECT_THAT(out, HasSubstr("RECOVERY: diduvoder constitution --stage=1")) << stage;
    EXPECT_THAT(out, Not(HasSubstr("Default Constitution Principles"))) << stage;
  }
}

// The NEXT lines carry the project folder the caller named, and nothing when none was named.
TEST_F(ConstitutionCommand, EachStagePrintsItsBlockAndTheNextLine) {
  struct Case {
    std::int64_t stage;
    const char* title;
    const char* next;
  };
  const Case cases[] = {
      {1, "STAGE: 1/3 - Initialize",
       "NEXT: diduvoder constitution --stage=2{path} --defaults  # or --principles='...'"},
      {2, "STAGE: 2/3 - Collect Principles", "NEXT: diduvoder constitution --stage=3{path}"},
      {3, "STAGE: 3/3 - Generate", "NEXT: Workflow complete - Run /diduvoder.specify next"},
  };
  // `named` is the printed option " --path=<folder>". Its substr(8) drops the eight characters of
  // " --path=" to leave the folder itself.
  const std::string named = " --path=" + project_.path().string();
  for (const bool with_path : {true, false}) {
    // With an empty path the folder comes from the root search started here, and the output must
    // still name the project folder.
    CwdGuard cwd(project_.path());
    for (const auto& c : cases) {
      std::ostringstream out;
      run_constitution({.stage = c.stage, .path = with_path ? named.substr(8) : ""}, out);
      std::string next = c.next;
      // "{path}" is six characters long; it is replaced by the option or removed.
      if (const auto at = next.find("{path}"); at != std::string::npos)
        next.replace(at, 6, with_path ? named : "");
      EXPECT_THAT(out.str(), HasSubstr(c.title)) << out.str();
      EXPECT_THAT(out.str(), HasSubstr(next)) << out.str();
      EXPECT_THAT(out.str(), HasSubstr(project_.path().string())) << out.str();
    }
  }
}

TEST_F(ConstitutionCommand, DefaultsAreShownAndRenderedAtStageTwoOnly) {
  const std::string out = run({.stage = 2, .defaults = true});
  const auto lines = plovet::base::split(out, "\n");
  // 28 prints: the heading (which holds two line feeds of its own), 6 categories, 15 principles
  // and 6 empty lines; then the confirmation line and its own empty line.
  ASSERT_GT(lines.size(), 34u);
  // The heading's own line feeds give an empty line before and after it, so the first category
  // lands at index 3.
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Default Constitution Principles:");
  EXPECT_EQ(lines[3], "  Engineering Principles:");
  EXPECT_EQ(lines[4],
            "    [ok] Good Engineering - MUST follow established software engineering principles "
            "(SOLID, DRY, separation of concerns)");
  // The heading takes 3 lines, and 6 categories, 15 principles and 6 empty lines take indexes 3 to
  // 29, so the confirmation is at 30.
  EXPECT_EQ(lines[30], "[i] Applied default constitution principles.");
  EXPECT_THAT(out, HasSubstr("Defaults (--defaults flag)"));
  EXPECT_THAT(out, HasSubstr("- Lean & Simple: MUST keep solutions lean"));

  // At stages 1 and 3 the defaults flag is ignored, so output starts directly with the box top and
  // no listing.
  for (std::int64_t stage : {1, 3})
    EXPECT_THAT(run({.stage = stage, .defaults = true}),
                StartsWith(std::string(plovet::core::emit::BOX_TOP)))
        << stage;
}

TEST_F(ConstitutionCommand, CallersPrinciplesWinOverTheDefaults) {
  const std::string out =
      run({.stage = 2, .principles = "- Ship small: MUST merge daily", .defaults = true});
  EXPECT_THAT(out, StartsWith(std::string(plovet::core::emit::BOX_TOP)));
  EXPECT_THAT(out, HasSubstr("User input (CLI)"));
  EXPECT_THAT(out, HasSubstr("Ship small"));
  // An empty principles string without defaults keeps the plain "User input" source.
  EXPECT_THAT(run({.stage = 2, .principles = ""}),
              HasSubstr("Source of the principles: User input"));
}

// Without a path the project is the repository root, also from a sub-folder; a named folder that
// does not exist is refused before anything is printed.
TEST_F(ConstitutionCommand, NoPathMeansTheRepositoryRootAndAMissingFolderIsRefused) {
  plovet::testing::init_repo(project_.path());
  std::filesystem::create_directories(project_ / "docs");
  CwdGuard cwd(project_ / "docs");
  for (const std::optional<std::string>& path :
       {std::optional<std::string>(""), std::optional<std::string>()}) {
    std::ostringstream out;
    run_constitution({.stage = 1, .path = path}, out);
    EXPECT_THAT(out.str(), HasSubstr("Project directory: `" + project_.path().string() + "`"));
    // The sub-folder the command runs from never becomes the project.
    EXPECT_THAT(out.str(), Not(HasSubstr("/docs")));
  }
  complete_constitution();
  std::ostringstream out;
  // Run from the sub-folder, the command finds the root's complete constitution and prints only
  // the notice.
  run_constitution({.stage = 1}, out);
  EXPECT_THAT(out.str(), Not(HasSubstr("STAGE")));

  // A missing absolute path, a missing relative one and a file are all refused. Output stays empty
  // because the throw comes before any print.
  for (const std::string missing : {"/nonexistent", "nope", "../README.md"}) {
    std::ostringstream refused;
    EXPECT_THROW(run_constitution({.stage = 1, .path = missing}, refused),
                 plovet::base::NotADirectoryError)
        << missing;
    EXPECT_EQ(refused.str(), "") << missing;
  }
}

TEST(ConstitutionText, FormatsPrinciplesForThePrompt) {
  const std::string formatted = _format_principles_for_prompt(DEFAULT_PRINCIPLES());
  const auto lines = plovet::base::split(formatted, "\n");
  // 27 lines: each of the 6 categories brings an empty line and its heading (12 lines), plus the
  // 15 principle lines.
  EXPECT_EQ(lines.size(), 27u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "Engineering Principles:");
  EXPECT_EQ(lines.back(),
            "- LTS Versions: SHOULD default to latest LTS (Long-Term Support) versions for "
            "languages and frameworks when not specified");
  EXPECT_EQ(_format_principles_for_prompt(std::vector<Principle>{{"A", "one"}, {"B", "two"}}),
            "- A: one\n- B: two");
  EXPECT_EQ(_format_principles_for_prompt(PrincipleCategories{}), "");
}

TEST(ConstitutionText, TitleFromTheHeadingOrTheStageId) {
  // "## Sub" is not taken; the indented single-hash line is, trimmed of its blanks, and the later
  // heading is ignored.
  EXPECT_EQ(_extract_title("word\n## Sub\n  #   Main Title  \n# Later", "x"), "Main Title");
  struct Case {
    const char* fallback;
    const char* title;
  };
  const Case cases[] = {{"01-foo-bar", "Foo Bar"},
                        {"02-step2b", "Step2B"},
                        {"intro", "Intro"},
                        {"03-MIXED-case", "Mixed Case"},
                        {"foo-", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(_extract_title("no heading\n#\n", c.fallback), c.title) << c.fallback;
}

}  // namespace
}  // namespace plovet::commands::constitution
