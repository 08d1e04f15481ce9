#pragma once
// Nuxt applications of a repository: each folder holding a nuxt.config.{ts,js,mjs,mts,cjs} is one,
// with its source folder (`srcDir`: the config's own, else app/ in the Nuxt 4 layout, else the
// application's folder) and the aliases its imports go through: "~" and "@" for the source
// folder, "~~" and "@@" for the application's folder, "#shared" and "#server" for its shared/ and
// server/ folders, and the entries of the config's `alias` that name a file or folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talmeq_ostrel::lang::typescript::nuxt {

struct App {
  std::string root;  // the folder of its config, relative to the repository root ("" for it)
  std::string src;   // its source folder, relative to the repository root
  // alias -> the file or folder it stands for (relative to the repository root), the config's
  // own first
  std::vector<std::pair<std::string, std::string>> aliases;
  // the folders whose exports the config's `imports.dirs` makes available without an import,
  // relative to the repository root; with `deep`, the files below them too
  struct Dir {
    std::string path;
    bool deep = false;
  };
  std::vector<Dir> import_dirs;
};

// Whether the file at `path` is the config of a Nuxt application.
bool is_config(std::string_view path);

// Whether the file at `path` may define a name Nuxt imports for the application's files: a file
// in a folder named components/, composables/ or utils/ (server/utils/ included). A change to one
// can change the auto-import links of every file of the application.
bool may_define(std::string_view path);

class Apps {
 public:
  Apps() = default;

  // The applications among `paths` (relative to `root`), their configs read from disk; a config
  // that cannot be read still makes an application with the built-in aliases.
  static Apps read(const std::filesystem::path& root, const std::vector<std::string>& paths);

  // The application `file` belongs to: the one whose folder is nearest above it; nullptr for
  // none.
  const App* of(std::string_view file) const;

  // The path (relative to the root, without extension resolution) that `module`, imported by
  // `from`, stands for through an alias of its application; nullopt when no alias takes it.
  std::optional<std::string> candidate(std::string_view from, std::string_view module) const;

  const std::vector<App>& all() const { return apps_; }

 private:
  std::vector<App> apps_;  // deepest folder first
};

// The application `root` (relative to the repository root) as its config `text` and the indexed
// `paths` describe it.
App read_app(const std::string& root, std::string_view text, const std::vector<std::string>& paths);

}  // namespace talmeq_ostrel::lang::typescript::nuxt
