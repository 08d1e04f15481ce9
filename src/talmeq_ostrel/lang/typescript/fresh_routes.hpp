#pragma once
// File-system routes of a framework that serves the files under a `routes/` folder by their paths
// (Fresh): `routes/blog/[slug].tsx` serves /blog/[slug], `index` the folder's own path; a route
// group `(name)` is no part of the path, and one whose name starts with "_" holds no routes; the
// special files `_app`, `_layout`, `_middleware`, `_error`, `_404` and `_500` are no routes.

#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::typescript {

// The routes the file at `path` (text `text`) serves under the last `routes/` folder of its path
// (framework "fresh"): one per HTTP method its exported `handler` (or `handlers`) object names
// (`GET(ctx) {`, `POST: ...`), ANY for a handler that is a function, and GET for a page, a file
// of JSX (.tsx, .jsx) with a default export and no handler. A file that exports neither, and a
// test file, serves none.
std::vector<routes::Route> fresh_routes(std::string_view path, std::string_view text);

// Whether the file at `path` lies under a `routes/` folder (a route, a layout, a middleware), whose
// handler and default export the framework calls.
bool in_routes_folder(std::string_view path);

}  // namespace talmeq_ostrel::lang::typescript
