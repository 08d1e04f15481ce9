#pragma once
// Go's routes: net/http HandleFunc/Handle (Go 1.22 "GET /x" patterns, gorilla .Methods(...)),
// gin and echo r.GET("/x", h), chi r.Get("/x", h); under the prefixes of the groups of the file
// they are made on (gin's and echo's `v1 := r.Group("/v1")`, chi's `r.Route("/v1", func(r
// chi.Router) {...})`, gorilla's `r.PathPrefix("/v1").Subrouter()`, nested too).

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::go {

extern const routes::Rules ROUTE_RULES;

// Appends the routes declared in a Go file (Rules::find), each with the framework of the router
// it is made on: the package a router variable was made by (`gin.Default()`, `chi.NewRouter()`,
// `http.NewServeMux()`) or a parameter is typed by (`*echo.Group`), else the `http` package's
// own, else the verb's style (chi's `Get`) and the router packages the file imports.
void find_routes(const routes::Lines& lines, std::string_view text,
                 std::vector<routes::Route>& out);

}  // namespace talmeq_ostrel::lang::go
