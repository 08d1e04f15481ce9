/*
 * Tests of feature creation: the slug made from a description, the next feature number taken from
 * folders and branches, the branch, folder and state made for a feature, and the inputs refused.
 * Each test that needs git builds a fresh repository in its own temporary folder with init_repo,
 * so numbering starts at "001" and no branch of one test reaches another. Refusals are checked by
 * what they leave behind: no specs folder, no branch, nothing outside the repository.
 */
#include "plovet/setup/create_feature.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "plovet/base/errors.hpp"
#include "plovet/core/state.hpp"
#include "support/test_support.hpp"

namespace plovet::setup::create_feature {
namespace {

namespace fs = std::filesystem;
using plovet::testing::git;
using plovet::testing::init_repo;
using plovet::testing::TempDir;

TEST(CreateFeature, SlugKeepsOnlySafeLowerCaseWords) {
  struct Case {
    const char* description;
    const char* slug;
  };
  const Case cases[] = {
      {"User Login", "user-login"},
      {"  Add OAuth2 support!  ", "add-oauth2-support"},
      {"$(rm -rf ~); `reboot`", "rm-rf-reboot"},
      {"one two three four five six", "one-two-three-four"},
      {"caf\xC3\xA9 au lait", "cafe-au-lait"},
      {"\xC3\x9C"
       "berpr\xC3\xBC"
       "fung der Daten",
       "uberprufung-der-daten"},  // Überprüfung
      {"Stra\xC3\x9F"
       "e",
       "stra-e"},  // no decomposition: still a separator
      {"!!!", "feature"},
      {"averyveryveryveryveryveryveryverylongwordthatgoesonandon",
       "averyveryveryveryveryveryveryverylongwor"},
      {"short then averyveryveryveryveryveryverylongword", "short-then"},
  };
  for (const auto& c : cases) EXPECT_EQ(make_slug(c.description), c.slug) << c.description;
}

TEST(CreateFeature, NextNumberLooksAtFoldersAndBranches) {
  TempDir repo;
  init_repo(repo.path());
  EXPECT_EQ(next_feature_number(repo.path()), "001");
  std::filesystem::create_directories(repo / "specs/002-old");
  // "notes" has no NNN- prefix, so it must not count towards the number.
  std::filesystem::create_directories(repo / "specs/notes");
  EXPECT_EQ(next_feature_number(repo.path()), "003");
  // The branch alone, with no folder, still raises the number: the highest of folders and branches
  // wins.
  git(repo.path(), {"branch", "007-elsewhere"});
  EXPECT_EQ(next_feature_number(repo.path()), "008");
}

TEST(CreateFeature, CreatesBranchFolderAndState) {
  TempDir repo;
  init_repo(repo.path());
  // The semicolon, space and backticks each collapse into one "-", and the trailing backtick
  // leaves no "-" at the end, giving "user-login-whoami".
  const CreatedFeature created = create_feature(repo.path(), "User login; `whoami`", "PROJ-7");
  EXPECT_EQ(created.number, "001");
  EXPECT_EQ(created.branch, "001-user-login-whoami");
  EXPECT_EQ(created.folder, repo / "specs/001-user-login-whoami");
  EXPECT_EQ(git(repo.path(), {"symbolic-ref", "--short", "HEAD"}), "001-user-login-whoami\n");

  const plovet::core::state::FeatureStateManager state(created.folder);
  const auto loaded = state.load();
  EXPECT_EQ(loaded["specify"]["status"], "in_progress");
  EXPECT_EQ(loaded["specify"]["current_stage"], BRANCH_STAGE_ID);
  // The Jira key is read back among specify's prompt values at the branch stage.
  EXPECT_EQ(state.get_prompt_context("specify", BRANCH_STAGE_ID)["jira"], "PROJ-7");

  // Folder and branch 001 now exist, so the next feature gets 002.
  EXPECT_EQ(create_feature(repo.path(), "second").branch, "002-second");
}

TEST(CreateFeature, RefusesWhatItCannotDo) {
  TempDir plain;
  // A folder that is not a git work tree is refused.
  EXPECT_THROW(create_feature(plain.path(), "x"), plovet::base::ValueError);
  TempDir repo;
  init_repo(repo.path());
  // A description of only white space is refused rather than slugged to "feature".
  EXPECT_THROW(create_feature(repo.path(), " \t"), plovet::base::ValueError);
}

// The stand-ins that printed lines hold for the description, with the quotes an agent may copy
// along, are refused before anything is made: no branch, no folder.
TEST(CreateFeature, RefusesThePlaceholdersOfPrintedLines) {
  TempDir repo;
  init_repo(repo.path());
  for (const char* placeholder :
       {"your feature", "feature description", "your feature description", "<feature description>",
        "<paragraph>", "'<paragraph>'", "'your feature'", "\"feature description\"",
        " '<feature description>' ", "'\"your feature description\"'"}) {
    SCOPED_TRACE(placeholder);
    EXPECT_TRUE(is_placeholder_description(placeholder));
    EXPECT_THROW(create_feature(repo.path(), placeholder), plovet::base::ValueError);
  }
  // Not one of the refused placeholders left a specs folder or a numbered branch.
  EXPECT_FALSE(fs::exists(repo / "specs"));
  EXPECT_EQ(git(repo.path(), {"branch", "--list", "0*"}), "");
  // Near misses: more words, a quoted real description, angle brackets around only part of the
  // text, and empty brackets.
  for (const char* description : {"your feature list", "Feature description parser", "'login'",
                                  "<Button> gets a loading state", "<>"})
    EXPECT_FALSE(is_placeholder_description(description)) << description;
}

// A committed `specs` link that leads out of the repository is refused before anything is made:
// no folder outside, no branch, the checkout as it was.
TEST(CreateFeature, RefusesSpecsLinkOutsideBeforeMakingAnything) {
  TempDir top;
  const std::filesystem::path repo = top / "repo", outside = top / "outside";
  std::filesystem::create_directories(repo);
  std::filesystem::create_directories(outside);
  init_repo(repo);
  // The relative link resolves to top/outside, a sibling of the repository.
  std::filesystem::create_directory_symlink("../outside", repo / "specs");
  try {
    create_feature(repo, "evil");
    FAIL() << "the feature was created through the link";
  } catch (const plovet::base::ValueError& e) {
    EXPECT_NE(std::string(e.what()).find("outside the repository"), std::string::npos) << e.what();
  }
  // Nothing was written through the link before the refusal.
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  EXPECT_EQ(git(repo, {"branch", "--list", "001-evil"}), "");
}

}  // namespace
}  // namespace plovet::setup::create_feature
