#pragma once
// Deno workspaces: the `workspace` members of a root deno.json or deno.jsonc, each a folder whose
// own deno.json names it (`"name": "@fresh/core"`) and says what it exports (`"exports":
// "./mod.ts"`, or `{".": "./src/mod.ts", "./runtime": "./src/runtime.ts"}`), and the `imports`
// maps of the configs. A bare specifier that names a member, directly (`@fresh/core/runtime`) or
// through an import map that maps it to the member's JSR name (`"fresh": "jsr:@fresh/core@^2"`,
// so `fresh/runtime`), is the file the member exports under that sub-path; an import map entry
// that maps to a relative path is that file.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::deno {

// Whether the file at `path` is a Deno config (deno.json or deno.jsonc).
bool is_config(std::string_view path);

class Workspace {
 public:
  Workspace() = default;

  // Reads every Deno config among `paths` (relative to `root`); one that cannot be read or is not
  // JSON with comments is left out.
  static Workspace read(const std::filesystem::path& root, const std::vector<std::string>& paths);

  // The path (relative to the root, as written in the config) the bare `module` imported from
  // the file `from` stands for; nullopt when no member and no import map of a config above `from`
  // gives one.
  std::optional<std::string> resolve(std::string_view from, std::string_view module) const;

 private:
  struct Config {
    std::map<std::string, std::string, std::less<>> imports;  // specifier -> target as written
  };
  struct Member {
    std::string folder;
    std::map<std::string, std::string, std::less<>> exports;  // "." or "./sub" -> root-relative
  };
  // What an import map maps a specifier to: a package and sub-path ("@fresh/core/dev"), or a
  // path relative to the root.
  struct Target {
    std::string value;
    bool is_package = false;
  };
  std::optional<std::string> member_file(std::string_view specifier) const;
  std::optional<Target> mapped(std::string_view from, std::string_view module) const;

  std::map<std::string, Config, std::less<>> configs_;  // folder of a config -> its options
  std::map<std::string, Member, std::less<>> members_;  // name -> member
};

}  // namespace talmeq_ostrel::deno
