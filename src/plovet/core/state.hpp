#pragma once
// The feature and wiki state stores: the progress files that the workflow runner reads and
// writes, the lookup of a feature folder named on the command line, and the completeness test
// of the project constitution.
//
// Feature state file: <feature folder>/.state/state.json (layout::FEATURE_STATE_FILE), one JSON
// object with one record per command, keyed by the command name:
//
//   {
//     "specify": {"status": "in_progress", "current_stage": "03-branch-setup"},
//     "implement": {
//       "status": "completed",
//       "current_stage": "05-complete",
//       "context": {"jira": "PROJ-1"},
//       "stage_context": {"05-complete": {"notes": "..."}}
//     }
//   }
//
//   status         text: "in_progress" while the command's workflow runs, "completed" once its
//                  last stage has finished (the guards read implement.status at the top level)
//   current_stage  text: the id of the stage recorded last; "" for none
//   context        optional object: prompt values kept for every stage of the command
//   stage_context  optional object: stage id -> object of prompt values for that stage alone
//
// Wiki state file: <wiki dir>/state.json (layout::DEFAULT_WIKI_DIR and layout::WIKI_STATE_FILE;
// the default directory is the one at the repository root, a named one is taken as it stands):
//
//   {"workflow_complete": false, "stages_complete": ["01-a", "02-b"],
//    "current_stage": "03-c", "current_status": "in_progress"}
//
// Both files are written atomically in the report layout (two-space indent, pure ASCII, no
// byte-order mark). Members a writer does not know are kept as they are, numbers in the very text
// they were written in (a 30-digit integer, 1e400). Every read-modify-write
// of a state file holds an advisory lock on the file beside it ("state.json.lock", see
// base::FileLock), so concurrent runs take turns and no update is lost; readers take no lock.
// The progress files stay out of git: the feature's ".state" folder gets a ".gitignore" that
// ignores everything in it, and the wiki directory one that ignores "state.json", its lock and
// itself (each written with the first update when missing; an ignore file the user wrote is kept,
// and the one earlier versions wrote into ".state", which named the lock alone, is replaced).
//
// Errors, by kind, so callers can tell "no state yet" from "corrupted state":
//   FileNotFoundError  the state file does not exist (load, get_prompt_context)
//   JsonDecodeError    the file is not valid JSON (invalid UTF-8 and a byte-order mark included)
//   StateFormatError   valid JSON in the wrong shape; a JsonDecodeError, so every caller reports
//                      it exactly as a file that is not valid JSON
// A write starts from an empty state only when the file does not exist: a file that cannot be
// read as a state of the right shape is never overwritten.
//
// Links are not trusted: a state file that is a symbolic link is refused as a StateFormatError,
// and the feature's ".state" folder and the wiki directory, when they lie inside the repository
// (find_repo_root) as written, must lie inside it once links are resolved, or every read and
// write throws ValueError before touching anything.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plovet/base/errors.hpp"
#include "plovet/base/value.hpp"
#include "plovet/core/layout.hpp"

namespace plovet::core::state {

namespace fs = std::filesystem;
using plovet::base::Value;

// A state file that holds valid JSON of the wrong shape: a top level that is not an object, a
// command record that is not an object, a member of the wrong type. Such a file is as corrupted
// as one that is not JSON at all, so it is one kind of JsonDecodeError: stage detection and the
// runner report it with the same block and recovery line.
struct StateFormatError : plovet::base::JsonDecodeError {
  using plovet::base::JsonDecodeError::JsonDecodeError;
};

// The constitution document under the project folder.
inline constexpr const char* CONSTITUTION_FILE = "memory/constitution.md";

// The feature folder that `name` names, tried in this order (the first that is a directory wins):
//   an absolute path: itself;
//   otherwise, relative to the current directory: `specs_rel`/`name` (skipped when `name` already
//   begins with the `specs_rel` folder, as "specs/001-login" does), then `name` as written;
//   then, under the repository root (find_repo_root): `specs_rel`/`name`, or `name` when it
//   already begins with the `specs_rel` folder.
// Returns the path in its lexical normal form (no "." components, no trailing separator): a
// relative path ("specs/001-login") when the folder was found from the current directory, an
// absolute one otherwise. Throws FileNotFoundError when no candidate is a directory (also for an
// empty `name`), ValueError when the folder found, links resolved, lies outside the repository
// root (find_repo_root; the root itself counts as inside), and the OSError kind of any other
// failure of an existence test or of the root search.
fs::path resolve_feature_folder(const std::string& name,
                                const fs::path& specs_rel = layout::SPECS_DIR);

// The progress of every command run for one feature, in the feature state file.
class FeatureStateManager {
 public:
  // The folder need not exist.
  explicit FeatureStateManager(fs::path feature_dir);

  const fs::path& feature_dir() const { return feature_dir_; }
  const fs::path& state_file() const { return state_file_; }

  // Whether an entry exists at the state file's path (links followed). Throws the OSError kind
  // of a failure other than a missing entry.
  bool exists() const;

  // The feature state: an object with one record per command, in file order. Every record is an
  // object that carries "status" and "current_stage" as text ("" when the file has none or null).
  // Throws FileNotFoundError, JsonDecodeError, StateFormatError (see the file comment), or the
  // OSError kind of a failed read.
  Value load() const;

  // The prompt values kept for `command` at `stage_id`: the record's "context" object with the
  // stage's "stage_context" object laid over it (a stage value replaces a command value in
  // place); an empty object when the state has no such values. A "context" or "stage_context"
  // of the wrong shape counts as absent. Throws FileNotFoundError, JsonDecodeError,
  // StateFormatError (a state that load rejects), or the OSError kind of a failed read.
  Value get_prompt_context(const std::string& command, const std::string& stage_id) const;

  // Records `stage` as the current stage of the command `prompt`, with `status` ("in_progress"
  // or "completed"); other members of the record and other records stay as they are. Creates the
  // ".state" folder and the file when missing (not the feature folder); waits while another
  // process updates the same file. Throws JsonDecodeError or StateFormatError for an existing
  // file that load rejects (the file is left unchanged), FileNotFoundError when the feature
  // folder does not exist, and the OSError kind of a failed lock, read or write.
  void update_prompt(const std::string& prompt, const std::string& stage,
                     const std::string& status) const;

  // Merges `values` (an object) into the prompt values kept for `prompt`: into "stage_context"
  // of `stage` when given, else into "context". Throws TypeError when `values` is not an object,
  // ValueError when it holds a name the runner sets itself ("command", "stage_num",
  // "total_stages", "folder_exists", "state_exists"), and otherwise as update_prompt.
  void update_prompt_context(const std::string& prompt, const Value& values,
                             const std::optional<std::string>& stage = std::nullopt) const;

 private:
  // The state, checked as load checks it; with `numbers_as_written`, for an update, every number
  // keeps the text it was written in.
  Value read_checked(bool numbers_as_written = false) const;
  Value read_for_update() const;
  // Makes the ".state" folder, then runs `change(state)` and writes the result under the lock.
  template <class Change>
  void update(const Change& change) const;

  fs::path feature_dir_;
  fs::path state_file_;
};

// The wiki state as load gives it; absent members take the empty values below.
struct WikiState {
  bool workflow_complete = false;
  std::vector<std::string> stages_complete;
  std::string current_stage;
  std::string current_status;  // "pending", "in_progress", or "" for none
};

// The progress of the deepwiki workflow, in <wiki dir>/state.json.
class WikiStateManager {
 public:
  // `wiki_dir` absent or empty: layout::DEFAULT_WIKI_DIR at the repository root
  // (utils::under_repo_root: "wiki" when the current directory is the root). Throws as
  // utils::get_repo_root then.
  explicit WikiStateManager(std::optional<fs::path> wiki_dir = std::nullopt);

  const fs::path& wiki_dir() const { return wiki_dir_; }
  const fs::path& state_file() const { return state_file_; }

  // Whether an entry exists at the state file's path. Throws as FeatureStateManager::exists.
  bool exists() const;

  // The wiki state. A member that is absent or null takes its empty value; one of another type
  // than the WikiState field (a truth value, a list of texts, a text) throws StateFormatError.
  // Throws FileNotFoundError, JsonDecodeError, StateFormatError, or the OSError kind of a failed
  // read.
  WikiState load() const;

  // Marks the whole wiki workflow complete (creating the directory and file when missing; waits
  // while another process updates the same file). Throws JsonDecodeError or StateFormatError for
  // an existing file that load rejects (the file is left unchanged), and the OSError kind of a
  // failed lock, read or write.
  void complete_workflow() const;

  // Records one finished or started stage: sets "current_stage" to `stage_id` and
  // "current_status" to `status`, and with the status "completed" adds the id to
  // "stages_complete" (once). Creates the wiki directory and file when missing. Throws as
  // complete_workflow.
  void record_stage(const std::string& stage_id, const std::string& status) const;

 private:
  Value read_for_update() const;
  // Makes the wiki directory, then runs `change(state)` and writes the result under the lock.
  template <class Change>
  void update(const Change& change) const;

  fs::path wiki_dir_;
  fs::path state_file_;
};

// Whether the project constitution is complete, with a message for the user.
struct ConstitutionCheck {
  bool complete = false;
  std::string message;
};

// The constitution under `project_path` (CONSTITUTION_FILE) is complete when that file exists and
// holds no placeholder: no "[" followed by an upper-case ASCII letter, any number of upper-case
// ASCII letters, digits and underscores, and "]" ("[PROJECT_NAME]", "[X]"). The message says
// which case holds (and names up to five placeholders found). Throws the OSError kind of a
// failure to read an existing file.
ConstitutionCheck check_constitution_complete(const fs::path& project_path);

}  // namespace plovet::core::state
