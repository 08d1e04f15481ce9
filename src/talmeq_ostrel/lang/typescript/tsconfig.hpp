#pragma once
// TypeScript and JavaScript path aliases: compilerOptions.paths and baseUrl of the tsconfig.json
// or jsconfig.json files of a repository ("@/components/x" -> "src/components/x"). A file takes
// the nearest such file up from its folder; "extends" (one file or a list) is followed to other
// files of the repository (a package's config is not read), and the extending file's options win.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plovet/base/value.hpp"

namespace talmeq_ostrel::tsconfig {

class Aliases {
 public:
  Aliases() = default;

  // Reads every tsconfig.json and jsconfig.json among `paths` (relative to `root`); a file that
  // cannot be read or is not JSON with comments is left out.
  static Aliases read(const std::filesystem::path& root, const std::vector<std::string>& paths);

  // The paths (relative to the root, without extension resolution) that the bare `module`
  // imported from the file `from` may stand for, best first: the targets of the longest
  // matching `paths` pattern, then the module under baseUrl. Empty for a relative module or
  // when no config applies.
  std::vector<std::string> candidates(std::string_view from, std::string_view module) const;

  // Whether a `paths` pattern of the config that applies to `from` matches `module`: such an
  // import names a file of the repository, never a package.
  bool maps(std::string_view from, std::string_view module) const;

 private:
  struct Config {
    std::optional<std::string> base_url;  // relative to the root
    // pattern -> targets, the targets relative to the root ("*" kept)
    std::vector<std::pair<std::string, std::vector<std::string>>> paths;
  };
  const Config* config_for(std::string_view from) const;
  std::optional<std::pair<const std::vector<std::string>*, std::string>> match(
      const Config& config, std::string_view module) const;

  std::map<std::string, Config> by_dir_;  // folder of the config file -> its options
};

// `text` without its trailing commas: each "," that only spaces and comments separate from the
// "}" or "]" after it, outside strings, is dropped; comments are kept.
std::string drop_trailing_commas(std::string_view text);

// `text` (JSON with comments and trailing commas, as tsconfig files are written) parsed; a
// discarded value (is_discarded()) when it is not such JSON. Never throws.
plovet::base::Value parse_jsonc(std::string_view text);

}  // namespace talmeq_ostrel::tsconfig
