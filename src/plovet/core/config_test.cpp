// Settings: which documents the schema accepts and refuses, and how the manager finds the file,
// copes with a malformed one, applies the environment overrides and answers lookups.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/core/config.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using plovet::base::Value;
using plovet::core::config::Config;
using plovet::core::config::PlovetConfig;
using plovet::testing::CwdGuard;
using plovet::testing::EnvGuard;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// Turns JSON text into a Value; the tables use it both for the documents under test and for
// structured expected values.
Value parse(const std::string& text) { return Value::parse(text); }

// Compares the whole serialized dump, so it pins the default of every field, the section order and
// the field order inside each section; unset optionals must appear as null rather than be left
// out.
TEST(SettingsSchema, EmptyDocumentGivesEveryDefaultInDeclarationOrder) {
  const Value dump = PlovetConfig::from_dict(Value::object()).to_dict();
  EXPECT_EQ(
      dump.dump(),
      R"({"workflows":{"max_iterations":10},)"
      R"("artifactory":{"enabled":null,"url":"","repos":"","api_key_env":"ARTIFACTORY_API_KEY","log_level":null},)"
      R"("git":{"check_timeout":5,"list_timeout":60}})");
  // A default-built record must dump exactly like one read from an empty object, so from_dict adds
  // nothing for absent sections.
  EXPECT_EQ(PlovetConfig{}.to_dict(), dump);
}

// One accepted document, the JSON pointer into its dump to inspect, and the value expected there.
struct Accepted {
  const char* document;
  const char* pointer;  // JSON pointer into the dump
  Value expected;
};

// The name beats the alternative key in either key order (7 wins over 15 both times); zero,
// negatives and INT64_MAX are accepted; `maxIterations` is no alternative key, so it is dropped
// and 10 stays; top-level keys are case-sensitive, so "Workflows" and a bare "max_iterations" are
// kept as extras while the real section keeps its default; a top-level key named "extra" is an
// ordinary kept key.
TEST(SettingsSchema, AcceptedDocumentsGiveTheseValues) {
  const std::vector<Accepted> cases = {
      {R"({"git":{"checkTimeout":15}})", "/git/check_timeout", 15},
      {R"({"git":{"check_timeout":15}})", "/git/check_timeout", 15},
      {R"({"git":{"check_timeout":7,"checkTimeout":15}})", "/git/check_timeout", 7},
      {R"({"git":{"checkTimeout":15,"check_timeout":7}})", "/git/check_timeout", 7},
      {R"({"git":{"listTimeout":120}})", "/git/list_timeout", 120},
      {R"({"git":{"check_timeout":0}})", "/git/check_timeout", 0},
      {R"({"workflows":{"max_iterations":0}})", "/workflows/max_iterations", 0},
      {R"({"workflows":{"max_iterations":-5}})", "/workflows/max_iterations", -5},
      {R"({"workflows":{"max_iterations":9223372036854775807}})", "/workflows/max_iterations",
       INT64_MAX},
      {R"({"workflows":{"maxIterations":3}})", "/workflows/max_iterations", 10},
      {R"({"artifactory":{"apiKeyEnv":"OTHER_KEY"}})", "/artifactory/api_key_env", "OTHER_KEY"},
      {R"({"artifactory":{"api_key_env":""}})", "/artifactory/api_key_env", ""},
      {R"({"artifactory":{"logLevel":"debug"}})", "/artifactory/log_level", "debug"},
      {R"({"artifactory":{"log_level":null}})", "/artifactory/log_level", nullptr},
      {R"({"artifactory":{"enabled":null}})", "/artifactory/enabled", nullptr},
      {R"({"artifactory":{"enabled":true}})", "/artifactory/enabled", true},
      {R"({"artifactory":{"enabled":false}})", "/artifactory/enabled", false},
      {R"({"artifactory":{"enabled":true}})", "/artifactory/api_key_env", "ARTIFACTORY_API_KEY"},
      {R"({"artifactory":{"url":"https://repo.example","repos":"a,b"}})", "/artifactory/url",
       "https://repo.example"},
      {R"({"artifactory":{"url":"https://repo.example","repos":"a,b"}})", "/artifactory/repos",
       "a,b"},
      {R"({"artifactory":{"url":""}})", "/artifactory/url", ""},
      {R"({"Workflows":{"max_iterations":3}})", "/workflows/max_iterations", 10},
      {R"({"Workflows":{"max_iterations":3}})", "/Workflows/max_iterations", 3},
      {R"({"max_iterations":3})", "/workflows/max_iterations", 10},
      {R"({"max_iterations":3})", "/max_iterations", 3},
      {R"({"extra":null})", "/extra", nullptr},
      {R"({"team":{"name":"core","ids":[1,2.5,"x"]}})", "/team",
       parse(R"({"name":"core","ids":[1,2.5,"x"]})")},
  };
  // SCOPED_TRACE tags any failure with the document, since many cases share a pointer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    // Each case goes through the full round trip of parse, from_dict and to_dict, so the check
    // sees what the dump reports, not the struct.
    const Value dump = PlovetConfig::from_dict(parse(c.document)).to_dict();
    EXPECT_EQ(dump.at(Value::json_pointer(c.pointer)), c.expected) << c.pointer;
  }
}

// Alternative keys must come out under field names, and section keys that name no field (`depth`,
// `token`, `maxIterations`) must vanish without an error.
TEST(SettingsSchema, DumpUsesFieldNamesAndDropsUnknownSectionKeys) {
  const Value dump = PlovetConfig::from_dict(
                         parse(R"({"git":{"checkTimeout":15,"listTimeout":90,"depth":3},)"
                               R"("artifactory":{"apiKeyEnv":"K","logLevel":"debug","token":"x"},)"
                               R"("workflows":{"maxIterations":4}})"))
                         .to_dict();
  EXPECT_EQ(dump["git"].dump(), R"({"check_timeout":15,"list_timeout":90})");
  EXPECT_EQ(dump["artifactory"].dump(),
            R"({"enabled":null,"url":"","repos":"","api_key_env":"K","log_level":"debug"})");
  EXPECT_EQ(dump["workflows"].dump(), R"({"max_iterations":10})");
  // Three keys means the dropped section keys did not resurface as top-level extras.
  EXPECT_EQ(dump.size(), 3u);
}

// `zeta` comes before `git` in the document but after all three sections in the dump; the empty
// key and the nested value are kept as read.
TEST(SettingsSchema, TopLevelExtrasFollowTheSectionsInDocumentOrder) {
  const PlovetConfig config = PlovetConfig::from_dict(
      parse(R"({"zeta":1,"git":{"list_timeout":9},"":"blank","alpha":{"nested":[true]}})"));
  const Value dump = config.to_dict();
  std::vector<std::string> keys;
  for (const auto& [key, value] : dump.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"workflows", "artifactory", "git", "zeta", "", "alpha"}));
  EXPECT_EQ(dump["alpha"], parse(R"({"nested":[true]})"));
}

// One refused document and a text that the error message must contain.
struct Refused {
  const char* document;
  const char* message_part;
};

// Messages are matched by substring, so the text around the part is free. The cases cover a
// section that is not an object (null included), each wrong kind for an integer field (5.0 counts
// as a float), one past INT64_MAX reported as beyond 64 bits, errors under an alternative key
// reported with the field name, and 1 and 0 refused for `enabled`.
TEST(SettingsSchema, RefusedDocumentsNameTheFieldAndTheExpectedKind) {
  const std::vector<Refused> cases = {
      {R"({"git":null})", "git: expected an object, got null"},
      {R"({"git":5})", "git: expected an object, got an integer"},
      {R"({"workflows":[]})", "workflows: expected an object, got an array"},
      {R"({"artifactory":"on"})", "artifactory: expected an object, got a string"},
      {R"({"git":{"check_timeout":null}})", "git.check_timeout: expected an integer, got null"},
      {R"({"git":{"checkTimeout":"15"}})", "git.check_timeout: expected an integer, got a string"},
      {R"({"git":{"listTimeout":1.5}})", "git.list_timeout: expected an integer, got a float"},
      {R"({"workflows":{"max_iterations":5.0}})",
       "workflows.max_iterations: expected an integer, got a float"},
      {R"({"workflows":{"max_iterations":true}})",
       "workflows.max_iterations: expected an integer, got a boolean"},
      {R"({"workflows":{"max_iterations":{}}})",
       "workflows.max_iterations: expected an integer, got an object"},
      {R"({"workflows":{"max_iterations":[1]}})",
       "workflows.max_iterations: expected an integer, got an array"},
      {R"({"workflows":{"max_iterations":9223372036854775808}})",
       "workflows.max_iterations: expected an integer, got an integer beyond 64 bits"},
      {R"({"artifactory":{"url":null}})", "artifactory.url: expected a string, got null"},
      {R"({"artifactory":{"url":5}})", "artifactory.url: expected a string, got an integer"},
      {R"({"artifactory":{"repos":true}})", "artifactory.repos: expected a string, got a boolean"},
      {R"({"artifactory":{"apiKeyEnv":[]}})",
       "artifactory.api_key_env: expected a string, got an array"},
      {R"({"artifactory":{"api_key_env":null}})",
       "artifactory.api_key_env: expected a string, got null"},
      {R"({"artifactory":{"logLevel":3}})",
       "artifactory.log_level: expected a string or null, got an integer"},
      {R"({"artifactory":{"enabled":"yes"}})",
       "artifactory.enabled: expected true, false or null, got a string"},
      {R"({"artifactory":{"enabled":1}})",
       "artifactory.enabled: expected true, false or null, got an integer"},
      {R"({"artifactory":{"enabled":0}})",
       "artifactory.enabled: expected true, false or null, got an integer"},
      {R"({"artifactory":{"enabled":{}}})",
       "artifactory.enabled: expected true, false or null, got an object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.document);
    try {
      PlovetConfig::from_dict(parse(c.document));
      // ADD_FAILURE is non-fatal, so an accepted document does not stop the remaining cases.
      ADD_FAILURE() << "accepted";
    } catch (const plovet::base::ValidationError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
    }
  }
}

// Three bad fields in two sections next to one valid field: a single error must name all of them
// instead of stopping at the first.
TEST(SettingsSchema, OneSingleLineFailureListsEveryBadFieldWithoutTheirValues) {
  const Value document = parse(
      R"({"workflows":{"max_iterations":3},"git":{"check_timeout":"hunter2","list_timeout":[]},)"
      R"("artifactory":{"url":{"token":"s3cr3t"}}})");
  try {
    PlovetConfig::from_dict(document);
    FAIL() << "accepted";
  } catch (const plovet::base::ValueError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("git.check_timeout"), std::string::npos) << message;
    EXPECT_NE(message.find("git.list_timeout"), std::string::npos) << message;
    EXPECT_NE(message.find("artifactory.url"), std::string::npos) << message;
    // Neither bad value may appear in the message, whether a plain text or one nested inside an
    // object.
    EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
    EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
    // No line break: every problem is joined on one line.
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
  }
}

// Each non-object JSON kind must raise TypeError, not the ValidationError used for bad fields.
TEST(SettingsSchema, DocumentThatIsNotAnObjectIsATypeError) {
  for (const char* text : {"[]", "5", "null", "\"x\"", "true"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(PlovetConfig::from_dict(parse(text)), plovet::base::TypeError);
  }
}

// Two records read from equal documents share nothing: assigning to the first leaves the second at
// its defaults, and to_dict reflects assignments made after from_dict.
TEST(SettingsSchema, RecordsOwnTheirSectionsAndAssignmentsShowInTheNextDump) {
  PlovetConfig first = PlovetConfig::from_dict(parse(R"({"git":{}})"));
  PlovetConfig second = PlovetConfig::from_dict(parse(R"({"git":{}})"));
  first.artifactory.url = "https://changed.example";
  first.artifactory.enabled = true;
  EXPECT_EQ(second.artifactory.url, "");
  EXPECT_EQ(first.to_dict()["artifactory"]["url"], "https://changed.example");
  EXPECT_EQ(first.to_dict()["artifactory"]["enabled"], true);

  // The dump is a separate value: writing into it does not change the record it came from.
  Value dump = second.to_dict();
  dump["git"]["check_timeout"] = 99;
  EXPECT_EQ(second.git.check_timeout, 5);
}

// ---------------------------------------------------------------------------------------------
// Settings manager
// ---------------------------------------------------------------------------------------------

// A repository root (marked by `.git`) as the working directory, with the override variables
// unset.
class SettingsManager : public ::testing::Test {
 protected:
  // Walks from the temporary folder up to, but not including, the filesystem root and refuses to
  // run if a `.git` or `memory` marker sits above it, because the root search could then escape
  // into that folder and the tests would read a foreign file.
  void SetUp() override {
    for (fs::path p = tmp.path(); p != p.root_path(); p = p.parent_path()) {
      ASSERT_FALSE(fs::exists(p / ".git") || fs::exists(p / "memory"))
          << "marker above the test folder: " << p;
    }
    // The `.git` folder makes `root` the repository root; `cwd` is an optional so the working
    // directory is switched here, after the folder exists, rather than in a member initializer.
    fs::create_directories(root / ".git");
    cwd.emplace(root);
  }

  // A built manager together with its stderr output, so tests can require silence or exactly one
  // warning.
  struct Built {
    Config config;
    std::string err;  // what construction wrote on standard error
  };
  // Builds a Config with stderr captured; on a throw the capture is ended before rethrowing so it
  // does not stay active for the next build.
  static Built build(std::optional<fs::path> path = std::nullopt) {
    ::testing::internal::CaptureStderr();
    try {
      Config config(path);
      return {config, ::testing::internal::GetCapturedStderr()};
    } catch (...) {
      ::testing::internal::GetCapturedStderr();
      throw;
    }
  }

  // `tmp` must be declared before `root`, whose initializer uses it, because members initialize in
  // declaration order.
  TempDir tmp;
  fs::path root = tmp / "repo";
  // The three variables are unset for every test; ARTIFACTORY_API_KEY is the default `api_key_env`
  // name, so a value from the outer environment could leak into key lookups.
  EnvGuard check{"PLOVET_CHECK_ARTIFACTORY", std::nullopt};
  EnvGuard url{"PLOVET_ARTIFACTORY_URL", std::nullopt};
  EnvGuard key{"ARTIFACTORY_API_KEY", std::nullopt};
  std::optional<CwdGuard> cwd;
};

// With no file there is no warning, yet the key still comes from the default variable name, read
// when asked.
TEST_F(SettingsManager, WithoutAFileEveryAccessorGivesItsDefaultSilently) {
  EnvGuard api_key("ARTIFACTORY_API_KEY", "k-123");
  const auto [config, err] = build();
  EXPECT_EQ(err, "");
  EXPECT_FALSE(config.check_artifactory());
  EXPECT_EQ(config.max_iterations(), 10);
  EXPECT_EQ(config.artifactory_url(), "");
  EXPECT_EQ(config.artifactory_repos(), "");
  EXPECT_EQ(config.artifactory_api_key(), "k-123");
  EXPECT_EQ(config.artifactory_log_level(), std::nullopt);
  EXPECT_EQ(config.git_check_timeout(), 5);
  EXPECT_EQ(config.git_list_timeout(), 60);
  // With no file and no overrides, the manager's dump equals the default record's dump.
  EXPECT_EQ(config.to_dict(), PlovetConfig{}.to_dict());
}

// The overrides apply even when no settings file exists; "yes" enables the checks.
TEST_F(SettingsManager, OverridesApplyWithoutAFile) {
  EnvGuard enable("PLOVET_CHECK_ARTIFACTORY", "yes");
  EnvGuard address("PLOVET_ARTIFACTORY_URL", "https://art.example");
  const auto [config, err] = build();
  EXPECT_TRUE(config.check_artifactory());
  EXPECT_EQ(config.artifactory_url(), "https://art.example");
}

// One file mixes field names and alternative keys; the key comes from MY_KEY, the variable the
// file names.
TEST_F(SettingsManager, FileValuesReachTheAccessors) {
  write_file(
      root / "memory/config.json",
      R"({"workflows":{"max_iterations":4},"artifactory":{"enabled":true,"url":"u","repos":"r",)"
      R"("apiKeyEnv":"MY_KEY","logLevel":"debug"},"git":{"checkTimeout":7,"list_timeout":70}})");
  EnvGuard api_key("MY_KEY", "secret");
  const auto [config, err] = build();
  EXPECT_EQ(err, "");
  EXPECT_TRUE(config.check_artifactory());
  EXPECT_EQ(config.max_iterations(), 4);
  EXPECT_EQ(config.artifactory_url(), "u");
  EXPECT_EQ(config.artifactory_repos(), "r");
  EXPECT_EQ(config.artifactory_api_key(), "secret");
  EXPECT_EQ(config.artifactory_log_level(), "debug");
  EXPECT_EQ(config.git_check_timeout(), 7);
  EXPECT_EQ(config.git_list_timeout(), 70);
}

// Only the root's memory file is read: neither the root's own config.json nor the subfolder's, and
// from `sub` the root is still found upward, so the answer stays 1.
TEST_F(SettingsManager, RootMemoryFileIsPreferredOverTheWorkingDirectoryFile) {
  write_file(root / "memory/config.json", R"({"workflows":{"max_iterations":1}})");
  write_file(root / "config.json", R"({"workflows":{"max_iterations":2}})");
  write_file(root / "sub/config.json", R"({"workflows":{"max_iterations":3}})");
  EXPECT_EQ(build().config.max_iterations(), 1);
  CwdGuard in_sub(root / "sub");
  EXPECT_EQ(build().config.max_iterations(), 1);
}

// A config.json of the current folder is the project's own file, never these settings: malformed
// or not, it is not read, from the root or below.
TEST_F(SettingsManager, FilesOfTheWorkingDirectoryAreNeverRead) {
  // `web/config.json` is malformed; an empty stderr proves it was not even opened.
  write_file(root / "config.json", R"({"workflows":{"max_iterations":1}})");
  write_file(root / "web/config.json", R"({"workflows":"zzz"})");
  for (const fs::path& folder : {root, root / "web"}) {
    CwdGuard in_folder(folder);
    const auto [config, err] = build();
    EXPECT_EQ(config.max_iterations(), 10) << folder;
    EXPECT_EQ(err, "") << folder;
  }
}

// `inner` has its own `.git`, so it is the nearest root and the search stops there; the outer
// memory file is ignored and no warning is printed.
TEST_F(SettingsManager, OnlyTheNearestRootIsSearched) {
  write_file(tmp / "outer/memory/config.json", R"({"workflows":{"max_iterations":3}})");
  fs::create_directories(tmp / "outer/inner/.git");
  CwdGuard in_inner(tmp / "outer/inner");
  const auto [config, err] = build();
  EXPECT_EQ(config.max_iterations(), 10);
  EXPECT_EQ(err, "");
}

// A given path beats the root's file (8, not 3); a missing given path gives the defaults silently
// instead of falling back to the search, which would have given 3.
TEST_F(SettingsManager, AGivenPathIsNeverReplacedBySearch) {
  write_file(root / "memory/config.json", R"({"workflows":{"max_iterations":3}})");
  write_file(tmp / "elsewhere.json", R"({"workflows":{"max_iterations":8}})");
  EXPECT_EQ(build(tmp / "elsewhere.json").config.max_iterations(), 8);

  const auto [config, err] = build(tmp / "missing.json");
  EXPECT_EQ(config.max_iterations(), 10);
  EXPECT_EQ(err, "");
}

// A manager keeps the values read at its construction; rewriting the file changes only managers
// built later.
TEST_F(SettingsManager, EachManagerReadsTheFileAnew) {
  write_file(root / "memory/config.json", R"({"workflows":{"max_iterations":3}})");
  const Config before = build().config;
  write_file(root / "memory/config.json", R"({"workflows":{"max_iterations":6}})");
  EXPECT_EQ(before.max_iterations(), 3);
  EXPECT_EQ(build().config.max_iterations(), 6);
}

// Covers empty text, non-JSON, JSON that is not an object, two cases with escaped bytes, a schema
// failure beside a valid field, a NaN literal and a null section. In each case the valid 3 is not
// kept: one failure discards the whole file.
TEST_F(SettingsManager, MalformedFilesWarnOnceAndKeepEveryDefault) {
  const std::vector<std::string> contents = {
      "",
      "not json",
      "[]",
      "5",
      "null",
      "\xEF\xBB\xBF{}",
      "{\"workflows\": {\"max_iterations\": 3}, \"note\": \"\xFF\"}",
      R"({"workflows":{"max_iterations":3},"git":{"check_timeout":"soon"}})",
      R"({"workflows":{"max_iterations":NaN}})",
      R"({"workflows":{"max_iterations":3},"git":null})",
  };
  // The URL override must still apply after a malformed file, so the expected dump is the defaults
  // plus this URL.
  EnvGuard address("PLOVET_ARTIFACTORY_URL", "https://art.example");
  for (const auto& content : contents) {
    SCOPED_TRACE(content);
    write_file(root / "memory/config.json", content);
    const auto [config, err] = build();
    // rfind with position 0 can only match at the start, so this is a starts-with test.
    EXPECT_EQ(err.rfind("Warning: Config file malformed (", 0), 0u) << err;
    // The last occurrence of the suffix must end exactly at the end of the text; if it is absent,
    // rfind gives npos and the lengths cannot match.
    EXPECT_EQ(err.size() - err.rfind("), using defaults\n"),
              std::string("), using defaults\n").size())
        << err;
    // Exactly one newline: one warning line per malformed file.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    Value expected = PlovetConfig{}.to_dict();
    expected["artifactory"]["url"] = "https://art.example";
    EXPECT_EQ(config.to_dict(), expected);
  }
}

// An empty object is valid and must not warn.
TEST_F(SettingsManager, AnEmptyObjectIsNotMalformed) {
  write_file(root / "memory/config.json", "{}");
  const auto [config, err] = build();
  EXPECT_EQ(err, "");
  EXPECT_EQ(config.to_dict(), PlovetConfig{}.to_dict());
}

// A directory where the file should be makes reading fail with OSError and prints nothing, so it
// is not treated as malformed; the root's config.json is not used in its place.
TEST_F(SettingsManager, ADirectoryInPlaceOfTheFileFailsConstructionWithoutAWarning) {
  fs::create_directories(root / "memory/config.json");
  write_file(root / "config.json", "{}");
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(Config{}, plovet::base::OSError);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(SettingsManager, AnUnreadableFileFailsConstruction) {
  // Permission bits do not stop the superuser, so the read would succeed and the test could not
  // fail as intended.
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not stop the superuser";
  write_file(root / "memory/config.json", "{}");
  fs::permissions(root / "memory/config.json", fs::perms::none);
  EXPECT_THROW(Config{}, plovet::base::PermissionError);
}

// One override case: the variable (nullopt means unset), the file's `enabled` as JSON text, and
// the expected answer.
struct CheckOverride {
  std::optional<std::string> variable;  // PLOVET_CHECK_ARTIFACTORY; nullopt = unset
  const char* file_enabled;             // the file's `enabled` as JSON
  bool expected;
};

// A set variable always wins over the file, even when empty (false over the file's true). Matching
// ignores case but not surrounding spaces, and only "true", "1" or "yes" enable. When unset, the
// file decides and null means false.
TEST_F(SettingsManager, CheckArtifactoryOverride) {
  const std::vector<CheckOverride> cases = {
      {std::nullopt, "null", false}, {std::nullopt, "true", true}, {std::nullopt, "false", false},
      {"true", "null", true},        {"TRUE", "false", true},      {"Yes", "null", true},
      {"yEs", "null", true},         {"1", "false", true},         {"", "true", false},
      {"false", "true", false},      {"on", "null", false},        {"2", "null", false},
      {" true", "null", false},      {"true ", "null", false},     {"0", "true", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable.value_or("<unset>") + " / " + c.file_enabled);
    // The file is rewritten and the guard scoped to each iteration, so every case starts from the
    // fixture's unset variable.
    write_file(root / "memory/config.json",
               std::string(R"({"artifactory":{"enabled":)") + c.file_enabled + "}}");
    EnvGuard variable("PLOVET_CHECK_ARTIFACTORY", c.variable);
    EXPECT_EQ(build().config.check_artifactory(), c.expected);
  }
}

// An empty URL variable leaves the file's value; a non-empty one replaces it everywhere: in the
// accessor, in get and in to_dict.
TEST_F(SettingsManager, UrlOverrideNeedsAValue) {
  write_file(root / "memory/config.json", R"({"artifactory":{"url":"https://file.example"}})");
  {
    EnvGuard address("PLOVET_ARTIFACTORY_URL", "");
    EXPECT_EQ(build().config.artifactory_url(), "https://file.example");
  }
  EnvGuard address("PLOVET_ARTIFACTORY_URL", "https://env.example");
  const Config config = build().config;
  EXPECT_EQ(config.artifactory_url(), "https://env.example");
  EXPECT_EQ(config.get("artifactory.url"), "https://env.example");
  EXPECT_EQ(config.to_dict()["artifactory"]["url"], "https://env.example");
}

// The settings text, the value given to the variable it names (nullopt means unset), and the
// expected key.
struct ApiKeyCase {
  const char* file;                     // settings document
  std::optional<std::string> variable;  // value of the variable the document names
  std::optional<std::string> expected;
};

// An unset variable gives nullopt while an empty one gives "", so an empty value still counts as
// set. An empty `api_key_env` gives nullopt even though the default variable holds a value.
TEST_F(SettingsManager, ApiKeyComesFromTheNamedVariable) {
  const std::vector<ApiKeyCase> cases = {
      {"{}", std::nullopt, std::nullopt},
      {"{}", "", ""},
      {"{}", "k-1", "k-1"},
      {R"({"artifactory":{"apiKeyEnv":"TEAM_KEY"}})", "k-2", "k-2"},
      {R"({"artifactory":{"api_key_env":"TEAM_KEY"}})", std::nullopt, std::nullopt},
      {R"({"artifactory":{"api_key_env":""}})", "k-3", std::nullopt},
      // No variable can be named "A=B", though a lax lookup would find "A" set to "B=k-4".
      {R"({"artifactory":{"api_key_env":"A=B"}})", std::nullopt, std::nullopt},
  };
  EnvGuard lookalike("A", "B=k-4");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(root / "memory/config.json", c.file);
    const Config config = build().config;
    // The variable name is taken from the manager's own settings, so each case sets whichever
    // variable the file actually names.
    const std::string name = config.get("artifactory.api_key_env").get<std::string>();
    std::optional<EnvGuard> variable;
    // Set after construction: the key is read at each call.
    if (!name.empty() && name.find('=') == std::string::npos) variable.emplace(name, c.variable);
    // Unless it is the named variable, the default name holds "decoy"; returning "decoy" would
    // show a wrong fallback to the default name.
    EnvGuard default_name("ARTIFACTORY_API_KEY",
                          name == "ARTIFACTORY_API_KEY" ? c.variable : "decoy");
    EXPECT_EQ(config.artifactory_api_key(), c.expected);
  }
}

struct Lookup {
  const char* key;
  Value expected;
};

// get walks the dump, not the file: only field names match, so `checkTimeout` misses; a section
// comes back as a whole object; unset optionals and the present null `n` give null, not the
// fallback. Going past a scalar, through empty parts from stray dots, or into an array index also
// misses, while the empty key finds the top-level "" extra.
TEST_F(SettingsManager, DottedLookupWalksTheDump) {
  const Value fallback = "<default>";
  write_file(
      root / "memory/config.json",
      R"({"git":{"checkTimeout":15},"":"blank","team":{"name":"core","a":{"b":[2]}},"n":null})");
  const Config config = build().config;
  const std::vector<Lookup> cases = {
      {"git.check_timeout", 15},
      {"git.checkTimeout", fallback},
      {"git.list_timeout", 60},
      {"git", Value{{"check_timeout", 15}, {"list_timeout", 60}}},
      {"artifactory.log_level", nullptr},
      {"artifactory.enabled", nullptr},
      {"workflows.max_iterations", 10},
      {"workflows.max_iterations.x", fallback},
      {"workflows.", fallback},
      {".workflows", fallback},
      {"workflows..max_iterations", fallback},
      {"missing", fallback},
      {"", "blank"},
      {"team.name", "core"},
      {"team.a.b", Value::array({2})},
      {"team.a.b.0", fallback},
      {"n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(config.get(c.key, fallback), c.expected);
  }
  // Without a default_value a miss gives null.
  EXPECT_EQ(config.get("missing"), nullptr);
}

// With no file there is no "" extra, so the empty key misses and gives 42; a key that exists
// ignores the default.
TEST_F(SettingsManager, EmptyKeyGivesTheDefaultWithoutAnEmptyExtraKey) {
  EXPECT_EQ(build().config.get("", 42), 42);
  EXPECT_EQ(build().config.get("git.check_timeout", 42), 5);
}

}  // namespace
