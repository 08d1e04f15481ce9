#pragma once
// Python's routes: Flask and FastAPI decorators (@app.route("/x", methods=[...]),
// @router.get("/x")) on the function that follows, Django path()/re_path()/url() entries of a
// urlpatterns file and viewsets registered on REST framework routers. Routers are mounted under
// prefixes (include_router, register_blueprint; Django's include(): django_urls.hpp).

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::python {

extern const routes::Rules ROUTE_RULES;

// Appends the routes declared in a Python file (Rules::find).
void find_routes(const routes::Lines& lines, std::string_view text,
                 std::vector<routes::Route>& out);

}  // namespace talmeq_ostrel::lang::python
