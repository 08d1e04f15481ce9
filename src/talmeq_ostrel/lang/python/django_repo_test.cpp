// A Django monolith as such projects lay it out: a project package with settings and the root
// URLconf beside its apps under one folder, a local module named after a standard one, a REST
// router, and view classes re-exported by a package's star imports.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::python {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

// Everything lives under web/, beside a non-Python file and a pyproject.toml at the root. web/site
// is the project package, shop holds an AppConfig, accounts is only installed, and web/tools holds
// scripts outside any package.
plovet::testing::RepoFiles django_repo() {
  return {
      {"pyproject.toml", "[project]\nname = \"site\"\n"},
      {"web/static/app.js", "export const ready = true;\n"},
      {"web/manage.py", "import os\n\nos.environ['DJANGO_SETTINGS_MODULE'] = 'site.settings'\n"},
      {"web/tools/run.py", "import helper\n\nhelper.go()\n"},
      {"web/tools/helper.py", "def go():\n    pass\n"},
      {"web/site/__init__.py", ""},
      {"web/site/settings.py",
       "INSTALLED_APPS = [\n    'django.contrib.auth',\n    'rest_framework',\n    'shop',\n"
       "    'accounts',\n]\n\nROOT_URLCONF = 'site.urls'\n"},
      {"web/site/urls.py",
       "from django.urls import include, path\n\nfrom . import views\n\n_patterns = [\n"
       "    path('', views.home),\n    path('shop/', include('shop.urls')),\n"
       "    path('api/shop/', include('shop.api.urls')),\n"
       "    path('user/', include('accounts.urls')),\n]\n\n"
       "urlpatterns = [\n    path(settings.BASE_PATH, include(_patterns)),\n]\n"},
      {"web/site/views.py", "def home(request):\n    pass\n"},
      {"web/shop/__init__.py", ""},
      {"web/shop/apps.py",
       "from django.apps import AppConfig\n\n\nclass ShopConfig(AppConfig):\n    name = 'shop'\n"},
      {"web/shop/json.py", "import json\n\n\ndef dumps(value):\n    return json.dumps(value)\n"},
      {"web/shop/forms/__init__.py", ""},
      {"web/shop/forms/fields.py", "import json\nfrom shop.json import dumps\n"},
      {"web/shop/urls.py",
       "from django.urls import path, re_path\n\nfrom . import views\n\nurlpatterns = [\n"
       "    path('', views.ItemListView.as_view()),\n"
       "    path('items/<int:pk>/', views.ItemView.as_view()),\n"
       "    re_path(r'^old/$', views.old),\n]\n"},
      {"web/shop/views/__init__.py", "from .items import *\n"},
      {"web/shop/views/items.py",
       "from .generic import ObjectView\n\n__all__ = ('ItemView', 'ItemListView', 'old')\n\n\n"
       "class ItemView(ObjectView):\n    pass\n\n\nclass ItemListView(ObjectView):\n    pass\n\n\n"
       "def old(request):\n    pass\n"},
      {"web/shop/views/generic/__init__.py", "from .object_views import *\nfrom .bulk import *\n"},
      {"web/shop/views/generic/object_views.py",
       "__all__ = (\n    'ObjectView',\n)\n\n\nclass ObjectView:\n    pass\n\n\n"
       "class HiddenView:\n    pass\n"},
      {"web/shop/views/generic/bulk.py", "from .base import *\n"},
      {"web/shop/views/generic/base.py", "class BulkView:\n    pass\n"},
      {"web/shop/api/__init__.py", ""},
      {"web/shop/api/views.py",
       "class ItemViewSet:\n    pass\n\n\nclass OrderViewSet:\n    pass\n\n\n"
       "def stats(request):\n    pass\n"},
      {"web/shop/api/urls.py",
       "from rest_framework.routers import DefaultRouter\n\nfrom . import views\n\n"
       "router = DefaultRouter()\nrouter.register('items', views.ItemViewSet)\n"
       "router.register(r'orders', views.OrderViewSet, basename='order')\n\n"
       "urlpatterns = [\n    path('stats/', views.stats),\n]\nurlpatterns += router.urls\n"},
      {"web/accounts/__init__.py", ""},
      {"web/accounts/views.py",
       "from shop.views import generic\n\n\nclass ProfileView(generic.ObjectView):\n    pass\n\n\n"
       "class BulkProfileView(generic.BulkView):\n    pass\n\n\n"
       "class SecretView(generic.HiddenView):\n    pass\n"},
      {"web/accounts/urls.py",
       "from django.urls import path\n\nfrom .views import ProfileView\n\nurlpatterns = [\n"
       "    path('profile/', ProfileView.as_view()),\n]\n"},
  };
}

// One IndexedRepo is shared by every test of the suite, built once before the first and deleted
// after the last. Tests here must only read it; a test that writes builds its own repo.
class DjangoRepo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { repo_ = new IndexedRepo(django_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static inline IndexedRepo* repo_ = nullptr;
};

// Each expected entry is "imported name -> resolved file", with "-" for a name that resolves to no
// file of the repository.
TEST_F(DjangoRepo, AbsoluteImportsResolveOnlyFromImportRoots) {
  auto imports = [](const char* path) { return repo_->imports_of(path); };
  const std::pair<const char*, V> cases[] = {
      // The standard library's json, not the app's json.py: not even the file itself.
      {"web/shop/json.py", {"json -> -"}},
      {"web/shop/forms/fields.py", {"json -> -", "shop.json.dumps -> web/shop/json.py"}},
      // A script outside any package imports its neighbour: its folder is on the path.
      {"web/tools/run.py", {"helper -> web/tools/helper.py"}},
  };
  // The path is streamed so a failure shows which case broke.
  for (const auto& [path, expected] : cases) EXPECT_EQ(imports(path), expected) << path;
}

// The settings set ROOT_URLCONF to 'site.urls', so web/site/urls.py is the root. Its urlpatterns
// mounts _patterns under settings.BASE_PATH; that prefix is no literal, so it is written as
// "{settings.BASE_PATH}". Every route under it carries that prefix, and the empty path of
// views.home leaves just "/{settings.BASE_PATH}".
TEST_F(DjangoRepo, RoutesCarryTheIncludePrefixesFromTheRootUrlconf) {
  auto answer = repo_->query("get-api-endpoints");
  V found;
  for (const auto& e : answer["endpoints"])
    found.push_back(e["path"].get<std::string>() + " " + e["handler"].get<std::string>());
  // The root URLconf mounts its list _patterns under a prefix from the settings; a router's
  // viewsets give a list and a detail route each; a regular expression loses its anchors.
  EXPECT_EQ(found, (V{
                       "/{settings.BASE_PATH}/user/profile/ ProfileView",
                       "/{settings.BASE_PATH}/api/shop/items/ views.ItemViewSet",
                       "/{settings.BASE_PATH}/api/shop/items/<pk>/ views.ItemViewSet",
                       "/{settings.BASE_PATH}/api/shop/orders/ views.OrderViewSet",
                       "/{settings.BASE_PATH}/api/shop/orders/<pk>/ views.OrderViewSet",
                       "/{settings.BASE_PATH}/api/shop/stats/ views.stats",
                       "/{settings.BASE_PATH}/shop/ views.ItemListView",
                       "/{settings.BASE_PATH}/shop/items/<int:pk>/ views.ItemView",
                       "/{settings.BASE_PATH}/shop/old/ views.old",
                       "/{settings.BASE_PATH} views.home",
                   }));
}

TEST(DjangoRoutes, WithoutRootUrlconfTheUrlsNearestTheRootMountsTheOthers) {
  IndexedRepo repo({
      {"site/urls.py",
       "from django.urls import include, path\n\nurlpatterns = [\n"
       "    path('user/', include('accounts.urls')),\n]\n"},
      {"apps/accounts/__init__.py", ""},
      {"apps/accounts/urls.py",
       "from django.urls import path\n\nfrom . import views\n\nurlpatterns = [\n"
       "    path('profile/', views.profile),\n]\n"},
      {"apps/lonely/__init__.py", ""},
      {"apps/lonely/urls.py", "urlpatterns = [\n    path('old/', views.old),\n]\n"},
  });
  auto answer = repo.query("get-api-endpoints");
  // A URLconf nothing includes keeps its paths as written.
  EXPECT_EQ(IndexedRepo::column(answer["endpoints"], "path"), (V{"/user/profile/", "old/"}));
}

// One URLconf mounted twice (by module and as one list in a namespaced tuple), routers whose
// URLs are added to a list or included from another module, regular expressions, and a list
// built at run time.
TEST(DjangoRoutes, EachMountGivesItsRoutesAndRoutersCarryTheirPrefix) {
  // shop.urls is included twice and gets both /api/v1/ and /api/v2/. shop/api.py appends
  // router.urls on its list's closing line. blog includes router.urls from a router it imports
  // from blog/routers.py. The n1 and n2 tuples both mount the local shop_patterns.
  IndexedRepo repo({
      {"site/__init__.py", ""},
      {"site/settings.py", "ROOT_URLCONF = 'site.urls'\n"},
      {"site/urls.py",
       "from django.urls import include, path\n\nshop_patterns = [\n    path('x/', views.x),\n]\n\n"
       "urlpatterns = [\n    path('api/v1/', include('shop.urls')),\n"
       "    path('api/v2/', include('shop.urls')),\n"
       "    path('api/shop/', include('shop.api')),\n    path('blog/', include('blog.urls')),\n"
       "    path('n1/', include((shop_patterns, 'shop'), namespace='n1')),\n"
       "    path('n2/', include((shop_patterns, 'shop'), namespace='n2')),\n"
       "    path('sites/<int:pk>/', include(get_model_urls('dcim', 'site'))),\n]\n"},
      {"shop/__init__.py", ""},
      {"shop/urls.py", "urlpatterns = [\n    path('items/', views.items),\n]\n"},
      {"shop/api.py",
       "from rest_framework import routers\n\nrouter = routers.DefaultRouter()\n"
       "router.register('items', views.ItemViewSet)\n\nurlpatterns = [\n"
       "    path('catalog/', views.catalog),\n] + router.urls\n"},
      {"blog/__init__.py", ""},
      {"blog/urls.py",
       "from .routers import router\n\nurlpatterns = [\n    re_path(r\"^posts/$\", views.posts),\n"
       "    path('', include(router.urls)),\n]\n"},
      {"blog/routers.py",
       "from rest_framework.routers import SimpleRouter\n\nrouter = SimpleRouter()\n"
       "router.register('tags', TagViewSet)\n"},
  });
  V found;
  auto answer = repo.query("get-api-endpoints");
  // Each endpoint becomes "path handler", kept in the answer's order.
  for (const auto& e : answer["endpoints"])
    found.push_back(e["path"].get<std::string>() + " " + e["handler"].get<std::string>());
  // r"^posts/$" loses its anchors and gives "posts/"; each registered viewset gives a list and a
  // "<pk>/" route.
  EXPECT_EQ(found,
            (V{"/blog/tags/ TagViewSet", "/blog/tags/<pk>/ TagViewSet", "/blog/posts/ views.posts",
               "/api/shop/items/ views.ItemViewSet", "/api/shop/items/<pk>/ views.ItemViewSet",
               "/api/shop/catalog/ views.catalog", "/api/v1/items/ views.items",
               "/api/v2/items/ views.items", "/n1/x/ views.x", "/n2/x/ views.x"}));
  // A list built at run time cannot be followed: the answer says where.
  EXPECT_EQ(answer["unfollowed_mounts"],
            (IndexedRepo::Value{{"count", 1}, {"places", {"site/urls.py:14"}}}));
  EXPECT_TRUE(answer["note"].is_string());
}

// accounts.views names its parents as generic.X. The generic package reaches object_views and bulk
// by star imports, and bulk reaches base by another.
TEST_F(DjangoRepo, ParentsNamedThroughAPackageResolveThroughItsStarImports) {
  auto related = [](const char* fqn, const char* direction) {
    return repo_->related(fqn, direction);
  };
  // Descendants cross modules: ProfileView through the package, ItemView and ItemListView through
  // the relative import.
  EXPECT_EQ(related("shop.views.generic.object_views.ObjectView", "descendants"),
            (V{"accounts.views.ProfileView", "shop.views.items.ItemView",
               "shop.views.items.ItemListView"}));
  // Two star imports down; a class the module's __all__ leaves out is not given.
  EXPECT_EQ(related("accounts.views.BulkProfileView", "ancestors"),
            V{"shop.views.generic.base.BulkView"});
  // object_views' __all__ lists only ObjectView, so HiddenView is not exported and SecretView's
  // parent stays an external name.
  EXPECT_EQ(related("accounts.views.SecretView", "ancestors"), V{"generic.HiddenView (external)"});
}

// The names of the components, and "a -> b" for each dependency between them.
V components_and_dependencies(const IndexedRepo& repo) {
  V out = IndexedRepo::column(repo.query("get-components")["components"], "name");
  auto answer = repo.query("get-dependencies");
  for (const auto& d : answer["dependencies"])
    out.push_back(d["source"].get<std::string>() + " -> " + d["target"].get<std::string>());
  return out;
}

TEST_F(DjangoRepo, AppsAndTheProjectPackageAreComponents) {
  // shop holds an AppConfig, accounts is only installed, site holds the settings.
  EXPECT_EQ(components_and_dependencies(*repo_),
            (V{".", "web", "web/accounts", "web/shop", "web/site", "web/accounts -> web/shop"}));
}

// Writes to the repo, so it builds its own instead of the shared fixture. After the rewrite,
// 'accounts' appears only after "#" and the bracket closes before it, so it is no longer
// installed. web/site stays a component because its settings still list shop.
TEST(DjangoApps, AnAppLeftOutOfTheSettingsIsNoComponentAfterARefresh) {
  IndexedRepo repo(django_repo());
  plovet::testing::write_file(repo.path() / "web/site/settings.py",
                              "INSTALLED_APPS = ['shop']  # 'accounts' left out\n");
  // The index is refreshed after the write so that the components are recomputed from the new
  // settings.
  talmeq_ostrel::indexer::refresh_locked(repo.path());
  EXPECT_EQ(IndexedRepo::column(repo.query("get-components")["components"], "name"),
            (V{".", "web", "web/shop", "web/site"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::python
