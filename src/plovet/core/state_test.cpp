/*
 * Tests the state module: feature progress records kept in a feature folder's .state/state.json,
 * wiki workflow progress kept in a wiki directory's state.json, feature-folder lookup, and the
 * constitution placeholder check. Each test builds its files under a TempDir, and many move the
 * working directory with CwdGuard because the default wiki directory and feature lookup depend on
 * it. Corrupt-input tests check which error is thrown and then that the file text is unchanged.
 * The git tests make a real repository and ask git check-ignore which progress files it ignores.
 */
#include "plovet/core/state.hpp"

#include <set>
#include <type_traits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/core/workflow/guards.hpp"
#include "support/test_support.hpp"

namespace plovet::core::state {
namespace {

using plovet::base::FileNotFoundError;
using plovet::base::JsonDecodeError;
using plovet::base::TypeError;
using plovet::base::ValueError;
using plovet::testing::CwdGuard;
using plovet::testing::init_repo;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using ::testing::HasSubstr;

// Because StateFormatError derives from JsonDecodeError, a caller that catches JsonDecodeError
// also catches wrong-shape errors; error_kind relies on this ordering to tell the two apart.
static_assert(std::is_base_of_v<JsonDecodeError, StateFormatError>,
              "a state of the wrong shape is reported as a corrupted one");

// Names the error a corrupt-input case expects; kind_name turns it into the string that error_kind
// returns.
enum class Fails { Decode, Format };

// Runs `call` and reports which of the two state errors it threw ("none" or "other" otherwise).
template <typename F>
std::string error_kind(F&& call) {
  // The catch clauses must keep this order: put JsonDecodeError first and every StateFormatError
  // would report "decode".
  try {
    call();
  } catch (const StateFormatError&) {
    return "format";
  } catch (const JsonDecodeError&) {
    return "decode";
  } catch (...) {
    return "other";
  }
  // Reached only when the call returned without throwing.
  return "none";
}

std::string kind_name(Fails f) { return f == Fails::Decode ? "decode" : "format"; }

// ---------------------------------------------------------------------------------------------
// Feature state
// ---------------------------------------------------------------------------------------------

class FeatureState : public ::testing::Test {
 protected:
  // Only the feature folder is made, not .state, so the first update_prompt has to create .state
  // and its files itself.
  void SetUp() override { fs::create_directories(feature); }
  fs::path state_file() const { return feature / ".state/state.json"; }
  TempDir tmp;
  // Declared after tmp so that tmp is already built when this initializer runs.
  fs::path feature = tmp / "specs/001-login";
};

// Two updates to different commands give two top-level records in the order they were first
// written, each with status before current_stage, two-space indentation and a final newline.
TEST_F(FeatureState, UpdatePromptCreatesTheFileInTheReportLayout) {
  FeatureStateManager mgr(feature);
  EXPECT_FALSE(mgr.exists());
  mgr.update_prompt("specify", "03-branch-setup", "in_progress");
  mgr.update_prompt("implement", "05-complete", "completed");

  EXPECT_TRUE(mgr.exists());
  EXPECT_EQ(mgr.state_file(), state_file());
  EXPECT_EQ(read_file(state_file()),
            "{\n"
            "  \"specify\": {\n"
            "    \"status\": \"in_progress\",\n"
            "    \"current_stage\": \"03-branch-setup\"\n"
            "  },\n"
            "  \"implement\": {\n"
            "    \"status\": \"completed\",\n"
            "    \"current_stage\": \"05-complete\"\n"
            "  }\n"
            "}\n");
  // The guards read the implement record at the top level of the raw file.
  Value raw = plovet::base::pyjson::loads(read_file(state_file()));
  // The raw parse bypasses load, so this checks the record as stored rather than as load fills it
  // in.
  EXPECT_EQ(raw["implement"]["status"], "completed");
}

// The guard finds the state through the "feature_dir" member of its context. An in_progress record
// fails it and a completed one passes.
TEST_F(FeatureState, TheImplementGuardReadsWhatUpdatePromptWrites) {
  const auto guard = plovet::core::workflow::guards::requires_implement_completed();
  const Value context{{"feature_dir", feature.native()}};
  FeatureStateManager mgr(feature);
  mgr.update_prompt("implement", "03-code", "in_progress");
  EXPECT_FALSE(guard.validate(context).passed);
  mgr.update_prompt("implement", "05-complete", "completed");
  EXPECT_TRUE(guard.validate(context).passed);
}

TEST_F(FeatureState, UpdatePromptKeepsOtherRecordsMembersAndOrder) {
  // The plan record carries members that update_prompt does not set. "tasks" lacks current_stage,
  // and "x" is an empty object.
  write_file(state_file(), R"({"plan": {"status": "in_progress", "current_stage": "01-a",
    "context": {"jira": "PROJ-7"}, "note": "kept"}, "tasks": {"status": "completed"}, "x": {}})");
  FeatureStateManager mgr(feature);
  mgr.update_prompt("plan", "02-b", "completed");
  mgr.update_prompt("review", "01-review", "in_progress");

  Value state = mgr.load();
  std::vector<std::string> commands;
  for (const auto& [name, record] : state.items()) commands.push_back(name);
  // Existing records keep their places and the new "review" record goes last.
  EXPECT_EQ(commands, (std::vector<std::string>{"plan", "tasks", "x", "review"}));
  EXPECT_EQ(state["plan"], Value::parse(R"({"status": "completed", "current_stage": "02-b",
    "context": {"jira": "PROJ-7"}, "note": "kept"})"));
  EXPECT_EQ(state["review"]["current_stage"], "01-review");
  // load fills what a record lacks; the file itself keeps the records as they were.
  EXPECT_EQ(state["tasks"]["current_stage"], "");
  EXPECT_EQ(state["x"], Value::parse(R"({"status": "", "current_stage": ""})"));
  Value raw = plovet::base::pyjson::loads(read_file(state_file()));
  // Updating "plan" did not rewrite "x" with the defaults that load showed for it.
  EXPECT_EQ(raw["x"], Value::object());
}

// Null members read as empty text; a null record is refused instead (see the cases below).
TEST_F(FeatureState, LoadReadsNullMembersAsEmptyText) {
  write_file(state_file(), R"({"plan": {"status": null, "current_stage": null}})");
  Value state = FeatureStateManager(feature).load();
  EXPECT_EQ(state["plan"]["status"], "");
  EXPECT_EQ(state["plan"]["current_stage"], "");
}

// load and get_prompt_context need an existing state file. update_prompt creates one only inside
// an existing feature folder; here the folder itself is missing.
TEST_F(FeatureState, MissingFileOrFolder) {
  FeatureStateManager mgr(feature);
  EXPECT_THROW(mgr.load(), FileNotFoundError);
  EXPECT_THROW(mgr.get_prompt_context("plan", "01-a"), FileNotFoundError);

  FeatureStateManager nowhere(tmp / "specs/404-missing");
  EXPECT_FALSE(nowhere.exists());
  EXPECT_THROW(nowhere.update_prompt("plan", "01-a", "in_progress"), FileNotFoundError);
  EXPECT_FALSE(fs::exists(tmp / "specs/404-missing"));  // the feature folder is never made
}

// Each content is valid or invalid JSON. Syntax or encoding faults give a decode error. Valid JSON
// of the wrong shape gives a format error: a top level that is not an object, a record that is not
// an object, or a status or current_stage that is neither text nor null.
TEST_F(FeatureState, UnreadableStateIsNeverOverwritten) {
  struct Case {
    std::string content;
    Fails load;
  };
  const Case cases[] = {
      {"{not json", Fails::Decode},
      {"", Fails::Decode},
      {"{\"plan\": {\"status\": \"in_progress\"}", Fails::Decode},  // cut short
      {"\xEF\xBB\xBF{}", Fails::Decode},                            // byte-order mark
      {"{\"plan\": \"\xFF\"}", Fails::Decode},                      // not UTF-8
      {"\xFF\xFE{}", Fails::Decode},
      {"[1, 2]", Fails::Format},
      {"null", Fails::Format},
      {"{\"plan\": 3}", Fails::Format},
      {"{\"plan\": null}", Fails::Format},
      {"{\"tasks\": {\"status\": 1}}", Fails::Format},
      {"{\"plan\": {\"current_stage\": [\"01-a\"]}}", Fails::Format},
  };
  // The same file is overwritten per case and a fresh manager is built, so no case sees state left
  // by another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    write_file(state_file(), c.content);
    FeatureStateManager mgr(feature);
    EXPECT_TRUE(mgr.exists());
    // Every reader and writer must fail the same way as load, and none may rewrite the file.
    EXPECT_EQ(error_kind([&] { mgr.load(); }), kind_name(c.load));
    EXPECT_EQ(error_kind([&] { mgr.update_prompt("plan", "01-a", "in_progress"); }),
              kind_name(c.load));
    EXPECT_EQ(error_kind([&] {
                mgr.update_prompt_context("plan", Value{{"a", 1}});
              }),
              kind_name(c.load));
    EXPECT_EQ(error_kind([&] { mgr.get_prompt_context("plan", "01-a"); }), kind_name(c.load));
    // Only the lock and ignore file sit beside the state file afterwards; a failed write leaves no
    // half-written copy.
    EXPECT_EQ(read_file(state_file()), c.content);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(feature / ".state"))
      left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{".gitignore", "state.json",
                                           "state.json.lock"}));  // no temporary file
  }
}

// A state file larger than any state this program writes is refused as corrupted before it is
// read (64 MiB of zeros that take no room on the disk), and left as it is.
TEST_F(FeatureState, OversizedStateIsRefusedBeforeItIsRead) {
  // An empty file grown to 64 << 20 = 67,108,864 bytes makes the size check fire without the test
  // writing that much data.
  write_file(state_file(), "");
  fs::resize_file(state_file(), 64 << 20);
  FeatureStateManager mgr(feature);
  try {
    mgr.load();
    FAIL() << "an oversized state was read";
  } catch (const StateFormatError& e) {
    // Caught as the derived type, so the size refusal counts as a format error, not a decode
    // error.
    EXPECT_THAT(e.what(), HasSubstr("holds more than"));
  }
  EXPECT_EQ(error_kind([&] { mgr.update_prompt("plan", "01-a", "in_progress"); }), "format");
  // The update was refused too, so the file keeps its full size.
  EXPECT_EQ(fs::file_size(state_file()), 64u << 20);
}

// The temporaries that writers killed before their rename left beside the state file go with the
// next update; other files there stay.
TEST_F(FeatureState, AnUpdateRemovesTemporariesOfDeadWriters) {
  // Only names of the form state.json.<eight hex digits>.tmp are removed. "notes" is not hex,
  // "0a1b2c3" has seven digits, and "other." has the wrong prefix, so those three stay.
  FeatureStateManager mgr(feature);
  mgr.update_prompt("plan", "01-a", "in_progress");
  const fs::path folder = feature / ".state";
  for (const char* name : {"state.json.0a1b2c3d.tmp", "state.json.ffffffff.tmp"})
    write_file(folder / name, "{\"half");
  for (const char* name : {"state.json.notes.tmp", "state.json.0a1b2c3.tmp", "other.0a1b2c3d.tmp"})
    write_file(folder / name, "kept");
  mgr.update_prompt("plan", "02-b", "in_progress");
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder))
    left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{".gitignore", "state.json", "state.json.lock",
                                         "state.json.notes.tmp", "state.json.0a1b2c3.tmp",
                                         "other.0a1b2c3d.tmp"}));
}

// The ".state" folder keeps everything in it out of git with an ignore file of its own, made with
// the first update; an ignore file the user changed is left as it is, and the one that earlier
// versions wrote (naming the lock alone) is brought up to date.
TEST_F(FeatureState, TheProgressFilesAreIgnoredByGitAndAUsersIgnoreFileIsKept) {
  // init_repo makes tmp a git repository, so check-ignore run from the feature folder answers for
  // .state's files.
  plovet::testing::init_repo(tmp.path());
  // git check-ignore -q exits with 0 exactly when the path is ignored.
  const auto ignored = [&](const std::string& name) {
    return plovet::base::process::run(
               {"git", "check-ignore", "-q", (fs::path(".state") / name).string()},
               {.cwd = feature})
               .exit_code == 0;
  };
  const std::string former =
      "# Written by diduvoder: the lock of state.json belongs to this checkout alone.\n"
      "state.json.lock\n";
  // The second pass starts from an ignore file that lists only the lock. After one update, the
  // state file and the ignore file must be ignored as well.
  for (const bool with_former : {false, true}) {
    SCOPED_TRACE(with_former);
    // Each pass starts without .state, so the first update must create the folder and its ignore
    // file.
    fs::remove_all(feature / ".state");
    if (with_former) write_file(feature / ".state/.gitignore", former);
    FeatureStateManager(feature).update_prompt("plan", "01-a", "in_progress");
    for (const char* name : {"state.json.lock", "state.json", ".gitignore"})
      EXPECT_TRUE(ignored(name)) << name;
  }

  // Text that differs from both known forms counts as the user's and stays byte for byte after an
  // update.
  write_file(feature / ".state/.gitignore", "# mine\n");
  FeatureStateManager(feature).update_prompt("plan", "02-b", "in_progress");
  EXPECT_EQ(read_file(feature / ".state/.gitignore"), "# mine\n");
}

// Trace: the command context becomes {a:1,b:2}, stage 02-b gets {c:4,b:3}, then {a:"one"} merges
// into the command context and keeps b:2. For 02-b, stage values lie over command values, giving a
// "one", b 3, c 4. For 01-a there is no stage entry, giving a "one", b 2.
TEST_F(FeatureState, PromptContextLaysStageValuesOverCommandValues) {
  FeatureStateManager mgr(feature);
  mgr.update_prompt("plan", "01-a", "in_progress");
  mgr.update_prompt_context("plan", Value{{"a", 1}, {"b", 2}});
  mgr.update_prompt_context("plan", Value{{"c", 4}, {"b", 3}}, "02-b");
  mgr.update_prompt_context("plan", Value{{"a", "one"}});

  EXPECT_EQ(mgr.get_prompt_context("plan", "02-b").dump(), R"({"a":"one","b":3,"c":4})");
  EXPECT_EQ(mgr.get_prompt_context("plan", "01-a").dump(), R"({"a":"one","b":2})");
  // A command with no record gives an empty object, not an error.
  EXPECT_EQ(mgr.get_prompt_context("tasks", "01-a"), Value::object());
  EXPECT_EQ(mgr.load()["plan"]["current_stage"], "01-a");  // progress untouched
}

// A context that is not an object, a stage entry that is not an object and a stage_context that is
// not an object are each skipped. For "tasks" the command context is still used.
TEST_F(FeatureState, PromptContextIgnoresPartsOfTheWrongShape) {
  write_file(state_file(), R"({"plan": {"context": [1], "stage_context": {"01-a": "x"}},
    "tasks": {"context": {"k": "v"}, "stage_context": 7}})");
  FeatureStateManager mgr(feature);
  EXPECT_EQ(mgr.get_prompt_context("plan", "01-a"), Value::object());
  EXPECT_EQ(mgr.get_prompt_context("tasks", "01-a"), Value({{"k", "v"}}));
}

// Each reserved name is refused even beside an allowed key, and an array is refused outright. The
// unchanged file shows that nothing is written, not even the "ok" member.
TEST_F(FeatureState, PromptContextRefusesRunnerNamesAndNonObjects) {
  FeatureStateManager mgr(feature);
  mgr.update_prompt("plan", "01-a", "in_progress");
  const std::string before = read_file(state_file());
  for (const char* name :
       {"command", "stage_num", "total_stages", "folder_exists", "state_exists"}) {
    EXPECT_THROW(mgr.update_prompt_context("plan", Value{{"ok", 1}, {name, 1}}), ValueError)
        << name;
  }
  EXPECT_THROW(mgr.update_prompt_context("plan", Value::array({1})), TypeError);
  EXPECT_EQ(read_file(state_file()), before);
}

// ---------------------------------------------------------------------------------------------
// Wiki state
// ---------------------------------------------------------------------------------------------

class WikiStateTest : public ::testing::Test {
 protected:
  TempDir tmp;
  // Built after tmp, so the working directory is inside tmp for the whole test and a default
  // WikiStateManager works under tmp/wiki.
  CwdGuard cwd{tmp.path()};
};

// The wiki directory keeps the wiki's progress out of git and its pages in: its ignore file names
// the state file, its lock and itself.
TEST_F(WikiStateTest, TheProgressFilesAreIgnoredByGitAndThePagesAreNot) {
  // record_stage creates the wiki directory and its ignore file. index.md is written afterwards to
  // show that other files in that directory stay tracked.
  plovet::testing::init_repo(tmp.path());
  WikiStateManager().record_stage("01-a", "completed");
  write_file(tmp / "wiki/index.md", "# Wiki\n");
  const auto ignored = [&](const std::string& name) {
    return plovet::base::process::run({"git", "check-ignore", "-q", "wiki/" + name},
                                      {.cwd = tmp.path()})
               .exit_code == 0;
  };
  for (const char* name : {"state.json.lock", "state.json", ".gitignore"})
    EXPECT_TRUE(ignored(name)) << name;
  EXPECT_FALSE(ignored("index.md"));
}

TEST_F(WikiStateTest, AtTheRootTheDefaultDirectoryIsWiki) {
  // An empty optional and an empty path both fall back to the relative "wiki".
  for (const auto& dir : {std::optional<fs::path>{}, std::optional<fs::path>{fs::path()}}) {
    WikiStateManager mgr(dir);
    EXPECT_EQ(mgr.wiki_dir(), fs::path("wiki"));
    EXPECT_EQ(mgr.state_file(), fs::path("wiki/state.json"));
  }
  // A named directory is used as given, with state.json inside it.
  EXPECT_EQ(WikiStateManager(fs::path("docs/wiki")).state_file(), fs::path("docs/wiki/state.json"));
}

TEST_F(WikiStateTest, FromAFolderBelowTheRootTheDefaultIsTheRootsWiki) {
  // A bare .git directory is enough to mark tmp as the repository root here.
  fs::create_directories(tmp / ".git");
  fs::create_directories(tmp / "backend/app");
  CwdGuard below(tmp / "backend/app");
  // The expected root is canonical because the manager reports the root with links resolved, which
  // may differ from tmp's path as written.
  const fs::path root = fs::canonical(tmp.path());
  EXPECT_EQ(WikiStateManager().state_file(), root / "wiki/state.json");
  WikiStateManager().record_stage("01-a", "completed");
  EXPECT_TRUE(fs::exists(tmp / "wiki/state.json"));
  EXPECT_FALSE(fs::exists(tmp / "backend/app/wiki"));
  // A named directory stays relative to the current folder.
  EXPECT_EQ(WikiStateManager(fs::path("docs")).state_file(), fs::path("docs/state.json"));
}

// load throws until the first record_stage creates the file.
TEST_F(WikiStateTest, RecordStagesAndCompleteRoundTrip) {
  WikiStateManager mgr(fs::path("docs/wiki"));
  EXPECT_FALSE(mgr.exists());
  EXPECT_THROW(mgr.load(), FileNotFoundError);

  // An in_progress stage becomes the current stage without being listed as complete.
  mgr.record_stage("01-discover", "in_progress");
  EXPECT_TRUE(mgr.exists());
  WikiState s = mgr.load();
  EXPECT_FALSE(s.workflow_complete);
  EXPECT_TRUE(s.stages_complete.empty());
  EXPECT_EQ(s.current_stage, "01-discover");
  EXPECT_EQ(s.current_status, "in_progress");

  mgr.record_stage("01-discover", "completed");
  mgr.record_stage("02-architecture", "completed");
  // Recording a completed stage again does not add a duplicate.
  mgr.record_stage("01-discover", "completed");  // listed once
  // A pending stage moves the current stage and status but leaves the completed list as it is.
  mgr.record_stage("03-pages", "pending");
  s = mgr.load();
  EXPECT_EQ(s.stages_complete, (std::vector<std::string>{"01-discover", "02-architecture"}));
  EXPECT_EQ(s.current_stage, "03-pages");
  EXPECT_EQ(s.current_status, "pending");

  mgr.complete_workflow();
  EXPECT_TRUE(mgr.load().workflow_complete);
  // Members are written in a fixed order with two-space indentation and a final newline.
  EXPECT_EQ(read_file(tmp / "docs/wiki/state.json"),
            "{\n"
            "  \"workflow_complete\": true,\n"
            "  \"stages_complete\": [\n"
            "    \"01-discover\",\n"
            "    \"02-architecture\"\n"
            "  ],\n"
            "  \"current_stage\": \"03-pages\",\n"
            "  \"current_status\": \"pending\"\n"
            "}\n");
}

TEST_F(WikiStateTest, AbsentAndNullMembersTakeEmptyValuesAndUnknownOnesAreKept) {
  // The null current_stage and the missing members load as false, an empty list and empty text.
  // The unknown "extra" member survives the next write.
  write_file(tmp / "wiki/state.json", R"({"current_stage": null, "extra": [1]})");
  WikiStateManager mgr;
  WikiState s = mgr.load();
  EXPECT_FALSE(s.workflow_complete);
  EXPECT_TRUE(s.stages_complete.empty());
  EXPECT_EQ(s.current_stage, "");
  EXPECT_EQ(s.current_status, "");

  mgr.record_stage("01-a", "completed");
  Value raw = plovet::base::pyjson::loads(read_file(tmp / "wiki/state.json"));
  EXPECT_EQ(raw, Value::parse(R"({"current_stage": "01-a", "extra": [1],
    "stages_complete": ["01-a"], "current_status": "completed"})"));
}

// workflow_complete must be a boolean (1 is refused), stages_complete an array of text only, and
// current_stage and current_status text. Any other shape is a format error for all three
// operations.
TEST_F(WikiStateTest, UnreadableStateIsNeverOverwritten) {
  struct Case {
    std::string content;
    Fails load;
  };
  const Case cases[] = {
      {"{\"workflow_complete\": tru", Fails::Decode},
      {"", Fails::Decode},
      {"\xEF\xBB\xBF{}", Fails::Decode},
      {"[]", Fails::Format},
      {"{\"workflow_complete\": \"yes\"}", Fails::Format},
      {"{\"workflow_complete\": 1}", Fails::Format},
      {"{\"stages_complete\": \"01-a\"}", Fails::Format},
      {"{\"stages_complete\": [\"01-a\", 2]}", Fails::Format},
      {"{\"current_stage\": 3}", Fails::Format},
      {"{\"current_status\": false}", Fails::Format},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    write_file(tmp / "wiki/state.json", c.content);
    WikiStateManager mgr;
    EXPECT_EQ(error_kind([&] { mgr.load(); }), kind_name(c.load));
    EXPECT_EQ(error_kind([&] { mgr.complete_workflow(); }), kind_name(c.load));
    EXPECT_EQ(error_kind([&] { mgr.record_stage("01-a", "completed"); }), kind_name(c.load));
    EXPECT_EQ(read_file(tmp / "wiki/state.json"), c.content);
  }
}

// ---------------------------------------------------------------------------------------------
// Feature folder lookup
// ---------------------------------------------------------------------------------------------

class ResolveFeatureFolder : public ::testing::Test {
 protected:
  // "003-file" is a plain file, so a name that exists but is not a folder can be tested.
  void SetUp() override {
    init_repo(root, "main", false);
    fs::create_directories(root / "specs/001-login");
    fs::create_directories(root / "sub/deeper");
    write_file(root / "specs/003-file", "not a folder");
  }
  TempDir tmp;
  fs::path root = tmp / "repo";
};

// From the root, a bare name is looked up under specs. Trailing slashes, "./" and doubled slashes
// are normalised away. An absolute path stays absolute. Passing "specs" explicitly gives the same
// results.
TEST_F(ResolveFeatureFolder, FromTheRepositoryRootGivesRelativePaths) {
  CwdGuard cwd(root);
  const fs::path absolute = root / "specs/001-login";
  const std::pair<std::string, fs::path> cases[] = {
      {"001-login", "specs/001-login"},       {"001-login/", "specs/001-login"},
      {"specs/001-login", "specs/001-login"}, {"./specs//001-login/", "specs/001-login"},
      {absolute.native(), absolute},          {absolute.native() + "/./", absolute},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(resolve_feature_folder(name), expected) << name;
    EXPECT_EQ(resolve_feature_folder(name, "specs"), expected) << name;
  }
}

// From below the root, a name not found from the current folder is resolved against the repository
// root and comes back absolute.
TEST_F(ResolveFeatureFolder, FromASubfolderFallsBackToTheRepositoryRoot) {
  CwdGuard cwd(root / "sub/deeper");
  EXPECT_EQ(resolve_feature_folder("001-login"), root / "specs/001-login");
  EXPECT_EQ(resolve_feature_folder("specs/001-login"), root / "specs/001-login");
  // A path that exists from the current folder is taken as written.
  EXPECT_EQ(resolve_feature_folder("../../specs/001-login"), "../../specs/001-login");
}

// Here "001-login" exists from the current folder, so it is returned relative and unchanged.
TEST_F(ResolveFeatureFolder, InsideTheSpecsFolderANameIsTakenAsWritten) {
  CwdGuard cwd(root / "specs");
  EXPECT_EQ(resolve_feature_folder("001-login"), "001-login");
}

// An empty name, "." and "./" are refused although "." exists, while the root named by its
// absolute path is accepted in the next test. A name that is a file is refused like a missing one.
TEST_F(ResolveFeatureFolder, MissingFoldersRaiseFileNotFound) {
  CwdGuard cwd(root);
  for (const std::string& name :
       std::vector<std::string>{"002-missing", "specs/002-missing", "", ".", "./", "003-file",
                                "specs/003-file", (root / "specs/002-missing").native()}) {
    EXPECT_THROW(resolve_feature_folder(name), FileNotFoundError) << "'" << name << "'";
  }
  // The loop above already checked that this throws; this block checks only the message, which
  // quotes the name as it was passed.
  try {
    resolve_feature_folder("002-missing");
  } catch (const FileNotFoundError& e) {
    EXPECT_STREQ(e.what(), "Feature folder not found: '002-missing'");
  }
}

// Each name escapes the repository, either through ".." or through the 002-link symlink, which
// sits inside specs but points outside. The ValueError message names both the input and the
// repository root.
TEST_F(ResolveFeatureFolder, FoldersOutsideTheRepositoryAreRefused) {
  CwdGuard cwd(root);
  fs::create_directories(tmp / "elsewhere/specs/009-x");
  fs::create_directory_symlink(tmp / "elsewhere", root / "specs/002-link");
  for (const std::string& name :
       std::vector<std::string>{"../..", "specs/../..", (tmp / "elsewhere").native(), "/",
                                "002-link", "specs/002-link"}) {
    try {
      resolve_feature_folder(name);
      ADD_FAILURE() << "'" << name << "' must be refused";
    } catch (const plovet::base::ValueError& e) {
      EXPECT_THAT(e.what(), HasSubstr("Feature folder '" + name + "' resolves to "));
      EXPECT_THAT(e.what(), HasSubstr("outside the repository " + root.native())) << name;
    }
  }
  // Inside it, absolute paths and the root itself stay accepted.
  EXPECT_EQ(resolve_feature_folder((root / "specs/001-login").native()), root / "specs/001-login");
  EXPECT_EQ(resolve_feature_folder(root.native()), root);
  CwdGuard deeper(root / "sub/deeper");
  // A relative path from a subfolder that stays inside the repository is returned as written.
  EXPECT_EQ(resolve_feature_folder("../../specs/001-login"), "../../specs/001-login");
}

// Links planted in the repository: a ".state" folder, a wiki folder or a state file that points
// outside. Every read and write refuses, and nothing outside changes.
TEST(PlantedLinks, StateIsNeverReadOrWrittenThroughALinkToOutside) {
  // Each case plants one link to tmp/outside. Folder links are refused with ValueError and file
  // links with StateFormatError. Afterwards tmp/outside must still hold only its original file
  // with its original text, so no lock, temporary or ignore file was made there.
  TempDir tmp;
  const fs::path root = tmp / "repo";
  init_repo(root);
  fs::create_directories(root / "specs/001-login");
  write_file(tmp / "outside/state.json", "{\"x\": {\"status\": \"completed\"}}");
  const std::string outside_text = read_file(tmp / "outside/state.json");
  CwdGuard cwd(root);
  enum class Plant { StateFolder, StateFile, WikiFolder, WikiFile };
  struct Case {
    const char* name;
    Plant plant;
    std::string expected;  // "value" (ValueError) or "format" (StateFormatError)
  };
  const Case cases[] = {
      {".state folder", Plant::StateFolder, "value"},
      {"state.json", Plant::StateFile, "format"},
      {"wiki folder", Plant::WikiFolder, "value"},
      {"wiki state.json", Plant::WikiFile, "format"},
  };
  auto kind = [](auto&& call) {
    try {
      call();
    } catch (const StateFormatError&) {
      return std::string("format");
    } catch (const ValueError&) {
      return std::string("value");
    } catch (...) {
      return std::string("other");
    }
    return std::string("none");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both areas are rebuilt for every case, so a link from the previous case does not carry over.
    fs::remove_all(root / "specs/001-login/.state");
    fs::remove_all(root / "wiki");
    fs::create_directories(root / "specs/001-login/.state");
    fs::create_directories(root / "wiki");
    if (c.plant == Plant::StateFolder) {
      fs::remove_all(root / "specs/001-login/.state");
      fs::create_directory_symlink(tmp / "outside", root / "specs/001-login/.state");
    } else if (c.plant == Plant::StateFile) {
      fs::create_symlink(tmp / "outside/state.json", root / "specs/001-login/.state/state.json");
    } else if (c.plant == Plant::WikiFolder) {
      fs::remove_all(root / "wiki");
      fs::create_directory_symlink(tmp / "outside", root / "wiki");
    } else {
      fs::create_symlink(tmp / "outside/state.json", root / "wiki/state.json");
    }
    const bool wiki = c.plant == Plant::WikiFolder || c.plant == Plant::WikiFile;
    if (wiki) {
      WikiStateManager mgr;
      EXPECT_EQ(kind([&] { mgr.load(); }), c.expected);
      EXPECT_EQ(kind([&] { mgr.record_stage("01-a", "completed"); }), c.expected);
      EXPECT_EQ(kind([&] { mgr.complete_workflow(); }), c.expected);
    } else {
      // Lookup succeeds because the feature folder itself is inside the repository; only its
      // .state folder or state file is the planted link.
      FeatureStateManager mgr(resolve_feature_folder("001-login"));
      EXPECT_EQ(kind([&] { mgr.load(); }), c.expected);
      EXPECT_EQ(kind([&] { mgr.update_prompt("specify", "01-a", "in_progress"); }), c.expected);
      EXPECT_EQ(kind([&] { mgr.update_prompt_context("specify", Value{{"k", 1}}); }), c.expected);
    }
    EXPECT_EQ(plovet::testing::entry_names(tmp / "outside"), std::set<std::string>{"state.json"});
    EXPECT_EQ(read_file(tmp / "outside/state.json"), outside_text);
  }
  // A wiki folder named outside the repository is taken as it stands.
  fs::remove_all(root / "wiki");
  // An explicitly named wiki directory outside the repository is accepted. "../elsewhere" from the
  // root names the same folder, so the two recorded stages accumulate in one file.
  WikiStateManager(tmp / "elsewhere").record_stage("01-a", "completed");
  EXPECT_TRUE(fs::exists(tmp / "elsewhere/state.json"));
  WikiStateManager(fs::path("../elsewhere")).record_stage("02-b", "completed");
  EXPECT_EQ(WikiStateManager(tmp / "elsewhere").load().stages_complete,
            (std::vector<std::string>{"01-a", "02-b"}));
}

// Numbers in members the engine does not know are written back in the text they were written in,
// also where a double or a 64-bit integer cannot hold them.
TEST(StateNumbers, UnknownNumbersKeepTheirText) {
  // These values overflow a double or a 64-bit integer, or would print differently after a round
  // trip through a double (1.50, 1E5, -0, the long fraction).
  const std::vector<std::string> numbers{"123456789012345678901234567890",
                                         "-98765432109876543210987654321",
                                         "1e400",
                                         "-1E400",
                                         "1e-400",
                                         "1.50",
                                         "1E5",
                                         "0.1000000000000000000000000001",
                                         "-0",
                                         "3",
                                         "2.5"};
  std::string extra = "[";
  // Joins the numbers as "[n1, n2, ...]"; the separator is added only once extra holds more than
  // the opening bracket.
  for (const std::string& n : numbers) extra += (extra.size() > 1 ? ", " : "") + n;
  extra += "]";
  TempDir tmp;
  CwdGuard cwd(tmp.path());
  write_file(tmp / "specs/001-x/.state/state.json",
             "{\"specify\": {\"status\": \"in_progress\", \"extra\": " + extra +
                 "}, \"other\": {\"n\": " + extra + "}}");
  // Only "specify" is updated, but the file is rewritten whole, so the numbers in "other" are
  // checked as well.
  FeatureStateManager(tmp / "specs/001-x").update_prompt("specify", "02-b", "in_progress");
  write_file(tmp / "wiki/state.json", "{\"extra\": " + extra + "}");
  WikiStateManager().record_stage("01-a", "completed");
  for (const fs::path& file : {tmp / "specs/001-x/.state/state.json", tmp / "wiki/state.json"}) {
    SCOPED_TRACE(file.native());
    const std::string text = read_file(file);
    for (const std::string& n : numbers) {
      // In the pretty-printed output each array element stands on its own line after a space,
      // followed by ",\n" or, for the last element, "\n".
      const bool found = text.find(" " + n + ",\n") != std::string::npos ||
                         text.find(" " + n + "\n") != std::string::npos;
      EXPECT_TRUE(found) << n << " in\n" << text;
    }
    // 1e400 is out of double range; printing it as a double would produce a word that strict JSON
    // readers refuse.
    EXPECT_EQ(text.find("Infinity"), std::string::npos) << "no strict reader refuses the file";
    EXPECT_NO_THROW(plovet::base::pyjson::loads(text));
  }
  // The engine itself reads them as values.
  EXPECT_EQ(FeatureStateManager(tmp / "specs/001-x").load()["specify"]["extra"][9], 3);
}

// ---------------------------------------------------------------------------------------------
// Constitution
// ---------------------------------------------------------------------------------------------

TEST(ConstitutionCheckTest, CompleteOnlyWithoutPlaceholders) {
  // The cases show the placeholder rule: an opening bracket, an upper-case letter, then upper-case
  // letters, digits or underscores up to a closing bracket. "[1ABC]", "[_A]", "[]", "[AB C]" and
  // "[a]" do not match. An empty document has no placeholders and counts as complete.
  const std::pair<std::string, bool> cases[] = {
      {"# Constitution\n\n## Principles\nTests first.\n", true},
      {"", true},
      {"Name: [PROJECT_NAME]\n", false},
      {"- [X] ratified\n", false},  // an upper-case checkbox is a placeholder too
      {"- [x] ratified\n", true},
      {"[A1_B2]", false},
      {"see [API](docs/api.md)", false},  // upper-case link text matches the rule
      {"[Project] [1ABC] [_A] [] [AB C] [a]", true},
      {"unclosed [ABC", true},
      {"[[DATE]]", false},
      {"caf\xC3\xA9 \xFF [OK]", false},  // bytes that are not UTF-8 do not stop the scan
  };
  for (const auto& [content, complete] : cases) {
    TempDir tmp;
    write_file(tmp / "memory/constitution.md", content);
    EXPECT_EQ(check_constitution_complete(tmp.path()).complete, complete) << content;
  }
}

TEST(ConstitutionCheckTest, Messages) {
  TempDir tmp;
  // With no memory/constitution.md, the result is incomplete with the not-found message.
  auto [complete, message] = check_constitution_complete(tmp.path());
  EXPECT_FALSE(complete);
  EXPECT_EQ(message, "Constitution not found: memory/constitution.md does not exist.");

  // A folder at the document's path also counts as incomplete.
  fs::create_directories(tmp / "memory/constitution.md");  // a folder is no document
  EXPECT_FALSE(check_constitution_complete(tmp.path()).complete);
  fs::remove(tmp / "memory/constitution.md");

  // Trace: the distinct placeholders in first-seen order are NAME, DATE, V1, A, B, C. The repeated
  // NAME is dropped, the first five are listed and "..." stands for the rest.
  write_file(tmp / "memory/constitution.md", "[NAME] [DATE] [NAME] [V1] [A] [B] [C]");
  EXPECT_EQ(check_constitution_complete(tmp.path()).message,
            "Constitution is incomplete: memory/constitution.md still holds placeholders: "
            "[NAME], [DATE], [V1], [A], [B], ...");

  write_file(tmp / "memory/constitution.md", "# Done\n");
  EXPECT_EQ(check_constitution_complete(tmp.path()).message,
            "Constitution is already complete (memory/constitution.md holds no placeholders). "
            "Edit that file directly to change it.");
}

// A relative project path is taken from the current folder. "." is tmp itself, which has no memory
// folder, so the check fails there.
TEST(ConstitutionCheckTest, RelativeProjectPath) {
  TempDir tmp;
  write_file(tmp / "proj/memory/constitution.md", "# Done\n");
  CwdGuard cwd(tmp.path());
  EXPECT_TRUE(check_constitution_complete("proj").complete);
  EXPECT_FALSE(check_constitution_complete(".").complete);
}

}  // namespace
}  // namespace plovet::core::state
