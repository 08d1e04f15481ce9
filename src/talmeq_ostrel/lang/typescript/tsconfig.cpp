// Path aliases of tsconfig.json and jsconfig.json files (paths, baseUrl, extends).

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
// The most config files one config may bring in through `extends`, over the whole chain: a list of
// bases at each of eight levels would otherwise read a number of files that grows as a power.
constexpr int kMaxConfigReads = 64;

// "a/b" joined with "./c" or "../d", normalised; nullopt when it climbs out of the root.
std::optional<std::string> under(const std::string& dir, std::string_view rel) {
  return paths::normalize_relative(dir.empty() ? std::string(rel) : dir + "/" + std::string(rel));
}

struct Raw {
  std::optional<std::string> base_url;
  std::optional<std::vector<std::pair<std::string, std::vector<std::string>>>> paths;
};

Raw read_config(const std::filesystem::path& root, const std::string& path, int depth,
                int& reads_left);

// The options of the config file that `extends` names from the folder `dir`: only a file of the
// repository ("./base", "../tsconfig.base.json"); a package's config is not read.
Raw read_extended(const std::filesystem::path& root, const std::string& dir, std::string base,
                  int depth, int& reads_left) {
  if (!base.starts_with(".")) return {};
  if (!base.ends_with(".json")) base += ".json";
  auto target = under(dir, base);
  return target ? read_config(root, *target, depth + 1, reads_left) : Raw{};
}

// `later`'s options over `raw`'s: each option that `later` sets replaces the one of `raw`.
void extend(Raw& raw, Raw later) {
  if (later.base_url) raw.base_url = std::move(later.base_url);
  if (later.paths) raw.paths = std::move(later.paths);
}

// The options of the config file `path` and of the files it extends, resolved to root-relative
// paths; `depth` bounds the chain and `reads_left` the files it reads in all.
Raw read_config(const std::filesystem::path& root, const std::string& path, int depth,
                int& reads_left) {
  Raw raw;
  if (depth > kMaxExtends || reads_left-- <= 0) return raw;
  auto content = filetext::read_indexed(root, path);
  if (!content) return raw;
  Value doc = parse_jsonc(*content);
  if (!doc.is_object()) return raw;
  std::string dir = paths::dir_of(path);
  if (auto ext = doc.find("extends"); ext != doc.end()) {
    // One file or, since TypeScript 5, a list of them: a later one overrides an earlier one.
    Value bases = ext->is_array() ? *ext : Value::array({*ext});
    for (const auto& base : bases)
      if (base.is_string())
        extend(raw, read_extended(root, dir, base.get<std::string>(), depth, reads_left));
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

// The end of the comment that starts at `i` ("//" to the end of the line, "/*" to "*/"), or `i`
// when no comment starts there.
size_t after_comment(std::string_view text, size_t i) {
  if (text.substr(i).starts_with("//")) return std::min(text.find('\n', i), text.size());
  if (text.substr(i).starts_with("/*")) {
    size_t close = text.find("*/", i + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  return i;
}

// Whether only spaces and comments stand between `i` and a "}" or "]" of `text`.
bool closes_next(std::string_view text, size_t i) {
  while (i < text.size()) {
    if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
      ++i;
    } else if (size_t end = after_comment(text, i); end != i) {
      i = end;
    } else {
      return text[i] == '}' || text[i] == ']';
    }
  }
  return false;
}

}  // namespace

std::string drop_trailing_commas(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      out.append(text.substr(i, end + 1 - i));
      i = end;
    } else if (size_t end = after_comment(text, i); end != i) {
      out.append(text.substr(i, end - i));
      i = end - 1;
    } else if (text[i] != ',' || !closes_next(text, i + 1)) {
      out += text[i];
    }
  }
  return out;
}

plovet::base::Value parse_jsonc(std::string_view text) {
  return plovet::base::Value::parse(drop_trailing_commas(text), nullptr, /*allow_exceptions=*/false,
                                    /*ignore_comments=*/true);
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
    int reads_left = kMaxConfigReads;
    Raw raw = read_config(root, p, 0, reads_left);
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
