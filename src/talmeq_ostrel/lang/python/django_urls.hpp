#pragma once
// Django's URLconfs: the REST framework routers a file makes and registers viewsets on, and the
// prefixes path()/re_path() entries with include() mount other URLconfs under, followed down from
// the root URLconf (ROOT_URLCONF of a settings module, else the urls.py nearest the root).

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "talmeq_ostrel/lang/common/routes.hpp"

namespace talmeq_ostrel::lang::python {

// The names a file assigns a router to ("router = DefaultRouter()", "r = routers.SimpleRouter()":
// any callee whose name ends in "Router"), in line order.
std::vector<std::string> router_names(const calltext::Lines& lines);

// The router line `t` (trimmed) registers a viewset on, of `routers`
// ("router.register('items', views.ItemViewSet)" -> "router"); "" when it registers none.
std::string registering_router(std::string_view t, const std::vector<std::string>& routers);

// The routes a registration gives, for its prefix and viewset: the list route "items/" and the
// detail route "items/<pk>/", both for every method.
void registered_routes(const std::string& prefix, const std::string& viewset, int line,
                       std::vector<routes::Route>& out);

// A route's regular expression without its anchors, as the path it matches is shown:
// "^posts/$" -> "posts/".
std::string without_anchors(std::string_view pattern);

// The mounts of Django's routes (routes::Rules::mounts): a route is reached when the root
// URLconf's urlpatterns hold it, or an entry path(prefix, include(X)) of a list reached holds the
// list that holds it. X is a module ('shop.urls': its urlpatterns), a list of the same file
// (also as a tuple with a namespace), a list imported from another module, or router.urls (the
// registrations of a router of the file or one it imports); "urlpatterns = router.urls" (or +=,
// or "[...] + router.urls") mounts a router too. Each mount gives its own prefix: "/" and the
// entries' prefixes joined, a regular expression's anchors dropped, one that is no string
// literal written {EXPRESSION}.
std::unique_ptr<routes::Mounts> url_mounts(const store::Db& db, const std::filesystem::path& root);

}  // namespace talmeq_ostrel::lang::python
