#include "talmeq_ostrel/lang/typescript/tsconfig.hpp"

#include <functional>
#include <set>

#include "plovet/base/value.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/paths.hpp"

namespace talmeq_ostrel::tsconfig {

namespace {

using plovet::base::Value;

constexpr int kMaxExtends = 8;

// "a/b" joined with "./c" or "../d", normalised; nullopt when it climbs out of the root.
std::optional<std::string> under(const std::string& dir, std::string_view rel) {
  return paths::normalize_relative(dir.empty() ? std::string(rel) : dir + "/" + std::string(rel));
}

struct Raw {
  std::optional<std::string> base_url;
  std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>> paths;
};

// The options of the config file `path` and of the files it extends, resolved to root-relative
// paths; `depth` bounds the chain.
Raw read_config(const std::filesystem::path& root, const std::string& path, int depth) {
  Raw raw;
  auto content = filetext::read_indexed(root / path);
  if (!content || depth > kMaxExtends) return raw;
  Value doc = Value::parse(strip_jsonc(*content), nullptr, false);
  if (!doc.is_object()) return raw;
  std::string dir = paths::dir_of(path);
  if (auto ext = doc.find("extends"); ext != doc.end() && ext->is_string()) {
    std::string base = ext->get<std::string>();
    if (base.starts_with(".")) {
      if (!base.ends_with(".json")) base += ".json";
      if (auto target = under(dir, base)) raw = read_config(root, *target, depth + 1);
    }
  }
  auto options = doc.find("compilerOptions");
  if (options == doc.end() || !options->is_object()) return raw;
  std::optional<std::string> own_base;
  if (auto b = options->find("baseUrl"); b != options->end() && b->is_string())
    own_base = under(dir, b->get<std::string>());
  if (own_base) raw.base_url = own_base;
  if (auto p = options->find("paths"); p != options->end() && p->is_object()) {
    // Targets are relative to baseUrl when there is one, else to this file's folder.
    std::string from = raw.base_url.value_or(dir);
    std::vector<std::pair<std::string, std::vector<std::string>>> paths;
    for (const auto& [pattern, targets] : p->items()) {
      std::vector<std::string> resolved;
      if (targets.is_array())
        for (const auto& t : targets)
          if (t.is_string())
            if (auto r = under(from, t.get<std::string>())) resolved.push_back(*r);
      paths.emplace_back(pattern, std::move(resolved));
    }
    raw.paths = std::move(paths);
  }
  return raw;
}

}  // namespace

std::string strip_jsonc(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      out.append(text.substr(i, end + 1 - i));
      i = end;
    } else if (text.substr(i).starts_with("//")) {
      i = std::min(text.find('\n', i), text.size()) - 1;
    } else if (text.substr(i).starts_with("/*")) {
      i = std::min(text.find("*/", i + 2), text.size() - 2) + 1;
    } else {
      out += c;
    }
  }
  // Trailing commas: a "," whose next non-space character closes an object or a list.
  std::string clean;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '"') {
      size_t end = i + 1;
      while (end < out.size() && out[end] != '"') end += out[end] == '\\' ? 2 : 1;
      clean.append(out, i, end + 1 - i);
      i = end;
      continue;
    }
    if (out[i] == ',') {
      size_t next = out.find_first_not_of(" \t\r\n", i + 1);
      if (next != std::string::npos && (out[next] == '}' || out[next] == ']')) continue;
    }
    clean += out[i];
  }
  return clean;
}

Aliases Aliases::read(const std::filesystem::path& root, const std::vector<std::string>& paths) {
  Aliases aliases;
  std::set<std::string> configs;
  for (const auto& p : paths) {
    std::string_view name = paths::file_name(p);
    if (name == "tsconfig.json" || name == "jsconfig.json") configs.insert(p);
  }
  for (const auto& p : configs) {
    std::string dir = paths::dir_of(p);
    // A folder with both takes tsconfig.json.
    if (paths::file_name(p) == "jsconfig.json" &&
        configs.count(dir.empty() ? "tsconfig.json" : dir + "/tsconfig.json"))
      continue;
    Raw raw = read_config(root, p, 0);
    Config config;
    config.base_url = raw.base_url;
    if (raw.paths) config.paths = std::move(*raw.paths);
    aliases.by_dir_[dir] = std::move(config);
  }
  return aliases;
}

const Aliases::Config* Aliases::config_for(std::string_view from) const {
  for (std::string dir = paths::dir_of(from);; dir = paths::dir_of(dir)) {
    if (auto it = by_dir_.find(dir); it != by_dir_.end()) return &it->second;
    if (dir.empty()) return nullptr;
  }
}

// The targets of the pattern that takes `module` and what its "*" stands for: an exact pattern
// first, else the one with the longest part before its "*".
std::optional<std::pair<const std::vector<std::string>*, std::string>> Aliases::match(
    const Config& config, std::string_view module) const {
  const std::vector<std::string>* best = nullptr;
  std::string captured;
  size_t best_length = 0;
  for (const auto& [pattern, targets] : config.paths) {
    size_t star = pattern.find('*');
    if (star == std::string::npos) {
      if (pattern == module) return std::make_pair(&targets, std::string());
      continue;
    }
    std::string_view head = std::string_view(pattern).substr(0, star);
    std::string_view tail = std::string_view(pattern).substr(star + 1);
    if (module.size() < head.size() + tail.size() || !module.starts_with(head) ||
        !module.ends_with(tail) || (best && head.size() < best_length))
      continue;
    best = &targets;
    best_length = head.size();
    captured = std::string(module.substr(head.size(), module.size() - head.size() - tail.size()));
  }
  if (!best) return std::nullopt;
  return std::make_pair(best, captured);
}

std::vector<std::string> Aliases::candidates(std::string_view from, std::string_view module) const {
  std::vector<std::string> out;
  if (module.empty() || module.starts_with(".") || module.starts_with("/")) return out;
  const Config* config = config_for(from);
  if (!config) return out;
  if (auto found = match(*config, module))
    for (std::string target : *found->first) {
      if (size_t star = target.find('*'); star != std::string::npos)
        target.replace(star, 1, found->second);
      out.push_back(target);
    }
  if (config->base_url)
    if (auto under_base = under(*config->base_url, module)) out.push_back(*under_base);
  return out;
}

bool Aliases::maps(std::string_view from, std::string_view module) const {
  const Config* config = config_for(from);
  return config && !module.starts_with(".") && match(*config, module).has_value();
}

}  // namespace talmeq_ostrel::tsconfig
