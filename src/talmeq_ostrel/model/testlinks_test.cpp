// Links by test-file name on small repositories: which of several tests of one name a file gets,
// and tests named after C files in another language or in a folder of unit tests.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::testlinks {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;
using plovet::testing::RepoFiles;

// Django-style apps that each hold a tests/test_models.py (one app has none), a library with a
// top-level tests tree, and a module with tests of its name both in its own package and at the
// top.
RepoFiles apps_repo() {
  return {
      {"site/app_a/__init__.py", ""},
      {"site/app_a/models.py", "class A:\n    pass\n"},
      {"site/app_a/tests/__init__.py", ""},
      {"site/app_a/tests/test_models.py", "def test_a():\n    pass\n"},
      {"site/app_b/__init__.py", ""},
      {"site/app_b/models.py", "class B:\n    pass\n"},
      {"site/app_b/tests/__init__.py", ""},
      {"site/app_b/tests/test_models.py", "def test_b():\n    pass\n"},
      {"site/app_c/__init__.py", ""},
      {"site/app_c/models.py", "class C:\n    pass\n"},
      {"lib/shop/cart.py", "class Cart:\n    pass\n"},
      {"lib/shop/pricing.py", "def price():\n    return 1\n"},
      {"lib/shop/tests/test_pricing.py", "def test_price():\n    pass\n"},
      {"tests/unit/test_cart.py", "def test_cart():\n    pass\n"},
      {"tests/unit/test_pricing.py", "def test_price_again():\n    pass\n"},
  };
}

// A C server whose tests are Tcl scripts under tests/ (with helpers, data and a C test module
// beside them) and C unit tests named test_x.c in a folder of the sources.
RepoFiles c_server_repo() {
  return {
      {"src/acl.c", "int acl_check(void) { return 0; }\n"},
      {"src/server.c", "int main(void) { return 0; }\n"},
      {"src/util.c", "int util_len(const char *s) { return 0; }\n"},
      {"src/ziplist.c", "int ziplist_len(void) { return 0; }\n"},
      {"src/unit/test_ziplist.c", "int test_ziplist_len(void) { return 0; }\n"},
      {"tests/unit/acl.tcl", "start_server {} {\n  test {ACL} { r ACL WHOAMI }\n}\n"},
      {"tests/support/util.tcl", "proc wait_for {} {}\n"},
      {"tests/modules/server.c", "int RedisModule_OnLoad(void) { return 0; }\n"},
      {"tests/unit/ziplist.json", "{}\n"},
      {"tests/assets/acl.conf", "user default on\n"},
  };
}

V naming_tests(const IndexedRepo& repo, const char* path) {
  auto answer = repo.query("get-tests-for", {{"path", path}, {"include_indirect", false}});
  V out;
  for (const auto& t : answer["tests"])
    if (t["relationship"] == "naming") out.push_back(t["path"].get<std::string>());
  return out;
}

V naming_code(const IndexedRepo& repo, const char* path) {
  auto answer = repo.query("get-code-for-test", {{"path", path}});
  V out;
  for (const auto& c : answer["covers"])
    if (c["relationship"] == "naming") out.push_back(c["path"].get<std::string>());
  return out;
}

struct Case {
  const char* code;
  V tests;
};

TEST(TestLinksByName, OnlyTheNearestTestsOfTheSameSubtree) {
  IndexedRepo repo(apps_repo());
  const Case cases[] = {
      {"site/app_a/models.py", {"site/app_a/tests/test_models.py"}},
      {"site/app_b/models.py", {"site/app_b/tests/test_models.py"}},
      {"site/app_c/models.py", {}},
      {"lib/shop/cart.py", {"tests/unit/test_cart.py"}},
      {"lib/shop/pricing.py", {"lib/shop/tests/test_pricing.py"}},
  };
  for (const auto& c : cases) EXPECT_EQ(naming_tests(repo, c.code), c.tests) << c.code;
  EXPECT_EQ(naming_code(repo, "site/app_b/tests/test_models.py"), V{"site/app_b/models.py"});
  EXPECT_EQ(naming_code(repo, "tests/unit/test_pricing.py"), V{});
}

TEST(TestLinksByName, CTestsInAnotherLanguageOrAUnitFolder) {
  IndexedRepo repo(c_server_repo());
  const Case cases[] = {
      {"src/acl.c", {"tests/unit/acl.tcl"}},
      {"src/ziplist.c", {"src/unit/test_ziplist.c"}},
      {"src/util.c", {}},
      {"src/server.c", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(naming_tests(repo, c.code), c.tests) << c.code;
  EXPECT_EQ(naming_code(repo, "tests/unit/acl.tcl"), V{"src/acl.c"});
  EXPECT_EQ(naming_code(repo, "src/unit/test_ziplist.c"), V{"src/ziplist.c"});
  EXPECT_EQ(naming_code(repo, "tests/support/util.tcl"), V{});
}

// Same-named classes of several namespaces (Rails models, PHP services) whose tests mirror their
// folders, and an Android module whose instrumented tests sit in src/androidTest/.
TEST(TestLinksByName, TheTestOfTheSameNamespaceNeverOneOfAnother) {
  IndexedRepo repo({
      {"app/models/account/syncer.rb", "class Account::Syncer\nend\n"},
      {"app/models/family/syncer.rb", "class Family::Syncer\nend\n"},
      {"app/models/plaid/syncer.rb", "class Plaid::Syncer\nend\n"},
      {"test/models/account/syncer_test.rb", "class Account::SyncerTest\nend\n"},
      {"test/models/family/syncer_test.rb", "class Family::SyncerTest\nend\n"},
      {"app/Services/Billing/Invoice.php", "<?php\n\nclass Invoice {}\n"},
      {"app/Services/Shop/Invoice.php", "<?php\n\nclass Invoice {}\n"},
      {"tests/Unit/Services/Billing/InvoiceTest.php", "<?php\n\nclass InvoiceTest {}\n"},
      {"app/src/main/java/com/x/Feed.kt", "package com.x\n\nclass Feed\n"},
      {"app/src/androidTest/java/com/x/FeedTest.kt", "package com.x\n\nclass FeedTest\n"},
  });
  const Case cases[] = {
      {"app/models/account/syncer.rb", {"test/models/account/syncer_test.rb"}},
      {"app/models/family/syncer.rb", {"test/models/family/syncer_test.rb"}},
      {"app/models/plaid/syncer.rb", {}},
      {"app/Services/Billing/Invoice.php", {"tests/Unit/Services/Billing/InvoiceTest.php"}},
      {"app/Services/Shop/Invoice.php", {}},
      {"app/src/main/java/com/x/Feed.kt", {"app/src/androidTest/java/com/x/FeedTest.kt"}},
  };
  for (const auto& c : cases) EXPECT_EQ(naming_tests(repo, c.code), c.tests) << c.code;
  EXPECT_EQ(naming_code(repo, "test/models/family/syncer_test.rb"),
            V{"app/models/family/syncer.rb"});
}

// A library whose package `__init__.py` takes every module's names and whose tests all import the
// package: a module's direct tests come first and are marked; of the tests that reach it only
// through the package, those naming one of its symbols are indirect, the others counted apart.
TEST(TestLinks, IndirectTestsThroughAPackageNameTheFile) {
  IndexedRepo repo({
      {"graphs/__init__.py", "from graphs.planarity import *\nfrom graphs.flow import *\n"},
      {"graphs/planarity.py", "def check_planarity(g):\n    return True\n"},
      {"graphs/flow.py", "def max_flow(g):\n    return 0\n"},
      {"graphs/uses.py", "from graphs.planarity import check_planarity\n"},
      {"graphs/tests/test_planarity.py",
       "import graphs as nx\n\n\ndef test_it():\n    assert nx.check_planarity(1)\n"},
      {"graphs/tests/test_flow.py",
       "import graphs as nx\n\n\ndef test_flow():\n    assert nx.max_flow(1) == 0\n"},
      {"graphs/tests/test_drawing.py",
       "import graphs as nx\n\n\ndef test_draw():\n    assert nx.check_planarity(2)\n"},
      {"graphs/tests/test_uses.py", "from graphs.uses import check_planarity\n"},
  });
  auto answer = repo.query("get-tests-for", {{"path", "graphs/planarity.py"}});
  V tests;
  for (const auto& t : answer["tests"])
    tests.push_back(t["path"].get<std::string>() + " " + t["relationship"].get<std::string>() +
                    (t["direct"] == true ? " direct" : ""));
  EXPECT_EQ(tests,
            (V{"graphs/tests/test_planarity.py naming direct",
               "graphs/tests/test_drawing.py indirect", "graphs/tests/test_uses.py indirect"}));
  EXPECT_EQ(answer["indirect_through_packages"], 1);
}

}  // namespace
}  // namespace talmeq_ostrel::testlinks
