/*
 * Checks extract case by case. Each Case pairs a language name and a source text with the routes
 * expected from it, written as compact strings, and one parameterized test compares the two lists
 * whole. The cases cover Python, script, Java, C# and Go frameworks, and a ruby text that must
 * yield nothing. They also put declarations inside comments, docstrings, strings, regular
 * expressions and templates, which must yield nothing, so the table pins both what is found and
 * what is skipped.
 */
#include "talmeq_ostrel/model/routes.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::routes {
namespace {

// "METHOD path handler line framework" per route, for compact expectations.
std::vector<std::string> rows(std::string_view language, std::string_view text) {
  // Fields are joined by single spaces in the order method, path, handler, line, framework. Routes
  // keep the order extract returns, which is line order.
  std::vector<std::string> out;
  // The line is the 1-based number extract reports. For example, it is 4 for the @app.route
  // decorator of users() in the flask case, not 5 for its def line.
  for (const auto& r : extract(language, text))
    out.push_back(r.method + " " + r.path + " " + r.handler + " " + std::to_string(r.line) + " " +
                  r.framework);
  return out;
}

// One row of the table; `name` also names the generated test.
struct Case {
  const char* name;
  const char* language;
  // Expected line numbers follow from the \n separators inside this literal, counted from 1.
  const char* text;
  // Empty when the text must yield no route, as for the ruby line or for decorators such as
  // @pytest.mark.get('x') and @cache.get('key').
  std::vector<std::string> expected;
};

// Parameterized over Case, so each table row runs as its own test.
class Routes : public ::testing::TestWithParam<Case> {};

// In the express case, app.get('port') yields nothing because its path has no leading "/". The
// calls on apiv1 and main count because those variables are assigned from express.Router() and
// express() earlier in the same text.
TEST_P(Routes, FindsExactlyTheDeclaredRoutes) {
  const Case& c = GetParam();
  // Comparing the vectors whole makes a missing, extra or reordered route fail.
  EXPECT_EQ(rows(c.language, c.text), c.expected);
}

const Case kCases[] = {
    {"flask",
     "python",
     "from flask import Flask\napp = Flask(__name__)\n\n@app.route('/users', methods=['GET', "
     "'POST'])\n"
     "def users():\n    pass\n\n@app.route(\"/health\")\n@login_required\ndef health():\n    "
     "pass\n\n"
     "@bp.delete('/users/<id>')\nasync def drop(id):\n    pass\n",
     {"GET /users users 4 flask", "POST /users users 4 flask", "GET /health health 8 flask",
      "DELETE /users/<id> drop 13 flask"}},
    {"fastapi",
     "python",
     "from fastapi import APIRouter\nrouter = APIRouter()\n\n@router.get(\n    "
     "\"/items/{item_id}\",\n"
     "    response_model=Item,\n)\nasync def read_item(item_id: int):\n    ...\n\n"
     "@router.api_route('/any', methods=['PUT'])\ndef anything():\n    ...\n",
     {"GET /items/{item_id} read_item 4 fastapi", "PUT /any anything 11 fastapi"}},
    {"python decorators that are not routes",
     "python",
     "@pytest.mark.get('x')\ndef test_a():\n    pass\n\n@cache.get('key')\ndef b():\n    pass\n\n"
     "@property\ndef c(self):\n    pass\n",
     {}},
    {"django",
     "python",
     "from django.urls import include, path, re_path\nfrom . import views\n\nurlpatterns = [\n"
     "    path('users/', views.user_list, name='users'),\n    re_path(r'^about/$', "
     "views.AboutView.as_view()),\n"
     "    path('api/', include('api.urls')),\n    path('inline/', lambda r: None),\n"
     "    path('done/', TemplateView.as_view(template_name='done.html'), name='done'),\n]\n",
     {"ANY users/ views.user_list 5 django", "ANY about/ views.AboutView 6 django",
      "ANY inline/ <anonymous> 8 django", "ANY done/ TemplateView 9 django"}},
    {"django rest framework router",
     "python",
     "from rest_framework import routers\n\nrouter = routers.DefaultRouter()\n"
     "router.register('items', views.ItemViewSet)\nrouter.register(\n    r'orders/',\n"
     "    OrderViewSet,\n    basename='order',\n)\nadmin.site.register(Item, ItemAdmin)\n",
     {"ANY items/ views.ItemViewSet 4 django", "ANY items/<pk>/ views.ItemViewSet 4 django",
      "ANY orders/ OrderViewSet 5 django", "ANY orders/<pk>/ OrderViewSet 5 django"}},
    {"express",
     "typescript",
     "import express from 'express';\nconst app = express();\nconst userRouter = "
     "express.Router();\n"
     "app.get('/health', health);\nuserRouter.post(\"/users\", auth, createUser);\n"
     "app.delete('/users/:id', async (req, res) => {\n  res.end();\n});\napp.all('*', notFound);\n"
     "const port = app.get('port');\naxios.get('/users', config);\nmap.get('/x', y);\n"
     "var apiv1 = express.Router();\nlet main = express(), other = 1;\n"
     "apiv1.get('/users', listUsers);\nmain.put('/users/:id', saveUser);\n",
     {"GET /health health 4 express", "POST /users createUser 5 express",
      "DELETE /users/:id <anonymous> 6 express", "ANY * notFound 9 express",
      "GET /users listUsers 15 express", "PUT /users/:id saveUser 16 express"}},
    {"spring",
     "java",
     "package com.acme;\n\n@RestController\n@RequestMapping(\"/api/orders\")\npublic class "
     "OrderController {\n"
     "  @GetMapping\n  public List<Order> list() { return null; }\n\n  @GetMapping(\"/{id}\")\n"
     "  public Order find(@PathVariable long id) { return null; }\n\n"
     "  @PostMapping(value = \"/\", consumes = \"application/json\")\n  public Order create(Order "
     "o) { return o; }\n\n"
     "  @RequestMapping(path = \"/bulk\", method = {RequestMethod.PUT, RequestMethod.PATCH})\n"
     "  public void bulk() {}\n}\n",
     {"GET /api/orders list 6 spring", "GET /api/orders/{id} find 9 spring",
      "POST /api/orders/ create 12 spring", "PUT /api/orders/bulk bulk 15 spring",
      "PATCH /api/orders/bulk bulk 15 spring"}},
    {"aspnet",
     "csharp",
     "namespace Shop {\n  [ApiController]\n  [Route(\"api/[controller]\")]\n  public class "
     "UsersController : ControllerBase {\n"
     "    [HttpGet]\n    public IActionResult List() => Ok();\n\n    [HttpGet(\"{id}\")]\n"
     "    public IActionResult Get(int id) => Ok();\n\n    [HttpPost]\n    [Route(\"create\")]\n"
     "    public IActionResult Create() => Ok();\n\n    [Route(\"/ping\")]\n    public string "
     "Ping() => \"pong\";\n  }\n}\n"
     "app.MapGet(\"/hello\", () => \"hi\");\napp.MapPost(\"/items\", CreateItem);\n"
     "app.MapGet(\"api/catalog-items/{id:int}\", GetItem);\nmapper.Map(\"not a route\", x);\n",
     {"GET /api/Users List 5 aspnet", "GET /api/Users/{id} Get 8 aspnet",
      "POST /api/Users/create Create 11 aspnet", "ANY /ping Ping 15 aspnet",
      "GET /hello <anonymous> 19 aspnet", "POST /items CreateItem 20 aspnet",
      "GET /api/catalog-items/{id:int} GetItem 21 aspnet"}},
    {"net/http and gorilla",
     "go",
     "package main\n\nimport \"net/http\"\n\nfunc main() {\n\thttp.HandleFunc(\"/hello\", hello)\n"
     "\tmux.HandleFunc(\"POST /items/{id}\", createItem)\n\tr.HandleFunc(\"/users\", "
     "users).Methods(\"GET\", \"PUT\")\n"
     "\thttp.Handle(\"/static/\", http.FileServer(dir))\n\tresp, _ := http.Get(\"/x\")\n}\n",
     {"ANY /hello hello 6 net/http", "POST /items/{id} createItem 7 net/http",
      "GET /users users 8 net/http", "PUT /users users 8 net/http",
      "ANY /static/ <anonymous> 9 net/http"}},
    {"gin",
     "go",
     "import \"github.com/gin-gonic/gin\"\n\nfunc routes(r *gin.Engine) {\n\tr.GET(\"/ping\", "
     "ping)\n"
     "\tv1.POST(\"/login\", auth, handlers.Login)\n\tr.Any(\"/proxy\", proxy)\n}\n",
     {"GET /ping ping 4 gin", "POST /login handlers.Login 5 gin", "ANY /proxy proxy 6 gin"}},
    {"gin groups, nested",
     "go",
     "package api\n\nimport \"github.com/gin-gonic/gin\"\n\nfunc routes(r *gin.Engine) {\n"
     "\tv1 := r.Group(\"/v1\")\n\t{\n\t\tv1.POST(\"/users\", createUser)\n"
     "\t\tadmin := v1.Group(\"/admin\")\n\t\tadmin.GET(\"/stats\", stats)\n\t}\n"
     "\tr.GET(\"/ping\", ping)\n}\n",
     {"POST /v1/users createUser 8 gin", "GET /v1/admin/stats stats 10 gin",
      "GET /ping ping 12 gin"}},
    {"echo, net/http and gin in one file",
     "go",
     "package main\n\nimport (\n\t\"net/http\"\n\n\t\"github.com/gin-gonic/gin\"\n"
     "\tlecho \"github.com/labstack/echo/v4\"\n)\n\nfunc main() {\n\te := lecho.New()\n"
     "\tg := e.Group(\"/admin\")\n\tg.GET(\"/users\", listUsers)\n"
     "\thttp.HandleFunc(\"/health\", health)\n\tr := gin.Default()\n\tr.GET(\"/ping\", ping)\n}\n",
     {"GET /admin/users listUsers 13 echo", "ANY /health health 14 net/http",
      "GET /ping ping 16 gin"}},
    {"chi routes and groups",
     "go",
     "package main\n\nimport \"github.com/go-chi/chi/v5\"\n\nfunc router() {\n"
     "\tr := chi.NewRouter()\n\tr.Get(\"/\", index)\n"
     "\tr.Route(\"/articles\", func(r chi.Router) {\n\t\tr.Post(\"/\", create)\n"
     "\t\tr.Route(\"/{id}\", func(r chi.Router) {\n\t\t\tr.Get(\"/\", get)\n\t\t})\n\t})\n"
     "\tr.Group(func(r chi.Router) {\n\t\tr.Delete(\"/x\", del)\n\t})\n"
     "\tr.Get(\"/after\", after)\n}\n",
     {"GET / index 7 chi", "POST /articles/ create 9 chi", "GET /articles/{id}/ get 11 chi",
      "DELETE /x del 15 chi", "GET /after after 17 chi"}},
    {"other languages", "ruby", "get '/x', to: 'a#b'\n", {}},
    {"python docstrings and comments",
     "python",
     "from flask import Flask\n\n\ndef make():\n    \"\"\"Usage:\n\n        @app.route('/doc')\n"
     "        def doc():\n            pass\n    \"\"\"\n\n\n# @app.get('/old')\n"
     "@app.get('/real')\ndef real():\n    pass\n",
     {"GET /real real 14 flask"}},
    {"script comments and strings",
     "javascript",
     "// app.get('/old', h)\n/*\n app.post('/doc', h)\n */\nconst s = \"app.get('/str', h)\";\n"
     "const t = `\n app.put('/tpl', h)\n`;\napp.get('/real', h); // app.get('/tail', h)\n",
     {"GET /real h 9 express"}},
    {"script regular expressions and template substitutions",
     "javascript",
     "const clean = (p) => p.replace(/\\/*$/, \"\");\napp.get('/a', a);\n"
     "if (/'[/]/.test(s)) app.get('/b', b);\nconst half = total / 2; app.get('/c', c);\n"
     "const pattern = `${dir}/${sub ? `${sub}/*` : \"*\"}`;\napp.get('/d', d);\n"
     "const doc = `${title}\n app.put('/tpl', h)\n`;\napp.get('/e', e);\n",
     {"GET /a a 2 express", "GET /b b 3 express", "GET /c c 4 express", "GET /d d 6 express",
      "GET /e e 10 express"}},
    {"javadoc",
     "java",
     "/**\n * @GetMapping(\"/doc\")\n */\n@RestController\nclass C {\n  @GetMapping(\"/real\")\n"
     "  public String real() { return \"\"; }\n}\n",
     {"GET /real real 6 spring"}},
};

// gtest accepts only letters, digits and underscores in a parameter's test name, so every other
// character becomes '_'. For example, "gin groups, nested" becomes gin_groups__nested, and case
// names must stay distinct after this mapping.
INSTANTIATE_TEST_SUITE_P(Frameworks, Routes, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  // The cast to unsigned char keeps std::isalnum defined for bytes above 127.
  for (char c : std::string(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
});

}  // namespace
}  // namespace talmeq_ostrel::routes
