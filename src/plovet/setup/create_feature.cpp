/*
 * Creates a new feature. It validates the description, takes the next number above those used by
 * specs folders and local branch names, forms the branch name NNN-slug, checks out that new
 * branch, then makes the feature folder and its first prompt state. create_feature runs every
 * check that throws before it calls git, so a rejected request leaves the repository unchanged;
 * make_slug, next_feature_number and the placeholder tests can also be called on their own.
 */
#include "plovet/setup/create_feature.hpp"

#include <functional>
#include <set>

#include <fmt/format.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/unicode_fold.hpp"
#include "plovet/core/confined.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/state.hpp"
#include "plovet/core/utils.hpp"

namespace plovet::setup::create_feature {

namespace fs = std::filesystem;
namespace layout = plovet::core::layout;
namespace process = plovet::base::process;

namespace {

// A slug keeps at most four words and at most 40 characters, dashes included.
constexpr size_t kMaxSlugWords = 4;
constexpr size_t kMaxSlugLength = 40;

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The NNN of a name "NNN-rest", or -1 (also for a number of more than nine digits).
long leading_number(std::string_view name) {
  const std::optional<std::string_view> number = layout::feature_number(name);
  // At most nine digits always fit in a long, so stol cannot overflow here.
  if (!number || number->size() > 9) return -1;
  return std::stol(std::string(*number));
}

// Exceptions from process::run are not caught here and reach the caller.
process::Result git(const fs::path& repo_root, std::vector<std::string> args) {
  args.insert(args.begin(), "git");
  return process::run(args, {.cwd = repo_root});
}

}  // namespace

std::string make_slug(std::string_view description) {
  // words starts with one empty entry so that back() always exists. A separator after a word opens
  // a new empty entry, so "Add user login!!" gives "add", "user", "login" and one empty trailing
  // entry.
  std::vector<std::string> words(1);
  // Accented letters keep their base letter ("Überprüfung" -> "uberprufung") instead of splitting
  // the word.
  for (char c : base::strip_marks(description)) {
    if (is_ascii_alnum(c)) {
      words.back() += base::ascii_lower(c);
    } else if (!words.back().empty()) {
      words.emplace_back();
    }
  }
  std::string slug;
  size_t used = 0;
  for (const auto& word : words) {
    // Empty entries are skipped, and once four words are used every remaining word is skipped.
    if (word.empty() || used == kMaxSlugWords) continue;
    std::string next = slug.empty() ? word : slug + "-" + word;
    // A first word over 40 characters is cut to 40. Otherwise a word that would pass the limit
    // ends the slug: with words of 20, 15 and 10 letters, 20 + 1 + 15 = 36 fits but 36 + 1 + 10 =
    // 47 does not, so the slug keeps two words.
    if (next.size() > kMaxSlugLength) {
      if (slug.empty()) slug = word.substr(0, kMaxSlugLength);
      break;
    }
    slug = std::move(next);
    ++used;
  }
  // A description with no ASCII letters or digits after the marks are stripped gives "feature".
  return slug.empty() ? "feature" : slug;
}

std::string next_feature_number(const fs::path& repo_root) {
  long highest = 0;
  const fs::path specs = repo_root / layout::SPECS_DIR;
  // Only directories count. The highest number over folders and branches is used, so a number
  // taken by either is never reused.
  if (base::fsx::is_dir(specs)) {
    for (const auto& entry : fs::directory_iterator(specs))
      if (entry.is_directory())
        highest = std::max(highest, leading_number(entry.path().filename().string()));
  }
  auto branches = git(repo_root, {"for-each-ref", "--format=%(refname:short)", "refs/heads/"});
  // When git fails, only the folders decide the number.
  if (branches.ok())
    for (const auto& name : base::split_lines(branches.out))
      highest = std::max(highest, leading_number(name));
  // {:03d} pads to three digits, so a highest number of 7 gives "008"; 1000 and above print
  // without padding.
  return fmt::format("{:03d}", highest + 1);
}

void start_feature_state(const fs::path& folder, const std::optional<std::string>& jira) {
  const plovet::core::state::FeatureStateManager state(folder);
  // Marks the "specify" prompt in progress at BRANCH_STAGE_ID. The jira context is written only
  // for a nonempty value.
  state.update_prompt("specify", BRANCH_STAGE_ID, "in_progress");
  if (jira && !jira->empty()) state.update_prompt_context("specify", {{"jira", *jira}});
}

namespace {

// `value` without white space at either end and without the quotes (' or ") around the whole
// text that an agent may copy along from a printed line.
std::string unquoted(std::string_view value) {
  std::string text = base::trim(value);
  // Strips matching quotes repeatedly, trimming each time: " 'x' " becomes 'x' and then x.
  // Mismatched ends such as 'x" are kept as they are.
  while (text.size() >= 2 && (text.front() == '\'' || text.front() == '"') &&
         text.back() == text.front())
    text = base::trim(std::string_view(text).substr(1, text.size() - 2));
  return text;
}

// Whether `text` is one stand-in in angle brackets ("<paragraph>", "<TICKET-KEY>"), the form
// printed lines give what the agent puts in its place.
bool in_angle_brackets(std::string_view text) {
  // Requires at least one character between the brackets and no further bracket or newline inside,
  // so "<a><b>" is not treated as a single bracketed form.
  return text.size() >= 3 && text.front() == '<' && text.back() == '>' &&
         text.substr(1, text.size() - 2).find_first_of("<>\n") == std::string_view::npos;
}

}  // namespace

bool is_placeholder_description(std::string_view description) {
  // Matching is exact after unquoting, so "Your feature" with a capital letter is not matched.
  static const std::set<std::string, std::less<>> kPlaceholders{
      "your feature", "feature description", "your feature description"};
  std::string text = unquoted(description);
  return kPlaceholders.contains(text) || in_angle_brackets(text);
}

bool is_placeholder_key(std::string_view key) {
  std::string text = unquoted(key);
  return text == JIRA_PLACEHOLDER || in_angle_brackets(text);
}

CreatedFeature create_feature(const fs::path& repo_root, std::string_view description,
                              const std::optional<std::string>& jira) {
  // A blank description is caught first and gets its own message rather than the placeholder
  // message.
  if (base::trim(description).empty()) throw base::ValueError("The feature description is empty");
  if (is_placeholder_description(description))
    throw base::ValueError("'" + base::trim(description) +
                           "' is the placeholder of a printed line, not a feature description: "
                           "put the real description, as agreed with the user, in its place");
  // Only the presence of .git at repo_root is checked.
  if (!base::fsx::exists(repo_root / ".git"))
    throw base::ValueError("Not a git repository: " + repo_root.string());

  CreatedFeature created;
  created.number = next_feature_number(repo_root);
  created.branch = created.number + "-" + make_slug(description);
  created.folder = repo_root / layout::SPECS_DIR / created.branch;
  // An existing folder is refused with EEXIST before any branch is made.
  if (base::fsx::exists(created.folder))
    throw base::FileExistsError(EEXIST, "Feature folder exists already: " + created.folder.string(),
                                created.folder.string());
  // Before anything is made: a committed `specs` link would put the folder outside the repository.
  plovet::core::confined::check_stays_in_repository(created.folder, "The feature folder",
                                                    repo_root);

  // If the branch cannot be created (for example, it already exists), git's trimmed stderr goes
  // into the error.
  auto checkout = git(repo_root, {"checkout", "-b", created.branch});
  if (!checkout.ok())
    throw base::Error("git could not create the branch " + created.branch + ": " +
                      base::trim(checkout.err));

  // The folder and its state are made only after the checkout succeeds, so a failed checkout
  // leaves no folder behind.
  plovet::core::utils::ensure_dir(created.folder);
  start_feature_state(created.folder, jira);
  return created;
}

}  // namespace plovet::setup::create_feature
