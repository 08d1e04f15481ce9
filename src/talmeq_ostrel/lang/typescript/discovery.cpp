// Next.js' and Fresh's discovery conventions.

#include "talmeq_ostrel/lang/typescript/discovery.hpp"

#include "talmeq_ostrel/lang/typescript/apple_extensions.hpp"
#include "talmeq_ostrel/lang/typescript/config_aliases.hpp"
#include "talmeq_ostrel/lang/typescript/fresh_routes.hpp"
#include "talmeq_ostrel/lang/typescript/liveview_hooks.hpp"
#include "talmeq_ostrel/text/paths.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::lang::typescript {

namespace {

// Router file names are compared with a file's stem, so "page.tsx" and "page.server.js" both match
// "page".
constexpr std::string_view kRouterFiles[] = {"page",      "layout",  "template",
                                             "loading",   "error",   "global-error",
                                             "not-found", "default", "route"};
constexpr std::string_view kPageFunctions[] = {"getServerSideProps", "getStaticProps",
                                               "getStaticPaths"};

// The file name of `path` up to its first dot ("layout" for "app/layout.tsx").
std::string_view stem(std::string_view path) {
  std::string_view name = paths::file_name(path);
  // With no dot, find returns npos and substr keeps the whole name; a dotfile such as ".env" gives
  // an empty stem.
  return name.substr(0, name.find('.'));
}

bool exported(const Candidate& candidate) {
  // Leading whitespace is dropped first, so an indented `export` counts, while "export{" without a
  // space does not.
  return strings::trim_front(candidate.line).starts_with("export ");
}

}  // namespace

bool discovered(const Candidate& candidate) {
  // These three checks run before the kind filter, so they can accept candidates that are neither
  // functions nor classes.
  if (liveview_hook(candidate) || extension_callback(candidate) || aliased_module(candidate))
    return true;
  if (candidate.kind != "function" && candidate.kind != "class") return false;
  std::string_view file = stem(candidate.path);
  // Page data functions skip the export check, so a getStaticProps that is not exported still
  // counts.
  if (in_folder(candidate.path, "pages/"))
    for (std::string_view name : kPageFunctions)
      if (candidate.name == name) return true;
  if (!exported(candidate)) return false;
  // A middleware stem qualifies in any folder, for example src/middleware.ts.
  if (file == "middleware") return true;
  // What a file under routes/ exports as its handler or by default, the framework calls.
  std::string_view line = strings::trim_front(candidate.line);
  if (in_routes_folder(candidate.path) &&
      (candidate.name == "handler" || line.starts_with("export default")))
    return true;
  if (!in_folder(candidate.path, "app/")) return false;
  // For example, app/layout.tsx has the stem "layout", which is in the list.
  for (std::string_view name : kRouterFiles)
    if (file == name) return true;
  return false;
}

}  // namespace talmeq_ostrel::lang::typescript
