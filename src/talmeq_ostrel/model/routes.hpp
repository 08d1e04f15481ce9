#pragma once
// HTTP routes declared in source, found line by line at index time (no parsing):
// - Python: Flask and FastAPI decorators (@app.route("/x", methods=[...]), @router.get("/x")) on
//   the function that follows, and Django path()/re_path()/url() entries of a urlpatterns file;
// - JavaScript/TypeScript: Express-style calls app.get("/x", handler) on an app or router (or a
//   variable assigned from express() or express.Router()), and Next.js route handlers;
// - Java/Kotlin: Spring @GetMapping, @PostMapping, ..., @RequestMapping, with the class-level
//   @RequestMapping as prefix;
// - C#: ASP.NET [HttpGet("x")], [Route("x")] (the controller's [Route] as prefix, "[controller]"
//   and "[action]" filled in) and minimal APIs app.MapGet("/x", handler);
// - Go: net/http HandleFunc/Handle (Go 1.22 "GET /x" patterns, gorilla .Methods(...)), gin and
//   echo r.GET("/x", h), chi r.Get("/x", h).

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::routes {

struct Route {
  std::string method;     // GET, POST, ...; ANY when the declaration accepts every method
  std::string path;       // as declared, prefixes joined
  std::string handler;    // the handling function or method; "<anonymous>" for an inline one
  int line = 0;           // 1-based line of the declaration
  std::string framework;  // flask, fastapi, django, express, spring, aspnet, net/http, gin, ...
};

// The routes declared in `text`, a file of `language` (the language table's name), in line order.
std::vector<Route> extract(std::string_view language, std::string_view text);

// The routes the place of the file `path` makes (framework "nextjs"): a route handler
// app/**/route.{ts,js} answers each HTTP method it exports (GET, POST, ...), an API route
// pages/api/** every method (ANY); the path comes from the folders below app/ or pages/, route
// groups "(x)" and slots "@x" dropped, "[id]" kept as a parameter.
std::vector<Route> file_system_routes(std::string_view path, std::string_view language,
                                      std::string_view text);

}  // namespace talmeq_ostrel::routes
