#include "plovet/core/workflow/guards.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/value_checks.hpp"
#include "plovet/core/config.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/setup/create_feature.hpp"

namespace plovet::core::workflow::guards {

namespace base = plovet::base;
namespace fsx = plovet::base::fsx;
namespace fs = std::filesystem;
using base::Value;
using definitions::context_value;

namespace {

// The iteration limit, read from the settings (`workflows.max_iterations`) afresh at every
// evaluation; settings that cannot be built or read give 10, and a settings file refused (no
// regular file, or too large to be read) says so on standard error. This is the one place the
// guards reach the settings, so that loading the guards never touches the settings file.
std::int64_t _max_iterations_limit() {
  try {
    return config::Config().max_iterations();
  } catch (const base::OSError& e) {
    std::fprintf(stderr, "Warning: Config file refused (%s), using defaults\n", e.what());
    std::fflush(stderr);
    return 10;
  } catch (const std::exception&) {
    return 10;
  }
}

// The text under `key`, or `dflt` when the key is absent. Throws TypeError for any other kind.
std::string text_member(const Value& context, std::string_view key, std::string dflt) {
  const Value* value = context_value(context, key);
  if (!value) return dflt;
  if (!value->is_string())
    throw base::TypeError("'" + std::string(key) + "' must be a text, not " +
                          std::string(base::kind_in_words(*value)));
  return value->get<std::string>();
}

// Whether the value under `key` counts as true (an absent key does not).
bool flag_member(const Value& context, std::string_view key) {
  const Value* value = context_value(context, key);
  return value && base::truthy(*value);
}

// The path under `key`, or none when the key is absent or its value does not count as true.
// Throws TypeError for a value that is not a text.
std::optional<fs::path> path_member(const Value& context, std::string_view key) {
  const Value* value = context_value(context, key);
  if (!value || !base::truthy(*value)) return std::nullopt;
  if (!value->is_string())
    throw base::TypeError("'" + std::string(key) + "' must be a path text, not " +
                          std::string(base::kind_in_words(*value)));
  return fs::path(value->get<std::string>());
}

fs::path state_file_of(const fs::path& feature_dir) {
  return feature_dir / layout::FEATURE_STATE_FILE;
}

// A text under `key` that is not blank and for which `is_placeholder` does not hold: the
// placeholders that printed lines hold in its place are no value of their own.
GuardCheck real_text(std::string key, bool (*is_placeholder)(std::string_view)) {
  return [key, is_placeholder](const Value& context) -> Value {
    const std::string text = text_member(context, key, "");
    return !base::trim(text).empty() && !is_placeholder(text);
  };
}

// An existing directory under `key`.
GuardCheck existing_directory(std::string key) {
  return [key](const Value& context) -> Value {
    std::optional<fs::path> dir = path_member(context, key);
    return dir && fsx::is_dir(*dir);
  };
}

Value check_folder(const Value& context) {
  if (flag_member(context, "folder_exists")) return true;
  std::optional<fs::path> feature_dir = path_member(context, "feature_dir");
  return feature_dir && fsx::is_dir(*feature_dir);
}

Value check_state(const Value& context) {
  if (flag_member(context, "state_exists")) return true;
  std::optional<fs::path> feature_dir = path_member(context, "feature_dir");
  return feature_dir && fsx::exists(state_file_of(*feature_dir));
}

Value check_implement_completed(const Value& context) {
  if (flag_member(context, "implement_completed")) return true;
  std::optional<fs::path> feature_dir = path_member(context, "feature_dir");
  if (!feature_dir) return false;
  fs::path state_file = state_file_of(*feature_dir);
  if (!fsx::exists(state_file)) return false;

  Value state;
  try {
    state = base::pyjson::loads(fsx::read_text(state_file, layout::MAX_STATE_SIZE));
  } catch (const base::JsonDecodeError&) {
    return false;  // malformed, empty, or starting with a byte-order mark
  } catch (const base::OSError&) {
    return false;  // a directory, unreadable, or gone since the existence test
  }
  if (!state.is_object())
    throw base::TypeError("the state file must hold a JSON object, not " +
                          std::string(base::kind_in_words(state)));
  const Value* implement = base::lookup(state, "implement");
  if (!implement) return false;
  if (!implement->is_object())
    throw base::TypeError("'implement' in the state file must be an object, not " +
                          std::string(base::kind_in_words(*implement)));
  const Value* status = base::lookup(*implement, "status");
  return status && status->is_string() && status->get_ref<const std::string&>() == "completed";
}

// Whether `x` is strictly below `limit`, compared exactly: the limit is not rounded to a double,
// which would misjudge limits above 2^53. NaN is below nothing.
bool float_below(double x, std::int64_t limit) {
  constexpr double two_to_63 = 9223372036854775808.0;
  if (std::isnan(x) || x >= two_to_63) return false;
  if (x < -two_to_63) return true;
  const double ceiling = std::ceil(x);  // a whole number within the int64 range
  const auto whole = static_cast<std::int64_t>(ceiling);
  return ceiling == x ? whole < limit : whole <= limit;
}

// Whether the iteration count is strictly below `limit`. Truth values count as 0 and 1; NaN is
// below nothing. Throws TypeError for a text, list or dictionary.
bool below_limit(const Value& iterations, std::int64_t limit) {
  switch (iterations.type()) {
    case Value::value_t::null: return 0 < limit;
    case Value::value_t::boolean: return (iterations.get<bool>() ? 1 : 0) < limit;
    case Value::value_t::number_integer: return iterations.get<std::int64_t>() < limit;
    case Value::value_t::number_unsigned:
      return limit > 0 && iterations.get<std::uint64_t>() < static_cast<std::uint64_t>(limit);
    case Value::value_t::number_float: return float_below(iterations.get<double>(), limit);
    default:
      throw base::TypeError("the iteration count must be a number, not " +
                            std::string(base::kind_in_words(iterations)));
  }
}

Value check_max_iterations(const Value& context) {
  const Value* found = context_value(context, "iterations");
  Value iterations = found && base::truthy(*found) ? *found : Value(0);
  std::int64_t limit = _max_iterations_limit();
  return below_limit(iterations, limit);
}

}  // namespace

Guard requires_feature() {
  return Guard{
      .name = "requires_feature",
      .check = real_text("feature", setup::create_feature::is_placeholder_description),
      .error_type = "Missing --feature",
      .error_message =
          "This stage requires --feature parameter. The feature description should have been "
          "collected in the previous stage. A placeholder such as '" +
          std::string(FEATURE_PLACEHOLDER) +
          "' is no description: put the real description, as agreed with the user, there.",
      .recovery_cmd =
          layout::command_line("specify --feature='" + std::string(FEATURE_PLACEHOLDER) + "'"),
  };
}

Guard requires_jira() {
  return Guard{
      .name = "requires_jira",
      .check = real_text("jira", setup::create_feature::is_placeholder_key),
      .error_type = "Missing --jira",
      .error_message = "This stage requires --jira parameter.",
      .recovery_cmd = layout::command_line(
          "specify --jira='" + std::string(setup::create_feature::JIRA_PLACEHOLDER) + "'"),
  };
}

Guard requires_scope() {
  return Guard{
      .name = "requires_scope",
      .check = [](const Value& context) -> Value {
        const Value* scope = context_value(context, "scope");
        if (!scope) return true;  // an absent scope reads as "A"
        return scope->is_string() && (*scope == "A" || *scope == "B");
      },
      .error_type = "Invalid scope",
      .error_message = "Scope must be 'A' (full application) or 'B' (cross-cutting concern).",
      .recovery_cmd = layout::command_line("analyze-project --scope=A"),
  };
}

Guard requires_folder_exists() {
  return Guard{
      .name = "requires_folder_exists",
      .check = check_folder,
      .error_type = "Feature folder not found",
      .error_message = "Feature folder must exist before this stage can run.",
      .recovery_cmd = layout::command_line("create-feature 'feature description'"),
  };
}

Guard requires_state_exists() {
  return Guard{
      .name = "requires_state_exists",
      .check = check_state,
      .error_type = "State not initialized",
      .error_message = "State file not found. The feature workflow has not been initialized.",
      .recovery_cmd = layout::command_line("create-feature 'feature description'"),
  };
}

Guard requires_implement_completed() {
  return Guard{
      .name = "requires_implement_completed",
      .check = check_implement_completed,
      .error_type = "Implementation not completed",
      .error_message =
          "The implement workflow must be completed before running this workflow. This workflow "
          "operates on implemented code changes.",
      .recovery_cmd = layout::command_line("implement"),
  };
}

Guard requires_max_iterations_not_exceeded(std::string_view workflow) {
  return Guard{
      .name = "requires_max_iterations_not_exceeded",
      .check = check_max_iterations,
      .error_type = "Maximum iterations exceeded",
      .error_message =
          "The " + std::string(workflow) +
          " workflow has reached its maximum iteration limit. This prevents infinite loops. "
          "Increase workflows.max_iterations in config.json if needed, or investigate why the "
          "workflow is not completing.",
      .recovery_cmd = "Check memory/config.json for workflows.max_iterations setting",
  };
}

Guard requires_analysis_dir() {
  return Guard{
      .name = "requires_analysis_dir",
      .check = existing_directory("analysis_dir"),
      .error_type = "Analysis directory not found",
      .error_message =
          "No analysis directory found. Start a new analysis or specify --analysis-dir.",
      .recovery_cmd = layout::command_line("analyze-project --path=/project/path"),
  };
}

Guard requires_project_path() {
  return Guard{
      .name = "requires_project_path",
      .check = existing_directory("project_path"),
      .error_type = "Project path not found",
      .error_message = "The specified project path does not exist or is not a directory.",
      .recovery_cmd = layout::command_line("analyze-project --path=/valid/project/path"),
  };
}

Guard requires_context_key(std::string_view key, std::optional<std::string_view> message) {
  std::string key_text(key);
  std::string option = key_text;
  for (char& c : option)
    if (c == '_') c = '-';
  std::string error_message = message && !message->empty()
                                  ? std::string(*message)
                                  : "This stage requires '" + key_text + "' to be set in context.";
  return Guard{
      .name = "requires_" + key_text,
      .check = [key_text](const Value& context) -> Value {
        const Value* value = context_value(context, key_text);
        return value && base::truthy(*value);
      },
      .error_type = "Missing " + key_text,
      .error_message = std::move(error_message),
      .recovery_cmd = "Provide --" + option + " parameter",
  };
}

Guard custom_guard(std::string name, GuardCheck check, std::string error_type,
                   std::string error_message, std::string recovery_cmd) {
  return Guard{
      .name = std::move(name),
      .check = std::move(check),
      .error_type = std::move(error_type),
      .error_message = std::move(error_message),
      .recovery_cmd = std::move(recovery_cmd),
  };
}

}  // namespace plovet::core::workflow::guards
