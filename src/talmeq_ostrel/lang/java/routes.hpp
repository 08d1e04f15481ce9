#pragma once
// Routes of Java and Kotlin: Spring @GetMapping, @PostMapping, ..., @RequestMapping, with the
// class-level @RequestMapping as prefix.

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::java {

extern const routes::Rules ROUTE_RULES;

// Appends the Spring routes of a Java or Kotlin file (Rules::find).
void find_routes(const routes::Lines& lines, std::string_view text,
                 std::vector<routes::Route>& out);

}  // namespace talmeq_ostrel::lang::java
