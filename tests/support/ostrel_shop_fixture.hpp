#pragma once
// A small Python shop with a known structure, for the code-index tool's graph, test and usage
// tools:
// - components src/shop, src/reports and src/api (first-level folders under src/), and tests;
// - an import cycle between two files (src/shop/cart.py <-> src/shop/pricing.py) and one between
//   two components (shop -> reports through cart.py, reports -> shop through summary.py), with
//   no other cycle;
// - a class hierarchy three deep: Entity <- Product <- DigitalProduct; ApiError extends the
//   outside class Exception;
// - one test per module under tests/, each importing its module;
// - compute_price called from two places (pricing.total and Cart.preview), unused_discount
//   called from nowhere;
// - three decorated Flask route handlers, never called, and three routes.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/tools/engine.hpp"

namespace plovet::testing {

using ShopFiles = std::vector<std::pair<std::string, std::string>>;

// The shop package: models with a hierarchy, a cart, pricing.
inline ShopFiles ostrel_shop_package() {
  return {
      {"src/shop/__init__.py", ""},
      {"src/shop/models.py",
       "class Entity:\n"
       "    def describe(self):\n"
       "        return \"entity\"\n"
       "\n"
       "\n"
       "class Product(Entity):\n"
       "    def price(self):\n"
       "        return 10\n"
       "\n"
       "\n"
       "class DigitalProduct(Product):\n"
       "    def price(self):\n"
       "        return 5\n"},
      {"src/shop/cart.py",
       "from .models import Product\n"
       "from .pricing import total, compute_price\n"
       "from reports.summary import summarize\n"
       "\n"
       "\n"
       "class Cart:\n"
       "    def __init__(self):\n"
       "        self.items = []\n"
       "\n"
       "    def add(self, product: Product):\n"
       "        self.items.append(product)\n"
       "\n"
       "    def preview(self):\n"
       "        return [compute_price(p) for p in self.items]\n"
       "\n"
       "    def checkout(self):\n"
       "        summarize(self.items)\n"
       "        return total(self.items)\n"},
      {"src/shop/pricing.py",
       "from .cart import Cart\n"
       "\n"
       "\n"
       "def total(items):\n"
       "    if isinstance(items, Cart):\n"
       "        items = items.items\n"
       "    return sum(compute_price(i) for i in items)\n"
       "\n"
       "\n"
       "def compute_price(item):\n"
       "    return item.price()\n"
       "\n"
       "\n"
       "def unused_discount(item):\n"
       "    return 0\n"},
  };
}

// The reports and the web application over the shop, and its settings.
inline ShopFiles ostrel_shop_apps() {
  return {
      {"src/reports/__init__.py", ""},
      {"src/reports/summary.py",
       "from shop.models import Product\n"
       "\n"
       "\n"
       "def summarize(products):\n"
       "    return [p for p in products if isinstance(p, Product)]\n"},
      {"src/api/__init__.py", ""},
      {"src/api/app.py",
       "from flask import Flask\n"
       "from shop.cart import Cart\n"
       "\n"
       "app = Flask(__name__)\n"
       "\n"
       "\n"
       "class ApiError(Exception):\n"
       "    pass\n"
       "\n"
       "\n"
       "@app.route(\"/cart\")\n"
       "def show_cart():\n"
       "    return Cart().preview()\n"
       "\n"
       "\n"
       "@app.post(\"/cart\")\n"
       "def add_to_cart():\n"
       "    raise ApiError(\"not yet\")\n"
       "\n"
       "\n"
       "@app.get(\"/health\")\n"
       "def health():\n"
       "    return \"ok\"\n"},
      {"src/api/settings.yaml", "debug: false\n"},
  };
}

// One test module per source module.
inline ShopFiles ostrel_shop_tests() {
  return {
      {"tests/test_models.py",
       "from shop.models import DigitalProduct\n\n\ndef test_describe():\n"
       "    assert DigitalProduct().describe() == \"entity\"\n"},
      {"tests/test_cart.py",
       "from shop.cart import Cart\n\n\ndef test_checkout():\n    cart = Cart()\n    cart.add(1)\n"
       "    assert cart.preview() == []\n    assert cart.checkout() == 0\n"},
      {"tests/test_pricing.py",
       "from shop.pricing import total\n\n\ndef test_total():\n    assert total([]) == 0\n"},
      {"tests/test_summary.py",
       "from reports.summary import summarize\n\n\ndef test_summarize():\n"
       "    assert summarize([]) == []\n"},
      {"tests/test_app.py", "from api.app import app\n\n\ndef test_app():\n    assert app\n"},
  };
}

// Every file of the shop, with its content.
inline const ShopFiles& ostrel_shop_files() {
  static const ShopFiles files = [] {
    ShopFiles all;
    for (auto part : {ostrel_shop_package, ostrel_shop_apps, ostrel_shop_tests})
      for (auto& file : part()) all.push_back(std::move(file));
    return all;
  }();
  return files;
}

// The shop in `dir`, committed.
inline void make_ostrel_shop(const fs::path& dir) {
  init_repo(dir, "main", false);
  for (const auto& [path, content] : ostrel_shop_files()) write_file(dir / path, content);
  git(dir, {"add", "-A"});
  git(dir, {"commit", "-q", "-m", "shop"});
}

// A suite over the shop, indexed once: its tests only read it. query() runs a tool in process
// on arguments as the daemon takes them, checked as the engine checks them.
class ShopTools : public ::testing::Test {
 protected:
  using Value = talmeq_ostrel::engine::Value;

  static void SetUpTestSuite() {
    dir_ = new TempDir;
    make_ostrel_shop(dir_->path());
    talmeq_ostrel::indexer::refresh_locked(dir_->path());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static Value query(const char* tool, const Value& arguments = Value::object()) {
    namespace engine = talmeq_ostrel::engine;
    const engine::Tool* t = engine::find_tool(tool);
    auto db = talmeq_ostrel::store::Db::open(dir_->path(), false);
    return engine::call(*t, {db, dir_->path()}, engine::args_from_json(*t, arguments));
  }
  // The member `key` of each item.
  static std::vector<std::string> column(const Value& items, const char* key) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.at(key).get<std::string>());
    return out;
  }
  // "path relationship" of each {path, relationship} record.
  static std::vector<std::string> links(const Value& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
      out.push_back(item.at("path").get<std::string>() + " " +
                    item.at("relationship").get<std::string>());
    return out;
  }
  static inline TempDir* dir_ = nullptr;
};

}  // namespace plovet::testing
