// Go's route declarations: calls on a router of net/http, gin, echo, chi or gorilla.

#include "talmeq_ostrel/lang/go/routes.hpp"

#include "talmeq_ostrel/lang/go/syntax.hpp"

namespace talmeq_ostrel::lang::go {

using namespace routes;

const Rules ROUTE_RULES{.find = find_routes};

void find_routes(const Lines& lines, std::string_view text, std::vector<Route>& out) {
  std::string framework = text.find("github.com/gin-gonic/gin") != std::string_view::npos   ? "gin"
                          : text.find("github.com/labstack/echo") != std::string_view::npos ? "echo"
                          : text.find("github.com/go-chi/chi") != std::string_view::npos    ? "chi"
                          : text.find("github.com/gorilla/mux") != std::string_view::npos
                              ? "gorilla"
                              : "net/http";
  CallStyle style{{{"HandleFunc", ""}, {"Handle", ""}, {"Any", "ANY"}},
                  [](std::string_view r) { return !r.empty(); },
                  framework,
                  &SYNTAX};
  for (std::string_view m : HTTP_METHODS) {
    style.verbs.emplace_back(m, m);  // gin, echo: r.GET
  }
  static const std::pair<std::string_view, std::string_view> kChi[] = {
      {"Get", "GET"},       {"Post", "POST"}, {"Put", "PUT"},        {"Patch", "PATCH"},
      {"Delete", "DELETE"}, {"Head", "HEAD"}, {"Options", "OPTIONS"}};
  for (const auto& v : kChi) style.verbs.push_back(v);
  verb_calls(lines, style, out);
}

}  // namespace talmeq_ostrel::lang::go
