/*
 * Tests each guard factory through Guard::validate, the one path a caller uses, so a check's
 * thrown errors are covered along with its true and false results. judge sorts each outcome into
 * pass, fail or error. expect_verdicts runs a table of contexts against one guard. The GuardFiles
 * fixture makes a temporary directory the working directory, so relative feature paths and the
 * relative settings file memory/config.json resolve inside it. The iteration tests rewrite that
 * settings file between calls on the same guard, because the limit is read again at every
 * evaluation.
 */
#include "plovet/core/workflow/guards.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"
#include "support/test_support.hpp"

namespace plovet::core::workflow::guards {
namespace {

namespace fs = std::filesystem;
using plovet::base::Value;
using plovet::testing::CwdGuard;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// Pins every guard's four texts. The expected recovery lines begin with a command word ahead of
// the subcommand text that the factories pass to layout::command_line. requires_context_key turns
// each underscore of the key into a hyphen for the option, so "a_b_c" gives "--a-b-c". An empty
// message falls back to the default text, as the second feature_dir case shows.
TEST(GuardFactories, TextsAreTheSystemsOwn) {
  // Each case holds the guard by value, so every factory call below builds its own fresh guard.
  struct Case {
    Guard guard;
    const char* name;
    const char* error_type;
    const char* error_message;
    const char* recovery_cmd;
  };
  const Case cases[] = {
      {requires_feature(), "requires_feature", "Missing --feature",
       "This stage requires --feature parameter. The feature description should have been "
       "collected in the previous stage. A placeholder such as 'your feature description' is no "
       "description: put the real description, as agreed with the user, there.",
       "diduvoder specify --feature='your feature description'"},
      {requires_jira(), "requires_jira", "Missing --jira", "This stage requires --jira parameter.",
       "diduvoder specify --jira='PROJ-123'"},
      {requires_scope(), "requires_scope", "Invalid scope",
       "Scope must be 'A' (full application) or 'B' (cross-cutting concern).",
       "diduvoder analyze-project --scope=A"},
      {requires_folder_exists(), "requires_folder_exists", "Feature folder not found",
       "Feature folder must exist before this stage can run.",
       "diduvoder create-feature 'feature description'"},
      {requires_state_exists(), "requires_state_exists", "State not initialized",
       "State file not found. The feature workflow has not been initialized.",
       "diduvoder create-feature 'feature description'"},
      {requires_implement_completed(), "requires_implement_completed",
       "Implementation not completed",
       "The implement workflow must be completed before running this workflow. This workflow "
       "operates on "
       "implemented code changes.",
       "diduvoder implement"},
      {requires_max_iterations_not_exceeded("review"), "requires_max_iterations_not_exceeded",
       "Maximum iterations exceeded",
       "The review workflow has reached its maximum iteration limit. This prevents infinite loops. "
       "Increase "
       "workflows.max_iterations in config.json if needed, or investigate why the workflow is not "
       "completing.",
       "Check memory/config.json for workflows.max_iterations setting"},
      {requires_analysis_dir(), "requires_analysis_dir", "Analysis directory not found",
       "No analysis directory found. Start a new analysis or specify --analysis-dir.",
       "diduvoder analyze-project --path=/project/path"},
      {requires_project_path(), "requires_project_path", "Project path not found",
       "The specified project path does not exist or is not a directory.",
       "diduvoder analyze-project --path=/valid/project/path"},
      {requires_context_key("feature_dir"), "requires_feature_dir", "Missing feature_dir",
       "This stage requires 'feature_dir' to be set in context.",
       "Provide --feature-dir parameter"},
      {requires_context_key("feature_dir", ""), "requires_feature_dir", "Missing feature_dir",
       "This stage requires 'feature_dir' to be set in context.",
       "Provide --feature-dir parameter"},
      {requires_context_key("a_b_c", "Give it."), "requires_a_b_c", "Missing a_b_c", "Give it.",
       "Provide --a-b-c parameter"},
      {custom_guard(
           "mine", [](const Value&) { return true; }, "Kind", "Explained.", ""),
       "mine", "Kind", "Explained.", ""},
  };
  for (const auto& c : cases) {
    // The name is not streamed as context because EXPECT_EQ already prints both names when they
    // differ.
    EXPECT_EQ(c.guard.name, c.name);
    EXPECT_EQ(c.guard.error_type, c.error_type) << c.name;
    EXPECT_EQ(c.guard.error_message, c.error_message) << c.name;
    EXPECT_EQ(c.guard.recovery_cmd, c.recovery_cmd) << c.name;
  }
}

// How a guard judged one context.
enum class Verdict { pass, fail, error };

// Lets gtest print a Verdict by name when an EXPECT_EQ on verdicts fails.
std::ostream& operator<<(std::ostream& out, Verdict v) {
  return out << (v == Verdict::pass ? "pass" : v == Verdict::fail ? "fail" : "error");
}

// pass: no error; fail: the guard's own message; error: "Guard check failed: ..." (anything else
// is reported as a test failure).
Verdict judge(const Guard& guard, const Value& context) {
  // validate turns an exception thrown by the check into a failed outcome, so judge sees errors
  // and false results through the same field.
  definitions::GuardOutcome outcome = guard.validate(context);
  if (outcome.passed) return Verdict::pass;
  // value() throws if a failed outcome carries no error text; gtest then reports the uncaught
  // exception as a test failure.
  const std::string& error = outcome.error.value();
  // Only the guard's own message counts as a plain failure; any other text must be a wrapped error
  // from the check.
  if (error == guard.error_message) return Verdict::fail;
  // rfind with start position 0 can only match at position 0, so this is a prefix test. On a
  // mismatch the failure is recorded, but error is still returned so the table keeps running.
  EXPECT_EQ(error.rfind("Guard check failed: ", 0), 0u) << error;
  return Verdict::error;
}

struct CheckCase {
  Value context;
  Verdict verdict;
};

// The guard name and the context dump are streamed so that a failing row can be found in a long
// table.
void expect_verdicts(const Guard& guard, const std::vector<CheckCase>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(judge(guard, c.context), c.verdict) << guard.name << " " << c.context.dump();
}

// Both text guards share these rules. An absent key reads as "" and fails. Text that trims to
// nothing fails, including ideographic and no-break spaces. A present value that is not a text
// throws, even null, because the default is used only when the key is missing. The later rows show
// the placeholder test: surrounding quotes and whitespace are ignored, but matching is case
// sensitive ("Your feature description" passes). Each guard also rejects only its own
// placeholders.
TEST(GuardChecks, FeatureAndJiraMustBeNonBlankTexts) {
  for (const char* key : {"feature", "jira"}) {
    Guard guard = std::string(key) == "feature" ? requires_feature() : requires_jira();
    expect_verdicts(guard, {
                               {{{key, "  add login  "}}, Verdict::pass},
                               {{{key, "x"}}, Verdict::pass},
                               {Value::object(), Verdict::fail},
                               {{{key, ""}}, Verdict::fail},
                               {{{key, " \t\n "}}, Verdict::fail},
                               {{{key, "\xE3\x80\x80\xC2\xA0"}},
                                Verdict::fail},  // ideographic and no-break spaces
                               {{{key, nullptr}}, Verdict::error},
                               {{{key, 5}}, Verdict::error},
                               {{{key, Value::array({"x"})}}, Verdict::error},
                               {Value::array(), Verdict::error},  // a context that is no dictionary
                           });
  }
  // The placeholders of the printed lines are no description, with or without the quotes copied
  // along; text around them makes one.
  expect_verdicts(requires_feature(),
                  {
                      {{{"feature", "<paragraph>"}}, Verdict::fail},
                      {{{"feature", "'<paragraph>'"}}, Verdict::fail},
                      {{{"feature", "<Button> gets a loading state"}}, Verdict::pass},
                      {{{"feature", "your feature description"}}, Verdict::fail},
                      {{{"feature", " your feature description\n"}}, Verdict::fail},
                      {{{"feature", "your feature"}}, Verdict::fail},
                      {{{"feature", "feature description"}}, Verdict::fail},
                      {{{"feature", "<feature description>"}}, Verdict::fail},
                      {{{"feature", "'<feature description>'"}}, Verdict::fail},
                      {{{"feature", "\"'your feature'\""}}, Verdict::fail},
                      {{{"feature", "your feature description, shorter"}}, Verdict::pass},
                      {{{"feature", "Your feature description"}}, Verdict::pass},
                  });
  // Nor is the key its own RECOVERY line or specify's prompt holds in place of the real one.
  expect_verdicts(requires_jira(), {
                                       {{{"jira", "PROJ-123"}}, Verdict::fail},
                                       {{{"jira", " 'PROJ-123' "}}, Verdict::fail},
                                       {{{"jira", "<TICKET-KEY>"}}, Verdict::fail},
                                       {{{"jira", "PROJ-1234"}}, Verdict::pass},
                                       {{{"jira", "SHOP-7"}}, Verdict::pass},
                                       {{{"jira", "your feature description"}}, Verdict::pass},
                                   });
}

// An absent scope passes. Any present value must be exactly the text "A" or "B", with no trimming
// or case folding. null and 1 fail rather than error because this check tests is_string instead of
// throwing.
TEST(GuardChecks, ScopeMustBeAOrB) {
  expect_verdicts(requires_scope(), {
                                        {Value::object(), Verdict::pass},
                                        {{{"scope", "A"}}, Verdict::pass},
                                        {{{"scope", "B"}}, Verdict::pass},
                                        {{{"scope", ""}}, Verdict::fail},
                                        {{{"scope", "a"}}, Verdict::fail},
                                        {{{"scope", "b"}}, Verdict::fail},
                                        {{{"scope", "C"}}, Verdict::fail},
                                        {{{"scope", " A"}}, Verdict::fail},
                                        {{{"scope", nullptr}}, Verdict::fail},
                                        {{{"scope", 1}}, Verdict::fail},
                                    });
}

// Truthiness decides: "", 0, false and null fail, while any non-empty array passes, even [0]. Keys
// match exactly, so "feature-dir" is not "feature_dir".
TEST(GuardChecks, ContextKeyMustCountAsTrue) {
  expect_verdicts(requires_context_key("feature_dir"),
                  {
                      {Value::object(), Verdict::fail},
                      {{{"feature_dir", ""}}, Verdict::fail},
                      {{{"feature_dir", 0}}, Verdict::fail},
                      {{{"feature_dir", false}}, Verdict::fail},
                      {{{"feature_dir", nullptr}}, Verdict::fail},
                      {{{"feature-dir", "x"}}, Verdict::fail},
                      {{{"feature_dir", "x"}}, Verdict::pass},
                      {{{"feature_dir", 1}}, Verdict::pass},
                      {{{"feature_dir", Value::array({0})}}, Verdict::pass},
                  });
}

// at() throws when "n" is missing. The error verdict shows that an exception from a caller's own
// check is caught by validate, not propagated.
TEST(GuardChecks, CustomGuardUsesTheGivenCheck) {
  Guard guard = custom_guard(
      "even", [](const Value& c) { return c.at("n").get<int>() % 2 == 0; }, "Odd",
      "Needs an even n.", "retry");
  expect_verdicts(guard, {{{{"n", 2}}, Verdict::pass},
                          {{{"n", 3}}, Verdict::fail},
                          {Value::object(), Verdict::error}});
}

// A feature folder layout in a temporary directory, used through relative paths from inside it.
class GuardFiles : public ::testing::Test {
 protected:
  // "feat" is a feature folder with no state file, and plain.txt is a regular file for the checks
  // that must reject non-directories.
  GuardFiles() : cwd_(tmp_.path()) {
    std::filesystem::create_directories(tmp_ / "feat");
    write_file(tmp_ / "plain.txt", "not a folder");
  }
  // A feature folder whose state file holds `content`.
  std::string feature_with_state(const std::string& name, const std::string& content) {
    // The state file goes at .state/state.json under the named folder. The returned relative name
    // resolves inside tmp_ because the working directory is there.
    write_file(tmp_ / name / ".state" / "state.json", content);
    return name;
  }

  // tmp_ is declared before cwd_, so the directory exists before the working directory moves into
  // it. Members are destroyed in reverse order, so the working directory is restored before the
  // directory is removed.
  TempDir tmp_;
  CwdGuard cwd_;
};

// A true folder_exists short-circuits, so feature_dir is never read: even 5 passes there. A false
// flag falls through to feature_dir. Falsy values ("", 0, null) give no path and fail, while a
// truthy non-text value (5, an array) throws. A trailing slash still names the directory. A path
// with an embedded NUL is expected to fail, not error.
TEST_F(GuardFiles, FolderExists) {
  std::string absolute = (tmp_ / "feat").string();
  expect_verdicts(
      requires_folder_exists(),
      {
          {{{"folder_exists", true}, {"feature_dir", ""}}, Verdict::pass},
          {{{"folder_exists", true}, {"feature_dir", "no/such/dir"}}, Verdict::pass},
          {{{"folder_exists", "yes"}, {"feature_dir", 5}}, Verdict::pass},  // nothing else is read
          {{{"folder_exists", false}, {"feature_dir", "feat"}}, Verdict::pass},
          {{{"feature_dir", absolute}}, Verdict::pass},
          {{{"feature_dir", "feat/"}}, Verdict::pass},
          {{{"folder_exists", false}, {"feature_dir", "plain.txt"}}, Verdict::fail},
          {{{"feature_dir", "missing"}}, Verdict::fail},
          {{{"feature_dir", "plain.txt/sub"}}, Verdict::fail},
          {{{"feature_dir", std::string("feat\0x", 6)}}, Verdict::fail},
          {Value::object(), Verdict::fail},
          {{{"feature_dir", ""}}, Verdict::fail},
          {{{"feature_dir", 0}}, Verdict::fail},
          {{{"feature_dir", nullptr}}, Verdict::fail},
          {{{"feature_dir", 5}}, Verdict::error},
          {{{"feature_dir", Value::array({"feat"})}}, Verdict::error},
      });
}

// Only existence is tested, so a directory standing where state.json belongs passes. A feature_dir
// of true is truthy but not a text, so it throws.
TEST_F(GuardFiles, StateExists) {
  std::string with_state = feature_with_state("with-state", "{}");
  std::filesystem::create_directories(tmp_ / "dir-state" / ".state" / "state.json");
  expect_verdicts(requires_state_exists(),
                  {
                      {{{"state_exists", true}}, Verdict::pass},
                      {{{"state_exists", 1}, {"feature_dir", ""}}, Verdict::pass},
                      {{{"feature_dir", with_state}}, Verdict::pass},
                      {{{"feature_dir", "dir-state"}}, Verdict::pass},
                      {{{"feature_dir", "feat"}}, Verdict::fail},
                      {{{"feature_dir", "missing"}}, Verdict::fail},
                      {{{"feature_dir", ""}}, Verdict::fail},
                      {Value::object(), Verdict::fail},
                      {{{"feature_dir", true}}, Verdict::error},
                  });
}

// Reading happens only here. A status passes only as the exact text "completed". An empty file,
// malformed JSON or a byte-order mark is a parse failure and reads as not completed. A top-level
// array, or an implement entry that is not an object, throws instead. A state file that is not
// UTF-8 is expected to be an error, unlike a parse failure.
TEST_F(GuardFiles, ImplementCompleted) {
  std::filesystem::create_directories(tmp_ / "dir-state" / ".state" / "state.json");
  struct Case {
    const char* content;
    Verdict verdict;
  };
  const Case cases[] = {
      {R"({"implement": {"status": "completed"}})", Verdict::pass},
      {R"({"specify": {}, "implement": {"status": "completed", "stage": 9}})", Verdict::pass},
      {R"({"implement": {"status": "Completed"}})", Verdict::fail},
      {R"({"implement": {"status": "in_progress"}})", Verdict::fail},
      {R"({"implement": {"status": 1}})", Verdict::fail},
      {R"({"implement": {}})", Verdict::fail},
      {R"({"other": 1})", Verdict::fail},
      {"", Verdict::fail},
      {"{not json", Verdict::fail},
      {"\xEF\xBB\xBF{\"implement\": {\"status\": \"completed\"}}",
       Verdict::fail},  // byte-order mark
      {R"([{"implement": {"status": "completed"}}])", Verdict::error},
      {R"({"implement": null})", Verdict::error},
      {R"({"implement": "completed"})", Verdict::error},
      {"{\"implement\": {\"status\": \"compl\xFF\"}}", Verdict::error},  // not UTF-8
  };
  Guard guard = requires_implement_completed();
  int n = 0;
  for (const auto& c : cases) {
    // n++ gives each case its own folder (f0, f1, ...), so no case reads another's state file.
    std::string dir = feature_with_state("f" + std::to_string(n++), c.content);
    EXPECT_EQ(judge(guard, {{"feature_dir", dir}}), c.verdict) << c.content;
  }
  // dir-state has a directory in place of the state file. Existence holds, but reading it raises
  // OSError, which the check turns into false. "feat" has no state file at all.
  expect_verdicts(guard,
                  {
                      {{{"implement_completed", true}, {"feature_dir", "missing"}}, Verdict::pass},
                      {{{"feature_dir", "dir-state"}}, Verdict::fail},
                      {{{"feature_dir", "feat"}}, Verdict::fail},
                      {{{"feature_dir", ""}}, Verdict::fail},
                      {Value::object(), Verdict::fail},
                  });
}

// Both keys use the same existing-directory check. The paths printed on their recovery lines get
// no special treatment and fail only because they do not exist here. 7 is truthy but not a text,
// so it throws.
TEST_F(GuardFiles, AnalysisDirAndProjectPath) {
  for (const char* key : {"analysis_dir", "project_path"}) {
    Guard guard =
        std::string(key) == "analysis_dir" ? requires_analysis_dir() : requires_project_path();
    expect_verdicts(guard, {
                               {{{key, "feat"}}, Verdict::pass},
                               {{{key, tmp_.path().string()}}, Verdict::pass},
                               {{{key, "plain.txt"}}, Verdict::fail},
                               {{{key, "missing"}}, Verdict::fail},
                               // the placeholder paths of their RECOVERY lines
                               {{{key, "/project/path"}}, Verdict::fail},
                               {{{key, "/valid/project/path"}}, Verdict::fail},
                               {{{key, ""}}, Verdict::fail},
                               {Value::object(), Verdict::fail},
                               {{{key, 7}}, Verdict::error},
                           });
  }
}

// Root ignores permission bits, so the locked directory would not be locked for it.
TEST_F(GuardFiles, APermissionErrorIsAnErrorOfTheCheck) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  std::filesystem::create_directories(tmp_ / "locked" / "feat");
  // Mode 0 removes search permission on "locked", so looking up locked/feat raises a permission
  // error instead of reporting absence; both guards are expected to surface that as an error.
  ASSERT_EQ(::chmod((tmp_ / "locked").c_str(), 0), 0);
  Verdict folder = judge(requires_folder_exists(), {{"feature_dir", "locked/feat"}});
  // Both verdicts are taken before permissions are restored, so the restore always runs and the
  // temporary directory can still be removed, even when an expectation below fails.
  Verdict state = judge(requires_state_exists(), {{"feature_dir", "locked/feat"}});
  ::chmod((tmp_ / "locked").c_str(), 0700);
  EXPECT_EQ(folder, Verdict::error);
  EXPECT_EQ(state, Verdict::error);
}

// The limit is read from memory/config.json at every evaluation; settings that cannot be read
// give the default limit of 10.
TEST_F(GuardFiles, IterationLimitComesFromTheSettingsAtEveryEvaluation) {
  // One guard serves the whole test. With no settings file the limit is 10, so 3 passes. After the
  // limit becomes 3, the count 3 is not strictly below it and fails, while 2 passes. A non-numeric
  // setting gives the limit 10 again, so 9 passes and 10 fails.
  const Guard guard = requires_max_iterations_not_exceeded("review");
  const Value three = {{"iterations", 3}};
  const Value nine = {{"iterations", 9}};
  EXPECT_TRUE(guard.validate(three).passed);

  write_file(tmp_ / "memory" / "config.json", R"({"workflows": {"max_iterations": 3}})");
  EXPECT_FALSE(guard.validate(three).passed);
  EXPECT_TRUE(guard.validate({{"iterations", 2}}).passed);

  // The captured warning text is discarded; capturing only keeps it out of the test output.
  write_file(tmp_ / "memory" / "config.json", R"({"workflows": {"max_iterations": "many"}})");
  ::testing::internal::CaptureStderr();  // the settings manager warns about the malformed file
  EXPECT_TRUE(guard.validate(nine).passed);
  EXPECT_FALSE(guard.validate({{"iterations", 10}}).passed);
  ::testing::internal::GetCapturedStderr();
}

// A settings file that is refused (anything but a regular file, or one too large to be ours) gives
// the limit 10, and says so on standard error; a large one is refused before it is read.
TEST_F(GuardFiles, RefusedSettingsFileGivesTheDefaultLimitWithAWarning) {
  // Each case starts from an empty memory directory, because remove_all clears whatever the
  // previous case left at the settings path. Refused files reach the OSError branch, whose warning
  // embeds the error text, and the test checks that text for each kind of refusal.
  const Guard guard = requires_max_iterations_not_exceeded("review");
  const fs::path settings = tmp_ / "memory" / "config.json";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* said;
  };
  const Case cases[] = {
      {"folder", [&] { fs::create_directories(settings); }, "Is a directory"},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }, "Not a regular file"},
      {"device link", [&] { fs::create_symlink("/dev/zero", settings); }, "Not a regular file"},
      // 64 MiB of zeros, taking no room on the disk.
      {"large", [&] { write_file(settings, ""), fs::resize_file(settings, 64 << 20); },
       "File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp_ / "memory");
    fs::create_directories(tmp_ / "memory");
    // An ASSERT inside a lambda returns only from the lambda, so a failed mkfifo is recorded while
    // the rest of the case still runs.
    c.make();
    ::testing::internal::CaptureStderr();
    // Both evaluations read the settings again, so the captured output may hold the warning twice;
    // only its presence is checked.
    EXPECT_TRUE(guard.validate({{"iterations", 9}}).passed);
    EXPECT_FALSE(guard.validate({{"iterations", 10}}).passed);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Warning: Config file refused ("), std::string::npos) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

// A count given as a float is compared with the limit exactly, also where the limit has no exact
// double (above 2^53).
TEST_F(GuardFiles, FloatCountsCompareExactlyWithLargeLimits) {
  // The limit is 2^53+1 (9007199254740993), which has no exact double and would round to 2^53.
  // Exactly, 9007199254740992.0 has ceiling equal to itself and 2^53 < 2^53+1, so it passes.
  // Rounded, 2^53 < 2^53 would wrongly fail. 9007199254740994.0 gives 2^53+2, which is not below
  // the limit. The integer counts compare directly: 2^53 passes, and 2^53+1 equals the limit and
  // fails.
  write_file(tmp_ / "memory" / "config.json",
             R"({"workflows": {"max_iterations": 9007199254740993}})");
  expect_verdicts(requires_max_iterations_not_exceeded("review"),
                  {
                      {{{"iterations", 9007199254740992.0}}, Verdict::pass},
                      {{{"iterations", 9007199254740994.0}}, Verdict::fail},
                      {{{"iterations", 9007199254740992}}, Verdict::pass},
                      {{{"iterations", 9007199254740993}}, Verdict::fail},
                  });
  // With the limit at the int64 maximum, 9223372036854774784.0 (2^63-1024, the largest double
  // below 2^63) converts to int64 and passes. 9223372036854775808.0 is 2^63 and hits the early
  // return for values at or above 2^63, so it fails without an out-of-range conversion.
  write_file(tmp_ / "memory" / "config.json",
             R"({"workflows": {"max_iterations": 9223372036854775807}})");
  expect_verdicts(requires_max_iterations_not_exceeded("review"),
                  {
                      {{{"iterations", 9223372036854774784.0}}, Verdict::pass},
                      {{{"iterations", 9223372036854775808.0}}, Verdict::fail},
                  });
}

TEST_F(GuardFiles, IterationsStayBelowTheLimit) {
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  // With the default limit of 10, every falsy count ("", [], null, false) is replaced by 0 before
  // comparison, so these pass instead of throwing. true counts as 1. The unsigned maximum fails
  // through the unsigned comparison, with no conversion to int64. 9.5 is not whole and its ceiling
  // 10 is at most 10, so it passes, while 10.0 is whole and not below 10. NaN fails, +inf is at or
  // above 2^63 and fails, and -inf is below -2^63 and passes. A truthy text or container throws.
  expect_verdicts(requires_max_iterations_not_exceeded("review"),
                  {
                      {Value::object(), Verdict::pass},
                      {{{"iterations", 0}}, Verdict::pass},
                      {{{"iterations", 9}}, Verdict::pass},
                      {{{"iterations", -3}}, Verdict::pass},
                      {{{"iterations", 10}}, Verdict::fail},
                      {{{"iterations", 11}}, Verdict::fail},
                      {{{"iterations", 9u}}, Verdict::pass},
                      {{{"iterations", 10u}}, Verdict::fail},
                      {{{"iterations", std::numeric_limits<std::uint64_t>::max()}}, Verdict::fail},
                      {{{"iterations", std::numeric_limits<std::int64_t>::min()}}, Verdict::pass},
                      {{{"iterations", 9.5}}, Verdict::pass},
                      {{{"iterations", 10.0}}, Verdict::fail},
                      {{{"iterations", nan}}, Verdict::fail},
                      {{{"iterations", inf}}, Verdict::fail},
                      {{{"iterations", -inf}}, Verdict::pass},
                      {{{"iterations", true}}, Verdict::pass},
                      {{{"iterations", false}}, Verdict::pass},
                      {{{"iterations", nullptr}}, Verdict::pass},
                      {{{"iterations", ""}}, Verdict::pass},
                      {{{"iterations", Value::array()}}, Verdict::pass},
                      {{{"iterations", "5"}}, Verdict::error},
                      {{{"iterations", Value::array({1})}}, Verdict::error},
                      {{{"iterations", {{"n", 1}}}}, Verdict::error},
                  });
}

}  // namespace
}  // namespace plovet::core::workflow::guards
