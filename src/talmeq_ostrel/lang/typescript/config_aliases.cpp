// Modules a Nuxt or Vite configuration aliases in place of a package.

#include "talmeq_ostrel/lang/typescript/config_aliases.hpp"

#include <string>

#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::typescript {

namespace {

constexpr const char* kConfigs[] = {"nuxt.config.ts", "nuxt.config.js", "nuxt.config.mjs",
                                    "vite.config.ts", "vite.config.js", "vite.config.mjs"};

}  // namespace

// Only a line that starts with "export " after leading spaces can qualify, and only when files can
// be read.
bool aliased_module(const Candidate& candidate) {
  if (!strings::trim_front(candidate.line).starts_with("export ") || !candidate.read_file)
    return false;
  for (const std::string& folder : holding_folders(candidate.path)) {
    std::string_view own = std::string_view(candidate.path).substr(folder.size());
    // The path relative to the folder, without its last extension: "mocks/semver.ts" gives
    // "mocks/semver".
    std::string module(own.substr(0, own.rfind('.')));
    for (const char* name : kConfigs) {
      const auto& config = candidate.read_file(folder + name);
      // A configuration missing or without "alias" anywhere in its text is skipped.
      if (!config || config->find("alias") == std::string::npos) continue;
      // Any of the three quote kinds around "./module" matches; the first hit in any folder or
      // config name ends the search.
      for (char quote : {'\'', '"', '`'})
        if (config->find(quote + ("./" + module) + quote) != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace talmeq_ostrel::lang::typescript
