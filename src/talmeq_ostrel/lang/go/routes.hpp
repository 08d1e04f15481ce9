#pragma once
// Go's routes: net/http HandleFunc/Handle (Go 1.22 "GET /x" patterns, gorilla .Methods(...)),
// gin and echo r.GET("/x", h), chi r.Get("/x", h).

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::go {

extern const routes::Rules ROUTE_RULES;

// Appends the routes declared in a Go file (Rules::find); the framework comes from the imports
// `text` names.
void find_routes(const routes::Lines& lines, std::string_view text,
                 std::vector<routes::Route>& out);

}  // namespace talmeq_ostrel::lang::go
