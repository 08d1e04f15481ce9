// Whole-binary runs of what an agent meets with hostile or unusual input: values that would run
// code if a printed line inserted them raw, state and settings paths that are not regular files,
// a feature named on the command line, concurrent writers of one state file, a feature folder
// outside the repository, and standard output that cannot be written.

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plovet/base/value.hpp"
#include "support/cli_walk.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using plovet::base::Value;
using plovet::testing::read_file;
using plovet::testing::ShellRun;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using ::testing::HasSubstr;
using ::testing::Not;

class AgentFaults : public plovet::testing::CliWalk {
 protected:
  Value state_of(const std::string& folder) const {
    return Value::parse(read_file(repo_ / "specs" / folder / ".state/state.json"));
  }
};

// The create-feature line of the branch setup stage runs as printed: the description and the
// ticket reach the command as they were given, and nothing else runs.
TEST_F(AgentFaults, PrintedCreateFeatureLineRunsNoInsertedCode) {
  struct Case {
    const char* options;
    const char* branch;
    const char* jira;  // nullptr: none
  };
  const Case cases[] = {
      {"--feature=Login --jira='PROJ-1;touch MARK'", "001-login", "PROJ-1;touch MARK"},
      {"--feature=\"A'; touch MARK #\"", "002-a-touch-mark", nullptr},
      {"--feature='-x starts with a dash'", "003-x-starts-with-a", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ShellRun run = sh(std::string("diduvoder specify --stage=3 ") + c.options);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rest = boxed_value(run.out, "diduvoder create-feature");
    ASSERT_TRUE(rest) << run.out;
    const std::string line = "diduvoder create-feature " + *rest;
    run = sh(line);
    ASSERT_EQ(run.status, 0) << line << "\n" << run.err;
    EXPECT_THAT(run.out, HasSubstr(std::string("BRANCH: ") + c.branch)) << line;
    EXPECT_FALSE(plovet::testing::entry_exists(repo_ / "MARK")) << line;
    const Value specify = state_of(c.branch)["specify"];
    if (c.jira != nullptr) EXPECT_EQ(specify["context"]["jira"], c.jira) << line;
  }
}

// A FIFO at a state or settings path is refused at once instead of waiting for a writer, as a
// folder there is: a state file with an error, the settings with their defaults.
TEST_F(AgentFaults, AFifoAtAStateOrSettingsPathIsRefused) {
  ASSERT_EQ(sh("diduvoder create-feature 'Pipe check'").status, 0);
  struct Case {
    const char* fifo;
    const char* line;
    const char* shown;
  };
  const Case cases[] = {
      {"specs/001-pipe-check/.state/state.json", "diduvoder plan", "Not a regular file"},
      {"specs/001-pipe-check/.state/state.json",
       "diduvoder update-stage 01-initialization --status=in_progress --prompt=plan",
       "Not a regular file"},
      {"wiki/state.json", "diduvoder deepwiki", "Not a regular file"},
      {"memory/config.json", "diduvoder review --stage=2 --iterations=3", "STAGE: 2/2"},
  };
  for (const Case& c : cases) {
    const fs::path fifo = repo_ / c.fifo;
    fs::create_directories(fifo.parent_path());
    fs::remove(fifo);
    ASSERT_EQ(sh(std::string("mkfifo ") + c.fifo).status, 0);
    const ShellRun run = sh(std::string("timeout 30 ") + c.line);
    EXPECT_NE(run.status, 124) << c.line << ": waited for a writer";
    EXPECT_THAT(run.out + run.err, HasSubstr(c.shown)) << c.line;
    fs::remove(fifo);
  }
}

// On the branch of one feature, a run for another named feature hands on the name: following
// its NEXT line records the progress of the named feature.
TEST_F(AgentFaults, ANamedFeatureFolderTravelsOnTheNextLine) {
  ASSERT_EQ(sh("diduvoder create-feature alpha && git checkout -q main").status, 0);
  ASSERT_EQ(sh("diduvoder create-feature beta").status, 0);
  ShellRun run = sh("diduvoder plan --feature-dir=001-alpha");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string next = *boxed_value(run.out, "NEXT: ");
  EXPECT_EQ(next, "diduvoder plan --feature-dir=001-alpha");
  run = sh(next);
  EXPECT_EQ(heading(run.out), "STAGE: 2/4 - Setup");
  EXPECT_EQ(state_of("001-alpha")["plan"]["current_stage"], "02-setup");
  EXPECT_FALSE(state_of("002-beta").contains("plan"));
}

// update-stage runs started together on one state file take turns: none fails, none is lost.
TEST_F(AgentFaults, ConcurrentUpdatesOfOneStateFileAreAllKept) {
  ASSERT_EQ(sh("diduvoder create-feature 'Many writers'").status, 0);
  const std::string feature_runs =
      "pids=; for w in specify clarify plan tasks implement checklist; do "
      "diduvoder update-stage 01-initialization --status=in_progress --prompt=$w & "
      "pids=\"$pids $!\"; done; "
      "diduvoder update-stage 01-setup --status=in_progress --prompt=analyze & pids=\"$pids $!\"; "
      "rc=0; for p in $pids; do wait $p || rc=1; done; exit $rc";
  const std::set<std::string> all_workflows{"specify",   "clarify",   "plan",   "tasks",
                                            "implement", "checklist", "analyze"};
  const fs::path state = repo_ / "specs/001-many-writers/.state/state.json";
  for (int round = 0; round < 15; ++round) {
    fs::remove(state);
    const ShellRun run = sh(feature_runs);
    ASSERT_EQ(run.status, 0) << "round " << round << ": " << run.err;
    const Value records = state_of("001-many-writers");
    std::set<std::string> recorded;
    for (const auto& [name, record] : records.items()) recorded.insert(name);
    ASSERT_EQ(recorded, all_workflows) << "round " << round;
  }

  const std::string wiki_runs =
      "pids=; for s in 01-discover-structure 02-architecture-overview 03-component-pages "
      "04-development-guide 05-data-and-interfaces 06-configuration-and-operations; do "
      "diduvoder update-stage $s --status=completed --prompt=deepwiki & pids=\"$pids $!\"; done; "
      "rc=0; for p in $pids; do wait $p || rc=1; done; exit $rc";
  for (int round = 0; round < 15; ++round) {
    fs::remove(repo_ / "wiki/state.json");
    const ShellRun run = sh(wiki_runs);
    ASSERT_EQ(run.status, 0) << "round " << round << ": " << run.err;
    const Value wiki = Value::parse(read_file(repo_ / "wiki/state.json"));
    ASSERT_EQ(wiki["stages_complete"].size(), 6u) << "round " << round << ": " << wiki.dump();
  }
}

// A feature folder outside the repository is refused, and nothing is written there.
TEST_F(AgentFaults, AFeatureFolderOutsideTheRepositoryIsRefused) {
  const TempDir outside;
  const std::string relative = fs::relative(outside.path(), repo_.path()).string();
  for (const std::string& folder : {outside.path().string(), relative}) {
    for (const std::string line : {"diduvoder update-stage 01-initialization --status=in_progress "
                                   "--prompt=plan --feature-dir=",
                                   "diduvoder plan --stage=1 --feature-dir="}) {
      const ShellRun run = sh(line + "'" + folder + "'");
      EXPECT_EQ(run.status, 1) << line << folder;
      EXPECT_THAT(run.err, HasSubstr("outside the repository")) << line << folder;
      EXPECT_FALSE(plovet::testing::entry_exists(outside / ".state")) << line << folder;
    }
  }
}

// A command whose output cannot be written fails with a message, whatever the command.
TEST_F(AgentFaults, AFailedWriteOfStandardOutputIsAFailure) {
  for (const char* line : {"diduvoder create-feature 'Full disk'",
                           "diduvoder update-stage 01-initialization --status=in_progress "
                           "--prompt=plan --feature-dir=001-full-disk",
                           "diduvoder list-stages plan", "diduvoder --help", "diduvoder",
                           "diduvoder --version", "diduvoder plan --stage=1"}) {
    const ShellRun run = sh(std::string(line) + " > /dev/full");
    EXPECT_EQ(run.status, 1) << line;
    EXPECT_THAT(run.err, ::testing::StartsWith("Error: ")) << line;
  }
}

// Accented letters keep their base letter in the branch name; a negative pass count is a usage
// error that names the range in words.
TEST_F(AgentFaults, SmallInputsThatUsersMeet) {
  const ShellRun run = sh("diduvoder create-feature '\u00dcberpr\u00fcfung der Daten'");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("BRANCH: 001-uberprufung-der-daten"));
  for (const char* count : {"-1", "x", "1.5"}) {
    const ShellRun negative = sh(std::string("diduvoder review --iterations=") + count);
    EXPECT_EQ(negative.status, 2) << count;
    EXPECT_EQ(negative.out, "") << count;
    EXPECT_THAT(negative.err,
                HasSubstr(std::string("Value ") + count + " is not a whole number of 0 or more"));
    EXPECT_THAT(negative.err, Not(::testing::ContainsRegex("[0-9]{12}"))) << negative.err;
  }
  EXPECT_EQ(sh("diduvoder review --stage=2 --iterations=007").status, 0);
}

}  // namespace
