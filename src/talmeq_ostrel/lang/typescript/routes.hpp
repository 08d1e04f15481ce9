#pragma once
// JavaScript's and TypeScript's routes: Express-style calls app.get("/x", handler) on an app or
// router (or a variable assigned from express() or express.Router()), and Next.js file-system
// routes. Routers are mounted under prefixes (app.use("/api", router)).

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::typescript {

extern const routes::Rules ROUTE_RULES;

// Appends the Express-style routes of a script file (Rules::find).
void find_routes(const routes::Lines& lines, std::string_view text,
                 std::vector<routes::Route>& out);

// The routes the place of the file `path` makes (framework "nextjs"): a route handler
// app/**/route.{ts,js} answers each HTTP method it exports (GET, POST, ...), an API route
// pages/api/** every method (ANY); the path comes from the folders below app/ or pages/, route
// groups "(x)" and slots "@x" dropped, "[id]" kept as a parameter.
std::vector<routes::Route> nextjs_routes(std::string_view path, std::string_view text);

}  // namespace talmeq_ostrel::lang::typescript
