#pragma once
// Settings: the typed form of `memory/config.json` (PlovetConfig and its three sections) and the
// manager Config that finds the file, validates it, applies the environment overrides and hands
// the values out.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plovet/base/value.hpp"

namespace plovet::core::config {

using plovet::base::Value;

// ---------------------------------------------------------------------------------------------
// Settings schema
// ---------------------------------------------------------------------------------------------

// Workflow configuration options for iterative workflows.
struct WorkflowsConfig {
  // Max iterations for iterative workflows. Prevents infinite loops.
  std::int64_t max_iterations = 10;
};

// Artifactory integration configuration for corporate package validation.
struct ArtifactoryConfig {
  // Whether the package-validation checks run; unset when the file gives none.
  std::optional<bool> enabled;
  std::string url;
  std::string repos;
  // Environment variable name for API key (file key also `apiKeyEnv`).
  std::string api_key_env = "ARTIFACTORY_API_KEY";
  // Set to 'debug' for request/response logging (file key also `logLevel`).
  std::optional<std::string> log_level;
};

// Git command configuration for project enumeration.
struct GitConfig {
  // Timeout in seconds for git repository check (file key also `checkTimeout`).
  std::int64_t check_timeout = 5;
  // Timeout in seconds for git ls-files (large repos may need more) (file key also `listTimeout`).
  std::int64_t list_timeout = 60;
};

// Main configuration schema. A default-built record holds every default; each record owns its
// sections.
struct PlovetConfig {
  WorkflowsConfig workflows;
  ArtifactoryConfig artifactory;
  GitConfig git;
  // Top-level keys that name no section, with their values exactly as read, in document order.
  Value extra = Value::object();

  // The record built from the settings document `document` (a JSON object).
  // Sections that are absent take their defaults; inside a section a field is read under its name
  // or else its alternative key (the name wins when both are present), keys that name no field
  // are dropped, and each value must be of the field's exact kind: an integer (64-bit; no
  // booleans, no floats, no numeric text), a text, text or null, or true/false/null for
  // `enabled`. Other top-level keys are kept unvalidated.
  // Throws TypeError when `document` is not an object, and one ValidationError (a ValueError)
  // listing every field that does not fit, as "section.field: expected <kind>, got <kind>" on a
  // single line; the values themselves are never echoed.
  static PlovetConfig from_dict(const Value& document);

  // A new nested dictionary: `workflows`, `artifactory` and `git` with every field under its
  // field name (null for an unset optional), followed by the kept top-level keys.
  Value to_dict() const;
};

// ---------------------------------------------------------------------------------------------
// Settings manager
// ---------------------------------------------------------------------------------------------

// Reads the settings once, at construction, and never changes afterwards. Every consumer builds
// its own manager.
class Config {
 public:
  // Uses `config_path` when given (never searched past, even when missing); otherwise
  // <repository root>/memory/config.json when it exists (the root as utils::get_repo_root finds
  // it from the current directory; no other folder is searched). A malformed file (not JSON, not an
  // object, refused by the schema, not UTF-8) prints "Warning: Config file malformed (<reason>),
  // using defaults" on standard error and leaves every setting at its default. Then
  // PLOVET_CHECK_ARTIFACTORY (set, even empty: enabled = its lower-cased value is "true", "1" or
  // "yes") and PLOVET_ARTIFACTORY_URL (set and not empty: url = its value) are applied. Throws the
  // OSError kind of a failure to read the chosen file or to find the current directory.
  explicit Config(std::optional<std::filesystem::path> config_path = std::nullopt);

  // Whether the Artifactory checks are enabled (false when the setting is unset).
  bool check_artifactory() const;
  // The iteration limit of the iterative workflows.
  std::int64_t max_iterations() const;
  std::string artifactory_url() const;
  std::string artifactory_repos() const;
  // The value of the environment variable named by `api_key_env`, read now; nullopt when that
  // variable is unset or `api_key_env` is empty.
  std::optional<std::string> artifactory_api_key() const;
  // The Artifactory log level; "debug" asks for request and response logging.
  std::optional<std::string> artifactory_log_level() const;
  // Time limits of the git repository check and of `git ls-files`, in seconds.
  std::int64_t git_check_timeout() const;
  std::int64_t git_list_timeout() const;

  // The value at the dotted path `key` ("git.check_timeout") in to_dict(), walking one dictionary
  // level per "."-separated part (empty parts included); `default_value` when a part is missing
  // or the value reached is not a dictionary. A present null is returned as null.
  Value get(std::string_view key, Value default_value = nullptr) const;

  // The settings dump (PlovetConfig::to_dict) with the overrides applied, made anew on each call.
  Value to_dict() const;

 private:
  void _load();
  std::filesystem::path _find_repo_root() const;
  void _apply_env_overrides();

  std::optional<std::filesystem::path> _config_path;
  PlovetConfig _config;
};

}  // namespace plovet::core::config
