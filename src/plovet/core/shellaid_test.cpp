// Primary-language detection, and the argument checks: accepted values, and for each refusal its
// message, where it goes (console or log, never both) and the exit status asked for.

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plovet/base/console.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/base/log_capture.hpp"
#include "plovet/core/shellaid.hpp"
#include "support/test_support.hpp"

namespace plovet::core::shellaid {
namespace {

// Each case lists one extension per source file and the language expected to win. For {".h",
// ".cpp"}, c and cpp get one file each and ".h" stands first, so the tie goes to c. Adding ".hpp"
// gives cpp two against one. In {".js", ".mjs", ".ts", ".tsx", ".tsx"}, javascript gets two and
// typescript three.
TEST(DetectPrimaryLanguage, CountsExtensionsAndBreaksTiesByFirstSeen) {
  struct Case {
    std::vector<std::string> extensions;
    std::string expected;
  };
  // Entries that differ from a table key only by a missing dot or by blanks count for nothing. In
  // the zig case, "py" and ".md" outnumber ".zig", but ".zig" is the only known entry, so zig
  // wins.
  const Case cases[] = {
      {{}, "unknown"},
      {{".py", ".py", ".ts"}, "python"},
      {{".go", ".go", ".go", ".py"}, "go"},
      {{".ts", ".py"}, "typescript"},
      {{".py", ".ts"}, "python"},
      {{".h", ".cpp"}, "c"},
      {{".h", ".cpp", ".hpp"}, "cpp"},
      {{".js", ".mjs", ".ts", ".tsx", ".tsx"}, "typescript"},
      // A later language that only draws level does not take over.
      {{".rs", ".go", ".go", ".rs"}, "rust"},
      {{".go", ".rs", ".rs", ".go", ".go"}, "go"},
      {{".R"}, "r"},
      {{".PY"}, "python"},
      {{".Py", ".rb"}, "python"},
      {{".V"}, "vlang"},
      {{".\xE2\x84\xAAt"}, "kotlin"},  // KELVIN SIGN lower-cases to "k"
      {{".\xC4\xB0"
        "m"},
       "unknown"},  // no other non-ASCII letter reaches the table
      {{"py", " .py", ".py ", ".md", ".txt", ""}, "unknown"},
      {{"py", "py", ".md", ".md", ".md", ".zig"}, "zig"},
      {{"\xFF\xFE", ".lua"}, "lua"},
  };
  // Each extension is quoted in the failure note, so that blanks and empty entries stay visible.
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& e : c.extensions) shown += "'" + e + "' ";
    EXPECT_EQ(detect_primary_language(c.extensions), c.expected) << shown;
  }
}

// Each extension is checked on its own: a single known entry always decides the result. Then the
// table size is compared with the total listed, 44 extensions, so that an extra key cannot go
// unnoticed.
TEST(DetectPrimaryLanguage, TableNamesEachExtensionsLanguage) {
  const std::pair<std::string, std::vector<std::string>> languages[] = {
      {"python", {".py", ".pyx", ".pyi"}},
      {"typescript", {".ts", ".tsx"}},
      {"javascript", {".js", ".jsx", ".mjs", ".cjs"}},
      {"go", {".go"}},
      {"rust", {".rs"}},
      {"java", {".java"}},
      {"kotlin", {".kt", ".kts"}},
      {"scala", {".scala"}},
      {"c", {".c", ".h"}},
      {"cpp", {".cpp", ".cc", ".cxx", ".hpp"}},
      {"csharp", {".cs"}},
      {"ruby", {".rb"}},
      {"php", {".php"}},
      {"swift", {".swift"}},
      {"dart", {".dart"}},
      {"elixir", {".ex", ".exs"}},
      {"erlang", {".erl"}},
      {"haskell", {".hs"}},
      {"ocaml", {".ml"}},
      {"fsharp", {".fs", ".fsx"}},
      {"clojure", {".clj", ".cljs"}},
      {"lua", {".lua"}},
      {"r", {".r"}},
      {"julia", {".jl"}},
      {"nim", {".nim"}},
      {"zig", {".zig"}},
      {"vlang", {".v"}},
      {"crystal", {".cr"}},
      {"shell", {".sh", ".bash", ".zsh"}},
  };
  size_t extensions = 0;
  for (const auto& [language, exts] : languages) {
    for (const auto& ext : exts) {
      // The braces build a one-element vector, so this passes through the same counting path as a
      // real project.
      EXPECT_EQ(detect_primary_language({ext}), language) << ext;
      ++extensions;
    }
  }
  // Nothing beyond these: a stray entry would claim files of another language.
  EXPECT_EQ(_EXT_TO_LANG().size(), extensions);
}

}  // namespace
}  // namespace plovet::core::shellaid

namespace {

namespace fs = std::filesystem;
namespace shellaid = plovet::core::shellaid;
using plovet::base::Console;
using plovet::base::ExitRequest;
using plovet::base::LogCapture;
using plovet::testing::CwdGuard;
using plovet::testing::init_repo;
using plovet::testing::TempDir;
using plovet::testing::write_file;

using Check = std::function<void(Console*)>;

// A working directory holding a folder, a file, a link to the folder and a dangling link, with
// no repository above it.
class ArgumentChecks : public ::testing::Test {
 protected:
  // No .git may lie above the temporary folder. A repository found there would change the
  // branch-detection refusals, such as "outside a repository". The root itself is not visited by
  // the loop.
  void SetUp() override {
    for (fs::path p = tmp.path(); p != p.root_path(); p = p.parent_path()) {
      ASSERT_FALSE(fs::exists(p / ".git")) << "repository above the test folder: " << p;
    }
    fs::create_directories(tmp / "proj");
    write_file(tmp / "notes.txt", "x");
    fs::create_directory_symlink(tmp / "proj", tmp / "proj-link");
    // The link points at a name never created, so following it leads to tmp/nowhere, which the
    // refusal message then names.
    fs::create_symlink(tmp / "nowhere", tmp / "gone");
    // The working directory is switched last, after the fixtures exist, so relative paths in the
    // cases resolve under the temporary folder.
    cwd.emplace(tmp.path());
  }

  // Runs `check` with a console writer; returns what it printed, after making sure it asked for
  // exit status 1 and logged nothing.
  static std::string console_report(const Check& check) {
    // With colour off, the console writes plain text, so the report compares directly against
    // "Error: " plus the message.
    std::ostringstream out;
    Console console(out, false);
    LogCapture log("plovet.core.shellaid");
    try {
      check(&console);
      ADD_FAILURE() << "the check passed";
    } catch (const ExitRequest& exit) {
      EXPECT_EQ(exit.code, 1);
    }
    // An empty log shows that the console path does not also log: each refusal reports once.
    EXPECT_TRUE(log.records().empty());
    return out.str();
  }

  // Runs `check` without a console writer; returns the one error record it logged, after making
  // sure it asked for exit status 1.
  static std::string logged_report(const Check& check) {
    LogCapture log("plovet.core.shellaid");
    try {
      check(nullptr);
      ADD_FAILURE() << "the check passed";
    } catch (const ExitRequest& exit) {
      EXPECT_EQ(exit.code, 1);
    }
    const auto records = log.records();
    // Exactly one record is required. Returning an empty string on a mismatch makes the caller's
    // comparison fail too.
    if (records.size() != 1) {
      ADD_FAILURE() << records.size() << " records";
      return "";
    }
    EXPECT_EQ(records[0].level, spdlog::level::err);
    return records[0].message;
  }

  TempDir tmp;
  // Members are destroyed in reverse order, so this guard is destroyed before tmp removes the
  // folder.
  std::optional<CwdGuard> cwd;
};

struct Refusal {
  const char* what;
  Check check;
  std::string message;
};

// Each refusal runs twice, once with a console and once without, checking both where the report
// goes and its exact wording.
TEST_F(ArgumentChecks, EachRefusalReportsItsMessageOnceAndAsksForExitStatusOne) {
  const std::string here = tmp.path().string();
  init_repo(tmp / "main-repo", "main");
  init_repo(tmp / "nested-repo", "analysis/a/b");
  // "~" is not expanded, and a path below a file counts as missing, not as a non-directory.
  // Markup-like text appears verbatim in the message.
  const std::vector<Refusal> cases = {
      {"missing relative path",
       [](Console* c) { shellaid::validate_project_path("missing/dir", c); },
       "Project path does not exist: " + here + "/missing/dir"},
      {"missing with dot-dot",
       [](Console* c) { shellaid::validate_project_path("proj/../missing", c); },
       "Project path does not exist: " + here + "/missing"},
      {"dangling link", [](Console* c) { shellaid::validate_project_path("gone", c); },
       "Project path does not exist: " + here + "/nowhere"},
      {"tilde", [](Console* c) { shellaid::validate_project_path("~", c); },
       "Project path does not exist: " + here + "/~"},
      {"below a file", [](Console* c) { shellaid::validate_project_path("notes.txt/sub", c); },
       "Project path does not exist: " + here + "/notes.txt/sub"},
      {"markup in the path", [](Console* c) { shellaid::validate_project_path("[red]x[/] {}", c); },
       "Project path does not exist: " + here + "/[red]x[/] {}"},
      {"a file", [](Console* c) { shellaid::validate_project_path("notes.txt", c); },
       "Project path is not a directory: " + here + "/notes.txt"},
      {"no analysis dir, no detection",
       [](Console* c) {
         // Detection is off, so with no analysis directory the only outcome is "Analysis directory
         // required", whatever the branch.
         shellaid::resolve_output_dir(std::nullopt, std::nullopt, "analysis", false, c);
       },
       "Analysis directory required. Use --analysis-dir to specify."},
      {"empty analysis dir, no detection",
       [](Console* c) { shellaid::resolve_output_dir("", "wiki-out", "analysis", false, c); },
       "Analysis directory required. Use --analysis-dir to specify."},
      {"outside a repository",
       [](Console* c) {
         // Detection is on, but the fixture has no repository above it, so no analysis branch is
         // found.
         shellaid::resolve_output_dir(std::nullopt, std::nullopt, "analysis", true, c);
       },
       "Not on analysis branch. Use --analysis-dir to specify."},
      {"on main",
       [&](Console* c) {
         CwdGuard in(tmp / "main-repo");
         // "WIKI" is not exactly "wiki", so the analysis branch is taken. The empty analysis
         // directory counts as none, and detection then meets the main branch.
         shellaid::resolve_output_dir("", std::nullopt, "WIKI", true, c);
       },
       "Not on analysis branch. Use --analysis-dir to specify."},
      {"folder of two segments",
       [&](Console* c) {
         CwdGuard in(tmp / "nested-repo");
         // The branch "analysis/a/b" names "a/b", which is not a single segment, so detection
         // refuses it instead of joining it.
         shellaid::resolve_output_dir(std::nullopt, std::nullopt, "analysis", true, c);
       },
       "Could not detect analysis folder from branch"},
      {"upper-case mode", [](Console* c) { shellaid::validate_ostrel_mode("CLI", c); },
       "Invalid mode 'CLI'. Use: cli, mcp, or auto"},
      {"empty mode", [](Console* c) { shellaid::validate_ostrel_mode("", c); },
       "Invalid mode ''. Use: cli, mcp, or auto"},
      {"leading blank", [](Console* c) { shellaid::validate_ostrel_mode(" cli", c); },
       "Invalid mode ' cli'. Use: cli, mcp, or auto"},
      {"trailing blank", [](Console* c) { shellaid::validate_ostrel_mode("auto ", c); },
       "Invalid mode 'auto '. Use: cli, mcp, or auto"},
      {"markup in the mode",
       [](Console* c) { shellaid::validate_ostrel_mode("[bold]mcp[/bold]", c); },
       "Invalid mode '[bold]mcp[/bold]'. Use: cli, mcp, or auto"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The console form carries the "Error: " prefix and a newline, while the log record holds the
    // bare message.
    EXPECT_EQ(console_report(c.check), "Error: " + c.message + "\n");
    EXPECT_EQ(logged_report(c.check), c.message);
  }
}

TEST_F(ArgumentChecks, ConsoleShowsOnlyThePrefixInRed) {
  std::ostringstream out;
  Console console(out, true);
  // The "[red]" inside the mode must come out escaped, so that only the prefix is styled red.
  EXPECT_THROW(shellaid::validate_ostrel_mode("[red]", &console), ExitRequest);
  EXPECT_EQ(out.str(),
            plovet::base::render_markup(
                "[red]Error:[/red] Invalid mode '\\[red]'. Use: cli, mcp, or auto", true) +
                "\n");
}

TEST_F(ArgumentChecks, ProjectPathsResolveToAbsoluteDirectories) {
  // An empty path and "." both mean the current folder. The link resolves to its target. The ".."
  // after notes.txt is removed before anything is tested, so that case yields proj and not a
  // refusal.
  const std::vector<std::pair<fs::path, fs::path>> cases = {
      {".", tmp.path()},
      {"", tmp.path()},
      {"proj", tmp / "proj"},
      {"./proj/", tmp / "proj"},
      {"proj-link", tmp / "proj"},
      {"notes.txt/../proj", tmp / "proj"},
      {tmp / "proj" / ".." / "proj", tmp / "proj"},
  };
  for (const auto& [given, expected] : cases) {
    SCOPED_TRACE(given.string());
    EXPECT_EQ(shellaid::validate_project_path(given), expected);
  }
}

struct OutputCase {
  std::optional<std::string> analysis_dir;
  std::optional<std::string> wiki_dir;
  std::string output_type;
  bool auto_detect;
  std::string expected;
};

// Only an output type of exactly "wiki" uses the wiki directory, so "Wiki" and "report" take the
// analysis branch. Paths are normalised lexically: "./out//x/" becomes "out/x", "." leaves just
// "data", and "./.." gives "../data".
TEST_F(ArgumentChecks, OutputDirectoryWithoutDetection) {
  const std::vector<OutputCase> cases = {
      {std::nullopt, std::nullopt, "wiki", true, "wiki"},
      {std::nullopt, "", "wiki", false, "wiki"},
      {".analysis/x", "docs/wiki", "wiki", true, "docs/wiki"},
      {".analysis/x", "/srv/wiki/", "wiki", false, "/srv/wiki"},
      {".analysis/proj-001", std::nullopt, "analysis", true, ".analysis/proj-001/data"},
      {".analysis/proj-001", "docs", "Wiki", false, ".analysis/proj-001/data"},
      {"does/not/exist", std::nullopt, "report", false, "does/not/exist/data"},
      {"./out//x/", std::nullopt, "analysis", true, "out/x/data"},
      {"/abs/out", std::nullopt, "analysis", true, "/abs/out/data"},
      {".", std::nullopt, "analysis", true, "data"},
      {".//", std::nullopt, "analysis", false, "data"},
      {"./..", std::nullopt, "analysis", false, "../data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(shellaid::resolve_output_dir(c.analysis_dir, c.wiki_dir, c.output_type, c.auto_detect)
                  .string(),
              c.expected);
  }
  // Resolving "does/not/exist" must create nothing on disk.
  EXPECT_FALSE(fs::exists(tmp / "does"));
}

TEST_F(ArgumentChecks, OutputDirectoryFromTheAnalysisBranch) {
  // The branch name alone must be enough, even in a repository without a commit.
  for (bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "with a commit" : "without a commit");
    TempDir repo;
    init_repo(repo.path(), "analysis/proj-001", commit);
    fs::create_directories(repo / "sub");
    {
      CwdGuard at_root(repo.path());
      // From the repository root, the result stays relative.
      EXPECT_EQ(shellaid::resolve_output_dir().string(), ".analysis/proj-001/data");
    }
    // From a folder below the root, the root's analysis folder.
    CwdGuard in_repo(repo / "sub");
    // From a subfolder, the root is expected in canonical form, so links in the temporary path do
    // not break the comparison.
    const fs::path root_data = fs::canonical(repo.path()) / ".analysis/proj-001/data";
    EXPECT_EQ(shellaid::resolve_output_dir(), root_data);
    // Empty strings count as no analysis directory and no wiki directory, so detection still runs.
    EXPECT_EQ(shellaid::resolve_output_dir("", ""), root_data);
    EXPECT_EQ(shellaid::analysis_dir_from_branch(), root_data.parent_path());
    // A folder the caller names stays relative to the current folder.
    EXPECT_EQ(shellaid::resolve_output_dir(".analysis/mine").string(), ".analysis/mine/data");
    EXPECT_FALSE(fs::exists(repo / ".analysis"));
  }
}

TEST_F(ArgumentChecks, ModesAcceptedAsGiven) {
  for (const char* mode : {"cli", "mcp", "auto"})
    EXPECT_EQ(shellaid::validate_ostrel_mode(mode), mode);
}

TEST(PathSegment, OnlyOnePlainSegmentPasses) {
  // Only the exact names "." and ".." are refused, so "..a" and "..." pass. A NUL needs the
  // three-byte constructor, since the string would otherwise end at it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"proj-001", true}, {"a.b", true}, {"..a", true},   {"...", true},
      {"", false},        {".", false},  {"..", false},   {"a/b", false},
      {"/etc", false},    {"a/", false}, {"a\\b", false}, {std::string("a\0b", 3), false},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(shellaid::is_single_path_segment(name), expected);
  }
}

}  // namespace
