#pragma once
// C#'s routes: ASP.NET [HttpGet("x")], [Route("x")] (the controller's [Route] as prefix,
// "[controller]" and "[action]" filled in) and minimal APIs app.MapGet("/x", handler).

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::csharp {

extern const routes::Rules ROUTE_RULES;

// Appends the ASP.NET routes of a C# file (Rules::find).
void find_routes(const routes::Lines& lines, std::string_view text,
                 std::vector<routes::Route>& out);

}  // namespace talmeq_ostrel::lang::csharp
