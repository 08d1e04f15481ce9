#include "plovet/core/state.hpp"

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <system_error>

#include <unistd.h>

#include "plovet/base/file_lock.hpp"
#include "plovet/base/folders.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/core/confined.hpp"
#include "plovet/core/utils.hpp"

namespace plovet::core::state {

namespace fsx = plovet::base::fsx;
namespace pyjson = plovet::base::pyjson;
using plovet::base::FileNotFoundError;
using plovet::base::lookup;

namespace {

// The names the runner sets in the execution context itself; a stored prompt value under one of
// them would clash with it.
constexpr const char* kRunnerNames[] = {"command", "stage_num", "total_stages", "folder_exists",
                                        "state_exists"};

[[noreturn]] void malformed(const char* kind, const fs::path& file, const std::string& what) {
  throw StateFormatError(std::string("Malformed ") + kind + " state file '" + file.native() +
                         "': " + what);
}

// How a state file is read: for the engine to use its values, or to be written back, when every
// number keeps the text it was written in (pyjson::loads_keeping_numbers).
enum class Numbers { AsValues, AsWritten };

// The JSON value of the `kind` state file `file`. The raw bytes go to the reader, so text that is
// not UTF-8 is reported as a JSON decode error like any other corruption. A state file that is a
// symbolic link is refused the same way: it would read, and have its content written back, from
// wherever the link points; so is one larger than any state this program writes, before it is
// read.
Value read_json(const fs::path& file, const char* kind, Numbers numbers = Numbers::AsValues) {
  std::error_code error;
  if (fs::symlink_status(file, error).type() == fs::file_type::symlink)
    malformed(kind, file, "it is a symbolic link");
  std::string text;
  try {
    text = fsx::read_bytes(file, layout::MAX_STATE_SIZE);
  } catch (const plovet::base::OSError& e) {
    if (e.error_number != EFBIG) throw;
    malformed(kind, file,
              "it holds more than " + std::to_string(layout::MAX_STATE_SIZE) + " bytes");
  }
  return numbers == Numbers::AsWritten ? pyjson::loads_keeping_numbers(text) : pyjson::loads(text);
}

// Whether the absolute, normal path text `path` is `root` or lies below it.
bool is_within(const std::string& path, const std::string& root) {
  return path == root || path.starts_with(root == "/" ? root : root + "/");
}

// Whether `name` is that of a temporary of utils::atomic_write for the file named `target`:
// "<target>.<8 hex digits>.tmp".
bool is_temporary_of(std::string_view name, std::string_view target) {
  constexpr std::size_t kDigits = 8;
  if (name.size() != target.size() + 1 + kDigits + 4 || !name.starts_with(target) ||
      name[target.size()] != '.' || !name.ends_with(".tmp"))
    return false;
  const std::string_view digits = name.substr(target.size() + 1, kDigits);
  return std::all_of(digits.begin(), digits.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  });
}

// Removes the temporaries that writers of `file` killed before their rename left beside it. Called
// under the file's lock, which every writer of a state file holds while its temporary exists, so
// any temporary found then is a dead writer's. An entry that cannot be listed or removed is left.
void remove_stale_temporaries(const fs::path& file) {
  const std::string target = file.filename().native();
  std::error_code error;
  for (fs::directory_iterator it(file.parent_path(), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().native();
    if (is_temporary_of(name, target)) ::unlink(it->path().c_str());
  }
}

void write_json(const fs::path& file, const Value& state) {
  plovet::core::utils::atomic_write(file, pyjson::dump_report(state) + "\n");
}

// Runs `change` on the state that `read` gives and writes the result to `file`, all while this
// process holds the lock beside `file`: concurrent writers take turns, so none fails because
// another writes and no update is lost. The folder of `file` must exist.
template <class Read, class Change>
void locked_update(const fs::path& file, const Read& read, const Change& change) {
  const plovet::base::FileLock lock(plovet::base::lock_file_for(file));
  remove_stale_temporaries(file);
  Value state = read();
  change(state);
  write_json(file, state);
}

// The ignore files that keep the progress files out of git: the state file and the lock file
// beside it (which stays for the next writer, see base::FileLock) belong to this checkout alone, so
// `git status` never lists them and a `git add` of a feature or wiki folder never takes them along
// (a state file in a commit would follow the feature from branch to branch and make every later
// update a change to a tracked file). Each ignore file ignores itself too. Locking stays as sound
// as before, since every writer still locks the one file beside the state.
constexpr const char* kStateIgnoreFile = ".gitignore";
// A feature's ".state" folder holds nothing but progress, so everything in it is ignored.
constexpr const char* kFeatureIgnoreText =
    "# Written by diduvoder: the progress in this folder belongs to this checkout alone.\n"
    "*\n";
// The ignore file that earlier versions wrote into ".state"; replaced when found unchanged.
constexpr const char* kFormerFeatureIgnoreText =
    "# Written by diduvoder: the lock of state.json belongs to this checkout alone.\n"
    "state.json.lock\n";
// The wiki directory holds the wiki's pages beside its state, so only the state is ignored.
constexpr const char* kWikiIgnoreText =
    "# Written by diduvoder: the wiki's progress belongs to this checkout alone.\n"
    "/state.json\n"
    "/state.json.lock\n"
    "/.gitignore\n";

// Writes `text` as the ignore file of `folder` unless an entry (even a dangling link) stands there
// already: a file the user wrote is kept, but for `former`, an ignore file this program wrote
// before, which is replaced. Called under the state file's lock, so concurrent first writers do
// not race on its temporary.
void keep_progress_out_of_git(const fs::path& folder, const char* text,
                              const char* former = nullptr) {
  const fs::path ignore = folder / kStateIgnoreFile;
  std::error_code error;
  const fs::file_type type = fs::symlink_status(ignore, error).type();
  const bool replace = former != nullptr && type == fs::file_type::regular &&
                       fsx::read_bytes(ignore) == std::string_view(former);
  if (type == fs::file_type::not_found || replace) plovet::core::utils::atomic_write(ignore, text);
}

// The member `key` of `obj` as text: "" when absent or null. Throws StateFormatError for any other
// type.
std::string text_member(const Value& obj, const char* key, const char* kind, const fs::path& file,
                        const std::string& where) {
  const Value* v = lookup(obj, key);
  if (v == nullptr || v->is_null()) return "";
  if (!v->is_string()) malformed(kind, file, where + "\"" + key + "\" is not text");
  return v->get<std::string>();
}

// The top level of a feature state: an object of command records, each an object whose "status"
// and "current_stage" are text when present.
void check_feature_state(const Value& state, const fs::path& file) {
  if (!state.is_object()) malformed("feature", file, "the top level is not an object");
  for (const auto& [command, record] : state.items()) {
    const std::string where = "the record \"" + command + "\" ";
    if (!record.is_object()) malformed("feature", file, where + "is not an object");
    text_member(record, "status", "feature", file, where + "member ");
    text_member(record, "current_stage", "feature", file, where + "member ");
  }
}

WikiState check_wiki_state(const Value& state, const fs::path& file) {
  if (!state.is_object()) malformed("wiki", file, "the top level is not an object");
  WikiState out;
  if (const Value* done = lookup(state, "workflow_complete"); done && !done->is_null()) {
    if (!done->is_boolean()) malformed("wiki", file, "\"workflow_complete\" is not true or false");
    out.workflow_complete = done->get<bool>();
  }
  if (const Value* ids = lookup(state, "stages_complete"); ids && !ids->is_null()) {
    if (!ids->is_array()) malformed("wiki", file, "\"stages_complete\" is not a list");
    for (const auto& id : *ids) {
      if (!id.is_string())
        malformed("wiki", file, "\"stages_complete\" holds a value that is not text");
      out.stages_complete.push_back(id.get<std::string>());
    }
  }
  out.current_stage = text_member(state, "current_stage", "wiki", file, "");
  out.current_status = text_member(state, "current_status", "wiki", file, "");
  return out;
}

// The object at `obj[key]`, made when absent or null. Throws StateFormatError when another value
// stands there.
Value& object_member(Value& obj, const std::string& key, const fs::path& file,
                     const std::string& where) {
  Value& member = obj[key];
  if (member.is_null()) member = Value::object();
  if (!member.is_object()) malformed("feature", file, where + "\"" + key + "\" is not an object");
  return member;
}

// Lays the members of `values` over `into` when both are objects.
void merge_object(Value& into, const Value* values) {
  if (values == nullptr || !values->is_object()) return;
  for (const auto& [key, value] : values->items()) into[key] = value;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Feature folder lookup
// ---------------------------------------------------------------------------------------------

namespace {

// The feature folder that `name` names (see resolve_feature_folder), before the check that it
// lies inside the repository; nullopt when no candidate is a folder.
std::optional<fs::path> find_named_folder(const std::string& given, const fs::path& specs_rel) {
  if (given.front() == '/') {
    if (fsx::is_dir(given)) return fs::path(given);
    return std::nullopt;
  }
  const std::string specs = fsx::normalize(specs_rel.native());
  const bool under_specs = given == specs || given.rfind(specs + "/", 0) == 0;
  const std::string in_specs = fsx::normalize(specs + "/" + given);
  if (!under_specs && fsx::is_dir(in_specs)) return fs::path(in_specs);
  if (fsx::is_dir(given)) return fs::path(given);
  const fs::path root = plovet::core::utils::find_repo_root();
  const fs::path from_root = root / (under_specs ? given : in_specs);
  if (fsx::is_dir(from_root)) return fs::path(fsx::normalize(from_root.native()));
  return std::nullopt;
}

// `folder` when it lies inside the repository root (links resolved; the root itself counts), so
// that no state is read or written outside the repository. Throws ValueError otherwise.
fs::path inside_repository(const std::string& name, fs::path folder) {
  const std::string root = fsx::resolve(plovet::core::utils::find_repo_root()).native();
  const std::string resolved = fsx::resolve(folder).native();
  if (!is_within(resolved, root)) {
    throw plovet::base::ValueError("Feature folder '" + name + "' resolves to " + resolved +
                                   ", which is outside the repository " + root);
  }
  return folder;
}

}  // namespace

fs::path resolve_feature_folder(const std::string& name, const fs::path& specs_rel) {
  const std::string given = fsx::normalize(name);
  if (name.empty() || given == ".") {
    throw FileNotFoundError(ENOENT, "Feature folder not found: '" + name + "'", name);
  }
  if (std::optional<fs::path> folder = find_named_folder(given, specs_rel))
    return inside_repository(name, std::move(*folder));
  throw FileNotFoundError(ENOENT, "Feature folder not found: '" + name + "'", name);
}

// ---------------------------------------------------------------------------------------------
// Feature state
// ---------------------------------------------------------------------------------------------

FeatureStateManager::FeatureStateManager(fs::path feature_dir)
    : feature_dir_(std::move(feature_dir)),
      state_file_(feature_dir_ / layout::FEATURE_STATE_FILE) {}

bool FeatureStateManager::exists() const { return fsx::exists(state_file_); }

Value FeatureStateManager::read_checked(bool numbers_as_written) const {
  confined::check_stays_in_repository(state_file_.parent_path(), "The feature state folder");
  Value state = read_json(state_file_, "feature",
                          numbers_as_written ? Numbers::AsWritten : Numbers::AsValues);
  check_feature_state(state, state_file_);
  return state;
}

Value FeatureStateManager::load() const {
  Value state = read_checked();
  for (auto& [command, record] : state.items()) {
    for (const char* key : {"status", "current_stage"}) {
      if (!record[key].is_string()) record[key] = "";
    }
  }
  return state;
}

Value FeatureStateManager::get_prompt_context(const std::string& command,
                                              const std::string& stage_id) const {
  const Value state = read_checked();
  Value context = Value::object();
  const Value* record = lookup(state, command);
  if (record == nullptr) return context;
  merge_object(context, lookup(*record, "context"));
  if (const Value* stages = lookup(*record, "stage_context")) {
    merge_object(context, lookup(*stages, stage_id));
  }
  return context;
}

Value FeatureStateManager::read_for_update() const {
  try {
    return read_checked(true);
  } catch (const FileNotFoundError&) {
    return Value::object();  // only a state file that does not exist starts from nothing
  }
}

template <class Change>
void FeatureStateManager::update(const Change& change) const {
  // The ".state" folder holds the lock file and its ignore file too; the feature folder itself is
  // never made.
  const fs::path state_folder = state_file_.parent_path();
  confined::check_stays_in_repository(state_folder, "The feature state folder");
  plovet::base::make_folder(state_folder);
  const auto read = [&] {
    keep_progress_out_of_git(state_folder, kFeatureIgnoreText, kFormerFeatureIgnoreText);
    return read_for_update();
  };
  locked_update(state_file_, read, change);
}

void FeatureStateManager::update_prompt(const std::string& prompt, const std::string& stage,
                                        const std::string& status) const {
  update([&](Value& state) {
    Value& record = object_member(state, prompt, state_file_, "the record ");
    record["status"] = status;
    record["current_stage"] = stage;
  });
}

void FeatureStateManager::update_prompt_context(const std::string& prompt, const Value& values,
                                                const std::optional<std::string>& stage) const {
  if (!values.is_object()) throw plovet::base::TypeError("prompt values must be an object");
  for (const char* name : kRunnerNames) {
    if (values.contains(name)) {
      throw plovet::base::ValueError(std::string("the prompt value \"") + name +
                                     "\" is set by the runner and cannot be stored");
    }
  }
  update([&](Value& state) {
    Value& record = object_member(state, prompt, state_file_, "the record ");
    const std::string where = "the record \"" + prompt + "\" member ";
    Value* target = nullptr;
    if (stage) {
      Value& stages = object_member(record, "stage_context", state_file_, where);
      target = &object_member(stages, *stage, state_file_, where + "\"stage_context\" member ");
    } else {
      target = &object_member(record, "context", state_file_, where);
    }
    merge_object(*target, &values);
  });
}

// ---------------------------------------------------------------------------------------------
// Wiki state
// ---------------------------------------------------------------------------------------------

WikiStateManager::WikiStateManager(std::optional<fs::path> wiki_dir)
    : wiki_dir_(wiki_dir && !wiki_dir->empty() ? std::move(*wiki_dir)
                                               : utils::under_repo_root(layout::DEFAULT_WIKI_DIR)),
      state_file_(wiki_dir_ / layout::WIKI_STATE_FILE) {}

bool WikiStateManager::exists() const { return fsx::exists(state_file_); }

WikiState WikiStateManager::load() const {
  confined::check_stays_in_repository(wiki_dir_, "The wiki folder");
  return check_wiki_state(read_json(state_file_, "wiki"), state_file_);
}

Value WikiStateManager::read_for_update() const {
  try {
    Value state = read_json(state_file_, "wiki", Numbers::AsWritten);
    check_wiki_state(state, state_file_);
    return state;
  } catch (const FileNotFoundError&) {
    return Value{{"workflow_complete", false},
                 {"stages_complete", Value::array()},
                 {"current_stage", ""},
                 {"current_status", ""}};
  }
}

template <class Change>
void WikiStateManager::update(const Change& change) const {
  confined::check_stays_in_repository(wiki_dir_, "The wiki folder");
  plovet::base::make_folders(wiki_dir_);  // it holds the lock file too
  const auto read = [this] {
    keep_progress_out_of_git(wiki_dir_, kWikiIgnoreText);
    return read_for_update();
  };
  locked_update(state_file_, read, change);
}

void WikiStateManager::complete_workflow() const {
  update([](Value& state) { state["workflow_complete"] = true; });
}

void WikiStateManager::record_stage(const std::string& stage_id, const std::string& status) const {
  update([&](Value& state) {
    if (status == "completed") {
      Value& ids = state["stages_complete"];
      if (ids.is_null()) ids = Value::array();
      bool listed = false;
      for (const auto& id : ids) listed = listed || id == stage_id;
      if (!listed) ids.push_back(stage_id);
    }
    state["current_stage"] = stage_id;
    state["current_status"] = status;
  });
}

// ---------------------------------------------------------------------------------------------
// Constitution
// ---------------------------------------------------------------------------------------------

namespace {

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_token_char(char c) { return is_upper(c) || (c >= '0' && c <= '9') || c == '_'; }

// The placeholders of `text` ("[" upper-case letter, upper-case letters/digits/underscores, "]"),
// each once, in order of first appearance.
std::vector<std::string> find_placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
    size_t end = open + 1;
    if (end >= text.size() || !is_upper(text[end])) continue;
    while (end < text.size() && is_token_char(text[end])) ++end;
    if (end >= text.size() || text[end] != ']') continue;
    std::string token = text.substr(open, end - open + 1);
    bool seen = false;
    for (const auto& t : found) seen = seen || t == token;
    if (!seen) found.push_back(std::move(token));
  }
  return found;
}

}  // namespace

ConstitutionCheck check_constitution_complete(const fs::path& project_path) {
  const fs::path file = project_path / CONSTITUTION_FILE;
  if (!fsx::is_file(file)) {
    return {false,
            std::string("Constitution not found: ") + CONSTITUTION_FILE + " does not exist."};
  }
  const std::vector<std::string> placeholders = find_placeholders(fsx::read_bytes(file));
  if (placeholders.empty()) {
    return {true, std::string("Constitution is already complete (") + CONSTITUTION_FILE +
                      " holds no placeholders). Edit that file directly to change it."};
  }
  const std::size_t shown = std::min<std::size_t>(placeholders.size(), 5);
  std::string listed = plovet::base::join(
      {placeholders.begin(), placeholders.begin() + static_cast<std::ptrdiff_t>(shown)}, ", ");
  if (placeholders.size() > 5) listed += ", ...";
  return {false, std::string("Constitution is incomplete: ") + CONSTITUTION_FILE +
                     " still holds placeholders: " + listed};
}

}  // namespace plovet::core::state
