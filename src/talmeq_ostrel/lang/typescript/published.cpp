// The public API of a JavaScript or TypeScript package.

#include "talmeq_ostrel/lang/typescript/published.hpp"

#include <string>

#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::typescript {

bool published(const Candidate& candidate) {
  if (!strings::trim_front(candidate.line).starts_with("export ") || !candidate.read_file)
    return false;
  for (const std::string& folder : holding_folders(candidate.path))
    for (const char* name : {"package.json", "deno.json", "deno.jsonc"}) {
      const auto& manifest = candidate.read_file(folder + name);
      if (!manifest) continue;
      // The nearest manifest decides: the file is one of its entries or no published one.
      std::string_view own = std::string_view(candidate.path).substr(folder.size());
      return manifest->find("\"./" + std::string(own) + "\"") != std::string::npos ||
             manifest->find("\"" + std::string(own) + "\"") != std::string::npos;
    }
  return false;
}

}  // namespace talmeq_ostrel::lang::typescript
