#include "plovet/core/config.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <fmt/core.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/fsx.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/base/strings.hpp"
#include "plovet/base/unicode.hpp"
#include "plovet/base/value.hpp"
#include "plovet/base/value_checks.hpp"
#include "plovet/core/layout.hpp"
#include "plovet/core/utils.hpp"

namespace plovet::core::config {

namespace fs = std::filesystem;
namespace fsx = plovet::base::fsx;
using plovet::base::lookup;

// ---------------------------------------------------------------------------------------------
// Settings schema
// ---------------------------------------------------------------------------------------------

namespace {

// The kind of a JSON value in words, for validation messages (never the value itself).
std::string kind_found(const Value& v) {
  return std::string(base::kind_in_words(v, base::KindWords::json));
}

// Reads the fields of one section of the settings document, collecting every problem found.
// A section that is absent leaves every field at its default.
class SectionReader {
 public:
  SectionReader(const Value& document, std::string section, std::vector<std::string>& problems)
      : section_(std::move(section)), problems_(problems) {
    const Value* found = lookup(document, section_);
    if (found == nullptr) return;
    if (!found->is_object()) {
      problems_.push_back(section_ + ": expected an object, got " + kind_found(*found));
      return;
    }
    body_ = found;
  }

  void integer(const char* name, const char* alias, std::int64_t& field) {
    const Value* v = take(name, alias);
    if (v == nullptr) return;
    if (auto i = base::exact_int64(*v)) {
      field = *i;
      return;
    }
    complain(name, "an integer", *v);
  }

  void text(const char* name, const char* alias, std::string& field) {
    const Value* v = take(name, alias);
    if (v == nullptr) return;
    if (v->is_string()) {
      field = v->get<std::string>();
      return;
    }
    complain(name, "a string", *v);
  }

  void text_or_null(const char* name, const char* alias, std::optional<std::string>& field) {
    const Value* v = take(name, alias);
    if (v == nullptr) return;
    if (v->is_null()) {
      field.reset();
    } else if (v->is_string()) {
      field = v->get<std::string>();
    } else {
      complain(name, "a string or null", *v);
    }
  }

  void bool_or_null(const char* name, const char* alias, std::optional<bool>& field) {
    const Value* v = take(name, alias);
    if (v == nullptr) return;
    if (v->is_null()) {
      field.reset();
    } else if (v->is_boolean()) {
      field = v->get<bool>();
    } else {
      complain(name, "true, false or null", *v);
    }
  }

 private:
  // The value under the field name, else under its alternative key; nullptr when neither is
  // there (or the section itself is absent or unusable).
  const Value* take(const char* name, const char* alias) const {
    if (body_ == nullptr) return nullptr;
    if (const Value* v = lookup(*body_, name)) return v;
    if (alias != nullptr) return lookup(*body_, alias);
    return nullptr;
  }

  void complain(const char* name, const char* wanted, const Value& got) {
    problems_.push_back(section_ + "." + name + ": expected " + wanted + ", got " +
                        kind_found(got));
  }

  std::string section_;
  std::vector<std::string>& problems_;
  const Value* body_ = nullptr;
};

bool is_section_name(const std::string& key) {
  return key == "workflows" || key == "artifactory" || key == "git";
}

Value optional_to_value(const std::optional<std::string>& v) {
  return v ? Value(*v) : Value(nullptr);
}
Value optional_to_value(const std::optional<bool>& v) { return v ? Value(*v) : Value(nullptr); }

}  // namespace

PlovetConfig PlovetConfig::from_dict(const Value& document) {
  if (!document.is_object()) {
    throw base::TypeError("settings document must be a JSON object, got " + kind_found(document));
  }
  PlovetConfig result;
  std::vector<std::string> problems;

  SectionReader workflows(document, "workflows", problems);
  workflows.integer("max_iterations", nullptr, result.workflows.max_iterations);

  SectionReader artifactory(document, "artifactory", problems);
  artifactory.bool_or_null("enabled", nullptr, result.artifactory.enabled);
  artifactory.text("url", nullptr, result.artifactory.url);
  artifactory.text("repos", nullptr, result.artifactory.repos);
  artifactory.text("api_key_env", "apiKeyEnv", result.artifactory.api_key_env);
  artifactory.text_or_null("log_level", "logLevel", result.artifactory.log_level);

  SectionReader git(document, "git", problems);
  git.integer("check_timeout", "checkTimeout", result.git.check_timeout);
  git.integer("list_timeout", "listTimeout", result.git.list_timeout);

  if (!problems.empty()) {
    throw base::ValidationError("invalid settings: " + base::join(problems, "; "));
  }

  for (const auto& [key, value] : document.items()) {
    if (!is_section_name(key)) result.extra[key] = value;
  }
  return result;
}

Value PlovetConfig::to_dict() const {
  Value out = Value::object();
  out["workflows"] = Value{{"max_iterations", workflows.max_iterations}};
  out["artifactory"] = Value{
      {"enabled", optional_to_value(artifactory.enabled)},
      {"url", artifactory.url},
      {"repos", artifactory.repos},
      {"api_key_env", artifactory.api_key_env},
      {"log_level", optional_to_value(artifactory.log_level)},
  };
  out["git"] = Value{{"check_timeout", git.check_timeout}, {"list_timeout", git.list_timeout}};
  for (const auto& [key, value] : extra.items()) out[key] = value;
  return out;
}

// ---------------------------------------------------------------------------------------------
// Settings manager
// ---------------------------------------------------------------------------------------------

namespace {

// The value of the environment variable `name`; nullopt when it is unset. A name that no
// variable can have (empty, holding "=" or a NUL) is unset.
std::optional<std::string> environment_value(const std::string& name) {
  if (name.empty() || name.find('=') != std::string::npos || name.find('\0') != std::string::npos) {
    return std::nullopt;
  }
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The one line a malformed settings file earns; the defaults stay in place.
void warn_malformed(const std::exception& e) {
  std::fprintf(stderr, "Warning: Config file malformed (%s), using defaults\n", e.what());
  std::fflush(stderr);
}

}  // namespace

Config::Config(std::optional<fs::path> config_path) : _config_path(std::move(config_path)) {
  _load();
}

void Config::_load() {
  if (!_config_path) {
    // Only the repository root's settings count: a config.json of the current folder is the
    // project's own file (a web app's, say), never these settings.
    const fs::path candidate = _find_repo_root() / "memory" / "config.json";
    if (fsx::exists(candidate)) _config_path = candidate;
  }

  if (_config_path && fsx::exists(*_config_path)) {
    try {
      // Read errors (a directory at that path, no permission, a FIFO or a device, a file over
      // MAX_SETTINGS_SIZE) are not caught here.
      const std::string text = fsx::read_text(*_config_path, layout::MAX_SETTINGS_SIZE);
      _config = PlovetConfig::from_dict(base::pyjson::loads(text));
    } catch (const base::ValueError& e) {  // decode errors, undecodable text, validation
      warn_malformed(e);
    } catch (const base::TypeError& e) {  // a top level that is not an object
      warn_malformed(e);
    }
  }

  _apply_env_overrides();
}

fs::path Config::_find_repo_root() const { return core::utils::get_repo_root(); }

void Config::_apply_env_overrides() {
  if (auto check = environment_value("PLOVET_CHECK_ARTIFACTORY")) {
    // The accepted words are ASCII, and no other character lower-cases into one of them.
    const std::string word = base::ascii_lower(*check);
    _config.artifactory.enabled = (word == "true" || word == "1" || word == "yes");
  }
  if (auto url = environment_value("PLOVET_ARTIFACTORY_URL"); url && !url->empty()) {
    _config.artifactory.url = *url;
  }
}

bool Config::check_artifactory() const { return _config.artifactory.enabled.value_or(false); }

std::int64_t Config::max_iterations() const { return _config.workflows.max_iterations; }

std::string Config::artifactory_url() const { return _config.artifactory.url; }

std::string Config::artifactory_repos() const { return _config.artifactory.repos; }

std::optional<std::string> Config::artifactory_api_key() const {
  if (_config.artifactory.api_key_env.empty()) return std::nullopt;
  return environment_value(_config.artifactory.api_key_env);
}

std::optional<std::string> Config::artifactory_log_level() const {
  return _config.artifactory.log_level;
}

std::int64_t Config::git_check_timeout() const { return _config.git.check_timeout; }

std::int64_t Config::git_list_timeout() const { return _config.git.list_timeout; }

Value Config::get(std::string_view key, Value default_value) const {
  const Value dump = to_dict();
  const Value* current = &dump;
  for (const auto& part : base::split(key, ".")) {
    current = lookup(*current, part);
    if (current == nullptr) return default_value;
  }
  return *current;
}

Value Config::to_dict() const { return _config.to_dict(); }

}  // namespace plovet::core::config
