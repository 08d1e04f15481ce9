#pragma once
// Creation of a new feature: the next free feature number, a branch NNN-slug checked out, and
// the feature folder specs/NNN-slug with its state, recording specify at its branch stage.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace plovet::setup::create_feature {

// The stage of specify that creating a feature completes; specify resumes after it.
inline constexpr const char* BRANCH_STAGE_ID = "03-branch-setup";

struct CreatedFeature {
  std::string number;            // "004"
  std::string branch;            // "004-user-login"
  std::filesystem::path folder;  // <repo root>/specs/004-user-login
};

// A branch-safe slug of `description`: accented letters folded to their base letters first
// (base::strip_marks), then ASCII letters and digits lower-cased, every other run of characters
// one "-", at most the first four words and 40 characters, no "-" at either end;
// "feature" when nothing is left. Nothing else of the description survives.
std::string make_slug(std::string_view description);

// The next free feature number, three digits or more: one above the highest NNN of the folders
// specs/NNN-* under `repo_root` and of the local branches named NNN-*; "001" when there is none.
// Throws the OSError kind of a failure to list the specs folder.
std::string next_feature_number(const std::filesystem::path& repo_root);

// Whether `description` is one of the stand-ins that printed lines hold where the agreed
// description goes ("your feature", "feature description", "your feature description", or one
// stand-in in angle brackets: "<feature description>", "<paragraph>"), compared after white space
// at either end and any quotes around the whole text (' or ", copied along with it) are taken
// away.
bool is_placeholder_description(std::string_view description);

// The stand-in for a Jira key on the RECOVERY line of the guard that requires one.
inline constexpr std::string_view JIRA_PLACEHOLDER = "PROJ-123";

// Whether `key` is a stand-in that printed lines hold where a Jira key goes (JIRA_PLACEHOLDER, or
// one stand-in in angle brackets: "<TICKET-KEY>"), compared as is_placeholder_description does.
bool is_placeholder_key(std::string_view key);

// Starts the progress record of the existing feature folder `folder`: records specify at
// BRANCH_STAGE_ID "in_progress", with `jira`, when given and not empty, kept among specify's
// prompt values. Throws as core::state::FeatureStateManager::update_prompt.
void start_feature_state(const std::filesystem::path& folder,
                         const std::optional<std::string>& jira = std::nullopt);

// Creates the feature for `description` in the git repository at `repo_root`: creates and
// checks out the branch, creates the folder with its state file and records specify at
// BRANCH_STAGE_ID "in_progress" (with `jira`, when given, kept among specify's prompt values).
// Throws ValueError, creating nothing (no folder, no branch), when `repo_root` is not a git work
// tree, the description is empty or a placeholder (is_placeholder_description), or the folder
// would lie outside the repository once links are resolved (a `specs` link); FileExistsError when
// the folder exists already, and base::Error with git's message when git cannot create the branch.
CreatedFeature create_feature(const std::filesystem::path& repo_root, std::string_view description,
                              const std::optional<std::string>& jira = std::nullopt);

}  // namespace plovet::setup::create_feature
