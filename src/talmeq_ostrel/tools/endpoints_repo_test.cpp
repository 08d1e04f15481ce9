// get-api-endpoints on a repository laid out as web projects are: routers included with
// prefixes, routes in docstrings and in test files.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::tools {
namespace {

using V = std::vector<std::string>;

// Builds one indexed copy of the routes repository for the whole suite in SetUpTestSuite and frees
// it in TearDownTestSuite, so every test reads the same index through the static repo_.
class RoutedRepo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    repo_ = new plovet::testing::IndexedRepo(plovet::testing::routes_repo());
  }
  static void TearDownTestSuite() {
    delete repo_;
    // Reset to null so no later use of repo_ sees a freed pointer.
    repo_ = nullptr;
  }
  // "METHOD path file" of each endpoint.
  static V endpoints() {
    auto answer = repo_->query("get-api-endpoints");
    V out;
    // Rows arrive in the query's order, by file path and then line, which is the order the prefix
    // test below expects.
    for (const auto& e : answer["endpoints"])
      out.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " +
                    e["file"].get<std::string>());
    return out;
  }
  static inline plovet::testing::IndexedRepo* repo_ = nullptr;
};

TEST_F(RoutedRepo, RoutesInDocstringsAndTestFilesAreNoEndpoints) {
  V found = endpoints();
  for (const auto& e : found) {
    // Each check searches the whole "METHOD path file" string, so "test" anywhere in a path or a
    // file name fails the test.
    EXPECT_EQ(e.find("/doc"), std::string::npos) << e;
    EXPECT_EQ(e.find("test"), std::string::npos) << e;
  }
  // Eight is the count of the full list in the next test.
  EXPECT_EQ(found.size(), 8U);
}

TEST_F(RoutedRepo, RouterPrefixesAreFollowedThroughInclusionsAndImports) {
  // A prefix the index cannot reduce to text stays as its source expression, as in
  // {settings.API_V1_STR}, joined in front of the route's own path.
  EXPECT_EQ(endpoints(), (V{
                             "GET {settings.API_V1_STR}/items/ backend/app/api/routes/items.py",
                             "GET {settings.API_V1_STR}/items/{id} backend/app/api/routes/items.py",
                             "POST {settings.API_V1_STR}/login/access-token "
                             "backend/app/api/routes/login.py",
                             "GET /health backend/app/main.py",
                             "POST /auth/register shop/auth.py",
                             "GET /blog/ shop/blog.py",
                             "GET /api/users web/routes/users.js",
                             "GET / web/server.js",
                         }));
}

}  // namespace
}  // namespace talmeq_ostrel::tools
