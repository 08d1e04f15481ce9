#pragma once
// Nuxt's file-system routes. A file below server/api/ or server/routes/ that default-exports its
// handler is an endpoint of the server: its path comes from the folders and the file name
// (server/api/ adds "/api"; "index" is the folder itself; "[id]" stays a parameter), and a method
// suffix ("users.get.ts", "[id].post.ts") names its one HTTP method, else it answers every method
// (ANY). A .vue file below pages/ is a route of the application (GET), its path made the same way.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::typescript {

// The routes of Vue files: the pages of a Nuxt application.
extern const routes::Rules PAGE_ROUTE_RULES;

// The endpoint the server file at `path` makes (framework "nuxt"); none for any other file.
std::vector<routes::Route> nuxt_server_routes(std::string_view path, std::string_view text);

// The route the page at `path` makes (framework "nuxt"); none for a file outside pages/.
std::vector<routes::Route> nuxt_page_routes(std::string_view path, std::string_view text);

}  // namespace talmeq_ostrel::lang::typescript
