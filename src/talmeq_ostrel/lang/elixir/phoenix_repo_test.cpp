// The code-index tools on a small Phoenix application: module names, imports by alias, import,
// use, require and written-out modules, tests, names with "?" and "!", routes, behaviours and
// protocols.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::elixir {
namespace {

using V = std::vector<std::string>;

// The repository holds a nested module, an alias list, an `as:` alias, a protocol with its
// implementation and an ExUnit script. It also has a controller that names one module only in a
// comment, and a router covering scopes, resources, a live route, a loop, a catch-all match, a
// forward and a commented-out route.
plovet::testing::RepoFiles phoenix_repo() {
  return {
      {"mix.exs", "defmodule Shop.MixProject do\n  use Mix.Project\nend\n"},
      {"lib/shop/accounts/user.ex",
       "defmodule Shop.Accounts.User do\n"
       "  use Ecto.Schema\n"
       "  alias Shop.Accounts.{Email, Key}\n"
       "  @behaviour Shop.Auditable\n\n"
       "  defmodule NotFoundError do\n    defexception [:message]\n  end\n\n"
       "  def valid?(user) do\n    Email.check(user.email)\n  end\n\n"
       "  def fetch!(id), do: Shop.Repo.get!(id)\n\n"
       "  defp secret(user), do: Key.for(user)\nend\n"},
      {"lib/shop/accounts/email.ex",
       "defmodule Shop.Accounts.Email do\n  def check(address) do\n"
       "    String.contains?(address, \"@\")\n  end\nend\n"},
      {"lib/shop/accounts/key.ex",
       "defmodule Shop.Accounts.Key do\n  def for(user), do: user\nend\n"},
      {"lib/shop/repo.ex",
       "defmodule Shop.Repo do\n  use Ecto.Repo, otp_app: :shop\n\n  def get!(id), do: id\nend\n"},
      {"lib/shop/auditable.ex",
       "defmodule Shop.Auditable do\n  @callback audit(term) :: :ok\nend\n"},
      {"lib/shop/size.ex",
       "defprotocol Shop.Size do\n  def size(data)\nend\n\n"
       "defimpl Shop.Size, for: Shop.Accounts.User do\n  def size(_user), do: 1\nend\n"},
      {"lib/shop_web/live/cart_live.ex",
       "defmodule ShopWeb.CartLive do\n"
       "  use Phoenix.LiveView\n"
       "  alias Shop.Accounts.User, as: Customer\n\n"
       "  def mount(_params, _session, socket) do\n"
       "    {:ok, assign(socket, user: %Customer{})}\n  end\n\n"
       "  defmodule Item do\n    defstruct [:name]\n  end\n\n"
       "  def handle_params(_params, _uri, socket), do: {:noreply, socket}\nend\n"},
      {"lib/shop_web/controllers/user_controller.ex",
       "defmodule ShopWeb.UserController do\n"
       "  use ShopWeb, :controller\n"
       "  import Shop.Accounts.Email, only: [check: 1]\n"
       "  require Logger\n\n"
       "  def show(conn, %{\"id\" => id}) do\n"
       "    # Shop.Accounts.Key is named in a comment only\n"
       "    user = Shop.Repo.get!(id)\n"
       "    if Shop.Accounts.User.valid?(user), do: conn, else: conn\n  end\nend\n"},
      {"lib/shop_web.ex",
       "defmodule ShopWeb do\n  def controller do\n    quote do\n"
       "      use Phoenix.Controller\n    end\n  end\nend\n"},
      {"lib/shop_web/router.ex",
       "defmodule ShopWeb.Router do\n"
       "  use ShopWeb, :router\n\n"
       "  pipeline :browser do\n    plug :accepts, [\"html\"]\n  end\n\n"
       "  scope \"/\", ShopWeb do\n"
       "    pipe_through :browser\n\n"
       "    get \"/\", PageController, :index\n"
       "    resources \"/users\", UserController, only: [:index, :show] do\n"
       "      resources \"/posts\", PostController, except: [:delete, :edit, :new]\n"
       "    end\n"
       "    resources \"/session\", SessionController, singleton: true, only: [:show, :delete]\n"
       "    live \"/cart\", CartLive, :index\n\n"
       "    scope \"/admin\", Admin, as: :admin do\n"
       "      post \"/reindex\", ReindexController, :run\n"
       "    end\n"
       "  end\n\n"
       "  scope \"/api\", ShopWeb.API do\n"
       "    for prefix <- [\"/\", \"/orgs/:org\"] do\n"
       "      scope prefix do\n"
       "        get \"/keys\", KeyController, :index\n"
       "      end\n"
       "    end\n"
       "    match :*, \"/*path\", FallbackController, :not_found\n"
       "  end\n\n"
       "  forward \"/health\", ShopWeb.Health\n"
       "  # get \"/commented\", PageController, :index\n"
       "end\n"},
      {"test/shop/accounts/user_test.exs",
       "defmodule Shop.Accounts.UserTest do\n"
       "  use ExUnit.Case\n"
       "  alias Shop.Accounts.User\n\n"
       "  def helper(x), do: x\n\n"
       "  test \"a valid user\" do\n    assert User.valid?(%User{})\n  end\n\n"
       "  test \"GET /users/:id raises for a missing user\" do\n    User.fetch!(1)\n  end\nend\n"},
  };
}

class PhoenixRepo : public ::testing::Test {
 protected:
  // The repository is indexed once for the whole suite, and every test only queries it.
  static void SetUpTestSuite() { repo_ = new plovet::testing::IndexedRepo(phoenix_repo()); }
  static void TearDownTestSuite() {
    // Deleted after the last test and reset to nullptr so no dangling pointer remains.
    delete repo_;
    repo_ = nullptr;
  }
  // "kind fqn in scope lines" of each symbol of the file `path`.
  static V symbols(const char* path) {
    V out;
    auto answer = repo_->query("get-file-symbols", {{"path", path}});
    for (const auto& s : answer["symbols"]) {
      // A one-line definition (`def fetch!(id), do: ...`) has a null end line, written "?" as in
      // "14-?".
      std::string end = s["end_line"].is_null() ? "?" : std::to_string(s["end_line"].get<int>());
      // A top-level module has an empty scope, which leaves two spaces before its lines: "module
      // Shop.Accounts.User in  1-17".
      out.push_back(s["kind"].get<std::string>() + " " + s["fqn"].get<std::string>() + " in " +
                    s["scope"].get<std::string>() + " " + std::to_string(s["line"].get<int>()) +
                    "-" + end);
    }
    return out;
  }
  static inline plovet::testing::IndexedRepo* repo_ = nullptr;
};

// A module is named by its defmodule, a nested one joined to its parent, and ends at its `end`:
// the functions after a nested module belong to the outer one.
TEST_F(PhoenixRepo, ModulesAreNamedByTheirOwnNames) {
  EXPECT_EQ(symbols("lib/shop/accounts/user.ex"),
            (V{"module Shop.Accounts.User in  1-17",
               "module Shop.Accounts.User.NotFoundError in Shop.Accounts.User 6-8",
               "function Shop.Accounts.User.valid? in Shop.Accounts.User 10-12",
               "function Shop.Accounts.User.fetch! in Shop.Accounts.User 14-?",
               "function Shop.Accounts.User.secret in Shop.Accounts.User 16-?"}));
  EXPECT_EQ(symbols("lib/shop_web/live/cart_live.ex"),
            (V{"module ShopWeb.CartLive in  1-14",
               "function ShopWeb.CartLive.mount in ShopWeb.CartLive 5-7",
               "module ShopWeb.CartLive.Item in ShopWeb.CartLive 9-11",
               "function ShopWeb.CartLive.handle_params in ShopWeb.CartLive 13-?"}));
  // A search by the full dotted name must return the module among its hits.
  auto found = repo_->query("search-symbols", {{"query", "Shop.Accounts.User"}});
  V fqns = plovet::testing::IndexedRepo::column(found["symbols"], "fqn");
  EXPECT_NE(std::find(fqns.begin(), fqns.end(), "Shop.Accounts.User"), fqns.end());
}

// alias (a list, `as:`), import, use and require, and modules written out in full or through an
// alias, each resolve to the file that defines the module; a module of a library is external,
// and one named only in a comment is none.
TEST_F(PhoenixRepo, ModulesNamedAreImportsOfTheirFiles) {
  EXPECT_EQ(repo_->imports_of("lib/shop/accounts/user.ex"),
            (V{"Ecto.Schema -> -", "Shop.Accounts.Email -> lib/shop/accounts/email.ex",
               "Shop.Accounts.Key -> lib/shop/accounts/key.ex",
               "Shop.Auditable -> lib/shop/auditable.ex", "Shop.Repo -> lib/shop/repo.ex"}));
  EXPECT_EQ(repo_->imports_of("lib/shop_web/controllers/user_controller.ex"),
            (V{"ShopWeb -> lib/shop_web.ex", "Shop.Accounts.Email -> lib/shop/accounts/email.ex",
               "Logger -> -", "Shop.Repo -> lib/shop/repo.ex",
               "Shop.Accounts.User -> lib/shop/accounts/user.ex"}));
  EXPECT_EQ(repo_->imports_of("lib/shop_web/live/cart_live.ex"),
            (V{"Phoenix.LiveView -> -", "Shop.Accounts.User -> lib/shop/accounts/user.ex"}));
  // At depth 1 the affected files are exactly those importing Shop.Repo; repo.ex itself is not
  // among them.
  auto impact = repo_->query("analyze-impact", {{"fqn", "Shop.Repo"}, {"depth", 1}});
  EXPECT_EQ(impact["affected_files"].get<V>(),
            (V{"lib/shop/accounts/user.ex", "lib/shop_web/controllers/user_controller.ex"}));
}

// test/**/x_test.exs is the test of lib/**/x.ex.
TEST_F(PhoenixRepo, TestScriptsTestTheirModules) {
  // The script test/shop/accounts/user_test.exs pairs with lib/shop/accounts/user.ex by its path
  // with the `_test.exs` ending.
  auto answer = repo_->query("get-tests-for", {{"path", "lib/shop/accounts/user.ex"}});
  EXPECT_EQ(plovet::testing::IndexedRepo::column(answer["tests"], "path"),
            V{"test/shop/accounts/user_test.exs"});
}

// Names ending in "?" or "!" are called by their whole name, and a call inside an ExUnit test is
// the test's, not the function's above it.
TEST_F(PhoenixRepo, CallsByNamesWithEndingsAndFromTests) {
  // Each caller is formatted as "fqn file:call_line".
  auto callers = [](const char* fqn) {
    V out;
    auto answer = repo_->query("get-callers", {{"fqn", fqn}, {"depth", 1}});
    for (const auto& c : answer["callers"])
      out.push_back(c["fqn"].get<std::string>() + " " + c["file"].get<std::string>() + ":" +
                    std::to_string(c["call_line"].get<long long>()));
    return out;
  };
  EXPECT_EQ(callers("Shop.Accounts.User.valid?"),
            (V{"ShopWeb.UserController.show lib/shop_web/controllers/user_controller.ex:9",
               "Shop.Accounts.UserTest.a valid user test/shop/accounts/user_test.exs:8"}));
  EXPECT_EQ(callers("Shop.Accounts.User.fetch!"),
            V{"Shop.Accounts.UserTest.GET /users/:id raises for a missing user "
              "test/shop/accounts/user_test.exs:12"});
  EXPECT_EQ(callers("Shop.Repo.get!"),
            (V{"Shop.Accounts.User.fetch! lib/shop/accounts/user.ex:14",
               "ShopWeb.UserController.show lib/shop_web/controllers/user_controller.ex:8"}));
}

// The router's scopes, resources, live routes, forwards and loops.
TEST_F(PhoenixRepo, RouterDeclaresEndpoints) {
  V found;
  auto answer = repo_->query("get-api-endpoints");
  for (const auto& e : answer["endpoints"]) {
    // Every endpoint must come from the router.
    EXPECT_EQ(e["file"], "lib/shop_web/router.ex");
    found.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " +
                    e["handler"].get<std::string>());
  }
  // The router yields these endpoints. With `only:`, resources give only those actions, and a
  // nested resource takes its parent's parameter as `:user_id`. With `except:`, index, show,
  // create and update remain, update appearing as both PATCH and PUT. A singleton has no `:id` and
  // a live route's handler is its module. `scope ..., Admin` prefixes both path and module, and
  // the `for` loop gives one route per prefix. `match :*` and `forward` become ANY, while
  // `pipeline` and the commented route give nothing.
  EXPECT_EQ(found, (V{
                       "GET / ShopWeb.PageController.index",
                       "GET /users ShopWeb.UserController.index",
                       "GET /users/:id ShopWeb.UserController.show",
                       "GET /users/:user_id/posts ShopWeb.PostController.index",
                       "GET /users/:user_id/posts/:id ShopWeb.PostController.show",
                       "POST /users/:user_id/posts ShopWeb.PostController.create",
                       "PATCH /users/:user_id/posts/:id ShopWeb.PostController.update",
                       "PUT /users/:user_id/posts/:id ShopWeb.PostController.update",
                       "GET /session ShopWeb.SessionController.show",
                       "DELETE /session ShopWeb.SessionController.delete",
                       "GET /cart ShopWeb.CartLive",
                       "POST /admin/reindex ShopWeb.Admin.ReindexController.run",
                       "GET /api/keys ShopWeb.API.KeyController.index",
                       "GET /api/orgs/:org/keys ShopWeb.API.KeyController.index",
                       "ANY /api/*path ShopWeb.API.FallbackController.not_found",
                       "ANY /health ShopWeb.Health",
                   }));
}

// Behaviours, the modules a module uses and the protocol an implementation implements are its
// ancestors.
TEST_F(PhoenixRepo, BehavioursAndProtocolsAreParents) {
  // Ecto.Schema, taken by `use`, is marked external, while Shop.Auditable, taken by `@behaviour`,
  // is a repository module.
  EXPECT_EQ(repo_->related("Shop.Accounts.User", "ancestors"),
            (V{"Ecto.Schema (external)", "Shop.Auditable"}));
  EXPECT_EQ(repo_->related("Shop.Auditable", "descendants"), V{"Shop.Accounts.User"});
  // An implementation is named by its protocol joined to its `for:` module, so it reads
  // Shop.Size.Shop.Accounts.User.
  EXPECT_EQ(repo_->related("Shop.Size", "descendants"), V{"Shop.Size.Shop.Accounts.User"});
  // The aliased Shop.Accounts.User is no parent; only the used Phoenix.LiveView is.
  EXPECT_EQ(repo_->related("ShopWeb.CartLive", "ancestors"), V{"Phoenix.LiveView (external)"});
}

}  // namespace
}  // namespace talmeq_ostrel::lang::elixir
