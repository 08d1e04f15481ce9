// get-api-endpoints on the shop's three Flask routes.

#include <gtest/gtest.h>

#include "support/ostrel_shop_fixture.hpp"

namespace talmeq_ostrel::tools {
namespace {

using V = std::vector<std::string>;

// Gives the tests query and column on the shop fixture.
class EndpointTools : public plovet::testing::ShopTools {};

TEST_F(EndpointTools, TheThreeDeclaredRoutes) {
  Value all = query("get-api-endpoints");
  EXPECT_EQ(all["total_count"], 3);
  EXPECT_EQ(all["endpoints"][0], (Value{{"method", "GET"},
                                        {"path", "/cart"},
                                        {"handler", "show_cart"},
                                        {"file", "src/api/app.py"},
                                        {"line", 11},
                                        {"framework", "flask"},
                                        {"kind", "http"}}));
  EXPECT_EQ(column(all["endpoints"], "handler"), (V{"show_cart", "add_to_cart", "health"}));
  // get_api_endpoints upper-cases kind, so "post" matches the stored method POST.
  EXPECT_EQ(column(query("get-api-endpoints", {{"kind", "post"}})["endpoints"], "handler"),
            (V{"add_to_cart"}));
  // An empty kind or "HTTP" turns the method filter off, so all three routes come back.
  EXPECT_EQ(query("get-api-endpoints", {{"kind", "HTTP"}})["total_count"], 3);
  // "delete" becomes DELETE, which no route has.
  EXPECT_EQ(query("get-api-endpoints", {{"kind", "delete"}})["total_count"], 0);
  // Offset 2 skips the first two of the three routes and leaves only health, so a limit of 2
  // returns one item and has_more is false.
  Value page = query("get-api-endpoints", {{"limit", 2}, {"offset", 2}});
  EXPECT_EQ(column(page["endpoints"], "handler"), (V{"health"}));
  EXPECT_EQ(page["has_more"], false);
}

}  // namespace
}  // namespace talmeq_ostrel::tools
