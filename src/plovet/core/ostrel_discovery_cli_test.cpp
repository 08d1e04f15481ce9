// The command-line route against the fake talmeq-ostrel: the argument vector, the record forms of
// one run, the search for the program, and the paging.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "fakes/cli/fake_cli.hpp"
#include "plovet/base/errors.hpp"
#include "plovet/core/ostrel_discovery.hpp"
#include "plovet/core/ostrel_shared_answers.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_discovery {
namespace {

using plovet::testing::CwdGuard;
using plovet::testing::EnvGuard;
using plovet::testing::FakeCli;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using Args = std::vector<std::string>;
namespace fs = std::filesystem;

// Must match the route's not-found text word for word: the tests compare whole records by their
// dumped text, so any change there needs the same change here.
constexpr const char* kNotFound =
    "talmeq-ostrel not found on PATH. It is built with diduvoder: run `make install` in "
    "diduvoder's source folder, or add its build folder to PATH";

// Each test gets a fresh project folder, a fake talmeq-ostrel and a discovery object rooted in
// that folder. discovery must stay declared after project, because members are built in
// declaration order and its initializer reads project.path().
class CliQuery : public ::testing::Test {
 protected:
  TempDir project;
  FakeCli fake;
  OstrelDiscovery discovery{project.path()};
};

// One argument-vector case: a label for failure messages, the record handed to _run_query, and the
// vector the fake must receive after its program path.
struct ArgvCase {
  const char* name;
  Value args;
  Args expected;
};

// Each case traces members through the flag building. include_stats true becomes "--include-stats"
// "true", the list ["class", "method"] becomes "class,method", and an empty list still sends its
// flag with "". Text with spaces, quotes and $(...) arrives as one unchanged argument, which holds
// only because no shell parses the vector.
TEST_F(CliQuery, BuildsOneFlagAndValuePerMemberWithoutAShell) {
  const ArgvCase cases[] = {
      {"no record", nullptr, {"query", "t"}},
      {"empty record", Value::object(), {"query", "t"}},
      {"null member left out", {{"kind", nullptr}, {"query", "%"}}, {"query", "t", "--query", "%"}},
      {"truth values",
       {{"include_stats", true}, {"is_regex", false}},
       {"query", "t", "--include-stats", "true", "--is-regex", "false"}},
      {"list joined", {{"kinds", {"class", "method"}}}, {"query", "t", "--kinds", "class,method"}},
      {"empty list still passed",
       {{"relationship_types", Value::array()}},
       {"query", "t", "--relationship-types", ""}},
      {"integer", {{"limit", 500}}, {"query", "t", "--limit", "500"}},
      {"text kept as is", {{"query", "a b;$(x) 'q'"}}, {"query", "t", "--query", "a b;$(x) 'q'"}},
      {"empty text", {{"query", ""}}, {"query", "t", "--query", ""}},
  };
  for (const auto& c : cases) {
    QueryResult result = discovery._run_query("t", c.args);
    EXPECT_EQ(result["success"], true) << c.name;
    ASSERT_FALSE(fake.arguments().empty());
    EXPECT_EQ(fake.arguments().back(), c.expected) << c.name;
  }
  // Run by absolute path, in the project directory.
  auto run = fake.runs().back();
  // argv[0] is the path the search on PATH gave, not the bare name, and the run's working
  // directory is the project folder.
  EXPECT_EQ(run["argv"][0], FakeCli::program());
  EXPECT_EQ(run["cwd"], project.path().string());
}

// The argument vector is built before the program is looked up or started, so a record of the
// wrong type throws and the fake records no run.
TEST_F(CliQuery, ArgumentsThatAreNotARecordAreRefusedBeforeAnyRun) {
  EXPECT_THROW(discovery._run_query("t", Value::array({1})), plovet::base::TypeError);
  EXPECT_TRUE(fake.runs().empty());
}

// expected is compared by its dumped text, so it fixes member order too: success, then data or
// error, then raw.
struct RunCase {
  const char* name;
  FakeCli::Json rule;
  Value expected;  // the whole record, members in order
};

// On a zero exit, stdout is parsed and kept whole as raw, leading space and newline included. On a
// non-zero exit, the trimmed stderr becomes the error, or "Command failed with code N" when it
// trims to nothing. A signal 9 gives code -9. Empty stdout, or stdout holding two JSON documents,
// fails to parse while raw is still kept.
TEST_F(CliQuery, OneRunGivesTheRecordOfItsOutcome) {
  const RunCase cases[] = {
      {"success",
       {{"stdout", " {\"a\": [1, \"é\"]}\n"}},
       {{"success", true}, {"data", {{"a", {1, "é"}}}}, {"raw", " {\"a\": [1, \"é\"]}\n"}}},
      {"standard error ignored on success",
       {{"reply", {1, 2}}, {"stderr", "noise"}},
       {{"success", true}, {"data", {1, 2}}, {"raw", "[1,2]"}}},
      {"non-zero exit, blank stderr",
       {{"stdout", "partial"}, {"stderr", " \n"}, {"exit", 1}},
       {{"success", false}, {"error", "Command failed with code 1"}, {"raw", "partial"}}},
      {"non-zero exit, stderr trimmed",
       {{"stderr", "\n  index missing \n"}, {"exit", 3}},
       {{"success", false}, {"error", "index missing"}, {"raw", ""}}},
      {"ended by a signal",
       {{"signal", 9}},
       {{"success", false}, {"error", "Command failed with code -9"}, {"raw", ""}}},
      {"empty output",
       {{"stdout", ""}},
       {{"success", false},
        {"error", "Invalid JSON response: Expecting value: line 1 column 1 (char 0)"},
        {"raw", ""}}},
      {"two documents",
       {{"stdout", "{} {}"}},
       {{"success", false},
        {"error", "Invalid JSON response: Extra data: line 1 column 4 (char 3)"},
        {"raw", "{} {}"}}},
  };
  for (const auto& c : cases) {
    // set_rules replaces the fake's rules, so each case runs under its own rule.
    fake.set_rules({c.rule});
    EXPECT_EQ(discovery._run_query("t").dump(), c.expected.dump()) << c.name;
  }
}

// Output that is not valid UTF-8 is refused after the run whatever the exit status, as the second
// rule shows. The error takes the execution-failure path, whose record carries no raw.
TEST_F(CliQuery, OutputThatIsNotUtf8IsAnExecutionFailureWithoutRaw) {
  for (const auto& rule : {FakeCli::Json{{"stdout", "{\"a\": \""}, {"stdout_hex", "ff22"}},
                           FakeCli::Json{{"exit", 1}, {"stdout_hex", "c3"}}}) {
    fake.set_rules({rule});
    QueryResult result = discovery._run_query("t");
    EXPECT_EQ(result["success"], false);
    const std::string error = result["error"];
    EXPECT_EQ(error.rfind("Command execution failed: 'utf-8' codec can't decode byte 0x", 0), 0u)
        << error;
    EXPECT_FALSE(result.contains("raw"));
  }
}

// quick has a one-second time-out. The second rule replies at once but leaves a grandchild living
// 30 seconds, and the run must still end as a time-out, so the run is not over while that
// grandchild lives.
TEST_F(CliQuery, TimeOutKillsTheRunAndItsGrandchildren) {
  OstrelDiscovery quick(project.path(), 1);
  for (const auto& rule : {FakeCli::Json{{"sleep_ms", 30000}},
                           FakeCli::Json{{"reply", 1}, {"grandchild_ms", 30000}}}) {
    fake.set_rules({rule});
    Value expected = {{"success", false}, {"error", "Command timed out after 1s"}};
    EXPECT_EQ(quick._run_query("t").dump(), expected.dump()) << rule;
  }
  // The time-out given to the run overrides the object's; zero means the object's.
  fake.set_rules({{{"sleep_ms", 30000}}});
  // The run's own time-out of 1 replaces discovery's, and a time-out of 0 falls back to quick's
  // one second; either way the message names the seconds used.
  EXPECT_EQ(discovery._run_query("t", nullptr, 1)["error"], "Command timed out after 1s");
  EXPECT_EQ(quick._run_query("t", nullptr, 0)["error"], "Command timed out after 1s");
}

// With an empty project path the run goes to ".", which resolves to the folder CwdGuard moved
// into, while project_path itself stays empty.
TEST_F(CliQuery, AnEmptyProjectPathRunsInTheCurrentDirectory) {
  TempDir elsewhere;
  CwdGuard cwd(elsewhere.path());
  OstrelDiscovery here(fs::path(""));
  EXPECT_EQ(here.project_path, fs::path(""));
  EXPECT_EQ(here._run_query("t")["success"], true);
  EXPECT_EQ(fake.runs().back()["cwd"], elsewhere.path().string());
}

// A missing folder and a plain file both make entering the working directory fail. The error
// starts with the system error number, names the folder and carries no raw, and the fake never
// starts.
TEST_F(CliQuery, AWorkingDirectoryThatCannotBeEnteredIsAnExecutionFailure) {
  write_file(project / "file.txt", "x");
  for (const fs::path& dir : {project / "missing", project / "file.txt"}) {
    QueryResult result = OstrelDiscovery(dir)._run_query("t");
    EXPECT_EQ(result["success"], false);
    const std::string error = result["error"];
    EXPECT_EQ(error.rfind("Command execution failed: [Errno ", 0), 0u) << error;
    EXPECT_NE(error.find(dir.string()), std::string::npos) << error;
    EXPECT_FALSE(result.contains("raw"));
  }
  EXPECT_TRUE(fake.runs().empty());
}

// A talmeq-ostrel that a repository could plant: a script that records that it ran.
void plant_tool(const fs::path& dir) {
  write_file(dir / "talmeq-ostrel", "#!/bin/sh\ntouch \"$0.ran\"\necho '{}'\n");
  fs::permissions(dir / "talmeq-ostrel", fs::perms::owner_all);
}

// Standing inside the planted repository, each PATH value gives only relative or empty entries, or
// an absolute folder without the program; ":" plus a folder starts with an empty entry. All must
// give the not-found record, and the planted script must never leave its .ran marker.
TEST(CliProgramSearch, OnlyAbsolutePathEntriesAreSearched) {
  TempDir repo, empty;
  plant_tool(repo.path());
  CwdGuard cwd(repo.path());
  const Value not_found = {{"success", false}, {"error", kNotFound}};
  // Relative and empty entries would name the repository the caller stands in.
  for (const std::string& path : {empty.path().string(), std::string("."), std::string(""),
                                  ":" + empty.path().string(), std::string("./")}) {
    EnvGuard env("PATH", path);
    OstrelDiscovery discovery(repo.path());
    EXPECT_EQ(discovery._run_query("index-status").dump(), not_found.dump()) << path;
  }
  EXPECT_FALSE(fs::exists(repo / "talmeq-ostrel.ran"));
}

// A file without the execute bit and a folder of the program's name are both found but cannot be
// run, so exec fails with EACCES. That is not a file-not-found error, so the record says execution
// failed and names the path.
TEST(CliProgramSearch, AProgramThatCannotBeExecutedIsAnExecutionFailure) {
  TempDir first, second;
  write_file(first / "talmeq-ostrel", "not a program");
  fs::permissions(first / "talmeq-ostrel", fs::perms::owner_read | fs::perms::owner_write);
  // A folder of that name cannot be executed either: exec refuses it, as it refuses the file.
  fs::create_directory(second / "talmeq-ostrel");
  for (const TempDir* dir : {&first, &second}) {
    EnvGuard env("PATH", dir->path().string());
    QueryResult result = OstrelDiscovery(dir->path())._run_query("t");
    const Value expected = {{"success", false},
                            {"error", "Command execution failed: [Errno 13] Permission denied: '" +
                                          (*dir / "talmeq-ostrel").string() + "'"}};
    EXPECT_EQ(result.dump(), expected.dump());
  }
  // A runnable one later on PATH wins over it.
  FakeCli fake;
  EnvGuard env("PATH", first.path().string() + ":" + FakeCli::bin_dir());
  EXPECT_EQ(OstrelDiscovery(first.path())._run_query("t")["success"], true);
}

// With PATH unset the search uses /bin and /usr/bin. The test is skipped when a real program sits
// there, since the not-found error could not then be expected.
TEST(CliProgramSearch, AnUnsetPathSearchesTheSystemFolders) {
  EnvGuard env("PATH", std::nullopt);
  TempDir project;
  if (fs::exists("/bin/talmeq-ostrel") || fs::exists("/usr/bin/talmeq-ostrel"))
    GTEST_SKIP() << "a talmeq-ostrel is installed in the system folders";
  EXPECT_EQ(OstrelDiscovery(project.path())._run_query("t")["error"], kNotFound);
}

// ---------------------------------------------------------------------------------------------
// Paging
// ---------------------------------------------------------------------------------------------

Value items(int count, int first = 0) {
  Value list = Value::array();
  for (int i = 0; i < count; ++i) list.push_back("s" + std::to_string(first + i));
  return list;
}

// Offset 0 brings 500 items with has_more true, so the next page asks for offset 500. That page
// brings 120 with has_more false and the loop stops. total_count comes from the last page, 620,
// not the first page's 900, and limit and offset follow the caller's members.
TEST_F(CliQuery, PagingAdvancesByTheItemsReceivedUntilNoMoreAreSaid) {
  fake.set_rules(
      {{{"tool", "search-symbols"},
        {"pages",
         {{"0", {{"symbols", items(500)}, {"total_count", 900}, {"has_more", true}}},
          {"500", {{"symbols", items(120, 500)}, {"total_count", 620}, {"has_more", false}}}}}}});
  const Value args = {{"query", "%"}, {"kind", "class"}};
  QueryResult result = discovery._paginate_query("search-symbols", args, 500, "symbols");

  Value expected = {
      {"success", true},
      {"data", {{"symbols", items(620)}, {"total_count", 620}, {"fetched_count", 620}}}};
  EXPECT_EQ(result.dump(), expected.dump());
  EXPECT_EQ(fake.arguments(),
            (std::vector<Args>{{"query", "search-symbols", "--query", "%", "--kind", "class",
                                "--limit", "500", "--offset", "0"},
                               {"query", "search-symbols", "--query", "%", "--kind", "class",
                                "--limit", "500", "--offset", "500"}}));
  // The paging works on a copy, so adding limit and offset leaves the caller's record as it was.
  EXPECT_EQ(args.dump(), R"({"query":"%","kind":"class"})");  // the caller's record is untouched
}

struct PagingCase {
  const char* name;
  FakeCli::Json pages;               // answers by offset
  std::vector<std::string> offsets;  // offsets requested, in order
  Value data;                        // the PagedData
};

// Traces with limit 10. A page of 3 with has_more goes on at offset 3, and the second page,
// lacking has_more, ends it with total_count 1, its own item count. An empty page ends at once
// despite has_more, and has_more "" counts as false. A missing result key reads as no items and
// total 0, and a null total_count stays null.
TEST_F(CliQuery, PagingStopsOnAnEmptyPageOrWithoutHasMore) {
  const PagingCase cases[] = {
      {"short page with more",
       {{"0", {{"files", items(3)}, {"has_more", true}}}, {"3", {{"files", items(1, 3)}}}},
       {"0", "3"},
       {{"files", items(4)}, {"total_count", 1}, {"fetched_count", 4}}},
      {"empty page ends despite has_more",
       {{"0", {{"files", Value::array()}, {"has_more", true}, {"total_count", 7}}}},
       {"0"},
       {{"files", Value::array()}, {"total_count", 7}, {"fetched_count", 0}}},
      {"no has_more ends",
       {{"0", {{"files", items(2)}, {"total_count", 9}}}},
       {"0"},
       {{"files", items(2)}, {"total_count", 9}, {"fetched_count", 2}}},
      {"has_more that counts as false",
       {{"0", {{"files", items(2)}, {"has_more", ""}}}},
       {"0"},
       {{"files", items(2)}, {"total_count", 2}, {"fetched_count", 2}}},
      {"missing result key",
       {{"0", {{"other", items(2)}, {"has_more", true}}}},
       {"0"},
       {{"files", Value::array()}, {"total_count", 0}, {"fetched_count", 0}}},
      {"null total kept",
       {{"0", {{"files", items(1)}, {"total_count", nullptr}}}},
       {"0"},
       {{"files", items(1)}, {"total_count", nullptr}, {"fetched_count", 1}}},
      // What the tool says of its answer's completeness reaches the caller, in a fixed order:
      // "truncated" when any page says so, the others as the first page holding them gives them.
      {"completeness carried",
       {{"0",
         {{"files", items(1)},
          {"has_more", true},
          {"note", "not computed"},
          {"truncated", false},
          {"precision", "name-based"},
          {"other", 1}}},
        {"1",
         {{"files", items(1, 1)},
          {"truncated", true},
          {"note", "another"},
          {"unread_languages", {"swift"}},
          {"skipped_files", {{"count", 1}}}}}},
       {"0", "1"},
       {{"files", items(2)},
        {"total_count", 1},
        {"fetched_count", 2},
        {"precision", "name-based"},
        {"truncated", true},
        {"note", "not computed"},
        {"unread_languages", {"swift"}},
        {"skipped_files", {{"count", 1}}}}},
  };
  for (const auto& c : cases) {
    // Each case gets its own FakeCli, so local.arguments() holds only this case's runs.
    FakeCli local(FakeCli::Json{{"rules", {{{"pages", c.pages}}}}});
    QueryResult result = discovery._paginate_query("list-files", nullptr, 10, "files");
    EXPECT_EQ(result.dump(), Value({{"success", true}, {"data", c.data}}).dump()) << c.name;
    std::vector<std::string> offsets;
    // "--offset" and its value are always the last two arguments, so back() is the offset asked
    // for.
    for (const auto& argv : local.arguments()) offsets.push_back(argv.back());
    EXPECT_EQ(offsets, c.offsets) << c.name;
  }
}

// The first rule fails only the run at offset 2; the second answers every other run with two items
// and has_more. Page one succeeds and page two fails. The result is that failed run's record
// unchanged, and the two items already fetched are dropped.
TEST_F(CliQuery, PagingReturnsTheFailedPageRecordAndDropsEarlierItems) {
  fake.set_rules(
      {{{"when", {{"offset", "2"}}}, {"stdout", "half"}, {"stderr", "boom"}, {"exit", 2}},
       {{"reply", {{"symbols", items(2)}, {"has_more", true}}}}});
  Value expected = {{"success", false}, {"error", "boom"}, {"raw", "half"}};
  EXPECT_EQ(discovery._paginate_query("search-symbols").dump(), expected.dump());
  EXPECT_EQ(fake.runs().size(), 2u);
}

// Every page claims more, so only the page limit stops the loop. Each page moves the offset by 2,
// and the last request's offset 38 means 19 pages before it, twenty in all.
TEST_F(CliQuery, PagingFetchesAtMostTwentyPages) {
  fake.set_rules({{{"reply", {{"symbols", items(2)}, {"total_count", 999}, {"has_more", true}}}}});
  QueryResult result = discovery._paginate_query("search-symbols", nullptr, 2);
  EXPECT_EQ(result["data"]["fetched_count"], 2 * MAX_PAGES);
  EXPECT_EQ(result["data"]["total_count"], 999);
  auto runs = fake.arguments();
  ASSERT_EQ(runs.size(), static_cast<size_t>(MAX_PAGES));
  EXPECT_EQ(runs.back(), (Args{"query", "search-symbols", "--limit", "2", "--offset", "38"}));
}

// An answer that is a list, and one whose items member is text, each throw TypeError out of the
// paging rather than becoming a failure record.
TEST_F(CliQuery, PagingRefusesAPageThatIsNotAnObjectOrWhoseItemsAreNotAList) {
  for (const auto& reply : {FakeCli::Json::array({1}), FakeCli::Json{{"symbols", "abc"}}}) {
    fake.set_rules({{{"reply", reply}}});
    EXPECT_THROW(discovery._paginate_query("search-symbols"), plovet::base::TypeError) << reply;
  }
}

// While a SharedAnswers lives, a question asked again (by the same discovery object or another
// of the project) takes the earlier answer; a failure is asked again, other arguments are another
// question, and without one every question is a run.
TEST_F(CliQuery, RepeatedQuestionsAreRunOnceWhileAnswersAreShared) {
  OstrelDiscovery other{project.path()};
  const Value first = {{"a", 1}}, second = {{"a", 2}};
  {
    SharedAnswers shared;
    EXPECT_THROW(SharedAnswers again, std::logic_error);
    EXPECT_EQ(discovery.get_components()["success"], true);
    EXPECT_EQ(other.get_components()["success"], true);
    EXPECT_EQ(discovery.get_index_status()["success"], true);
    EXPECT_EQ(other.get_index_status()["success"], true);
    // Four questions across two objects cost two runs: the other object's asking of components and
    // of index status each took the earlier answer.
    EXPECT_EQ(fake.runs().size(), 2u);

    // Run count from here: the failing run makes 3. The same question from other is asked again
    // because a failure is not kept, making 4. New arguments are a new question, making 5, and
    // discovery's repeat of them is shared, so the count stays 5. set_scenario with an empty
    // object lifts the failing rule.
    fake.set_rules({{{"exit", 1}}});
    EXPECT_EQ(discovery._dispatch_query("t", "t", first)["success"], false);
    fake.set_scenario(FakeCli::Json::object());
    EXPECT_EQ(other._dispatch_query("t", "t", first)["success"], true);
    EXPECT_EQ(other._dispatch_query("t", "t", second)["success"], true);
    EXPECT_EQ(discovery._dispatch_query("t", "t", second)["success"], true);
    EXPECT_EQ(fake.runs().size(), 5u);
  }
  // Once shared leaves scope no answer is kept, so asking for components again is a sixth run.
  discovery.get_components();
  EXPECT_EQ(fake.runs().size(), 6u);
}

}  // namespace
}  // namespace plovet::core::ostrel_discovery
