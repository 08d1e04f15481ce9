// A refresh in proportion to change: a bulk refresh (more changed files than the symbol indexes
// are kept up for) leaves what a full index writes, and so does a refresh that resolves only
// the imports its change can move.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ostrel_fixture.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::indexer {
namespace {

namespace fs = std::filesystem;
using plovet::testing::TempDir;
using plovet::testing::write_file;
using store::Db;

// Every row of the store in a form without row ids, in a fixed order.
std::vector<std::string> dump(const fs::path& root) {
  Db db = Db::open(root, false);
  std::vector<std::string> rows;
  const char* queries[] = {
      "SELECT path, language, component, symbol_count, is_test FROM files ORDER BY path",
      "SELECT f.path, s.name, s.fqn, s.kind, s.line FROM symbols s JOIN files f ON f.id = "
      "s.file_id ORDER BY 1, 5, 3",
      "SELECT s.fqn, i.position, i.parent FROM inherits i JOIN symbols s ON s.id = i.symbol_id "
      "ORDER BY 1, 2",
      "SELECT f.path, i.module, i.line, coalesce(r.path, '-'), i.external FROM imports i JOIN "
      "files f ON f.id = i.file_id LEFT JOIN files r ON r.id = i.resolved_file_id ORDER BY 1, 3",
      "SELECT f.path, o.name, o.count FROM occurrences o JOIN files f ON f.id = o.file_id "
      "ORDER BY 1, 2",
      "SELECT COUNT(*) FROM pragma_foreign_key_check",
  };
  for (const char* sql : queries) {
    auto q = db.prepare(sql);
    while (q.step()) {
      std::string row;
      for (int c = 0; c < 5; ++c) row += q.text_at(c) + "|";
      rows.push_back(row);
    }
  }
  return rows;
}

std::string module_text(int i, int version) {
  return "from .m" + std::to_string(i > 0 ? i - 1 : 0) + " import f\n\n" + "class C" +
         std::to_string(i) + "(Base):\n    def f(self):\n        return " +
         std::to_string(version) + "\n\ndef f():\n    return C" + std::to_string(i) + "()\n";
}

TEST(RefreshScale, ABulkRefreshLeavesWhatAFullIndexWrites) {
  TempDir dir;
  const int files = 620;  // more than a refresh keeps the symbol indexes up for
  for (int i = 0; i < files; ++i)
    write_file(dir / ("pkg" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".py"),
               module_text(i, 1));
  refresh_locked(dir.path());
  for (int i = 0; i < files; ++i) {
    fs::path file = dir / ("pkg" + std::to_string(i % 7) + "/m" + std::to_string(i) + ".py");
    if (i % 50 == 3)
      fs::remove(file);
    else
      write_file(file, module_text(i, 2) + "\nclass Extra" + std::to_string(i) + ":\n    pass\n");
  }
  write_file(dir / "pkg0/new.py", module_text(1000, 3));
  Report r = refresh_locked(dir.path());
  ASSERT_GT(r.changed, 500u);
  ASSERT_EQ(r.added, 1u);
  std::vector<std::string> refreshed = dump(dir.path());
  refresh_locked(dir.path(), {.full = true});
  EXPECT_EQ(refreshed, dump(dir.path()));
}

// A refresh resolves again only the imports whose resolution its change can move (those of the
// files it re-read, or all of them when a file comes or goes or a file that shapes resolution
// changes); whatever the change, the imports then resolve as a full index resolves them.
TEST(RefreshScale, EveryRefreshResolvesImportsAsAFullIndexDoes) {
  TempDir dir;
  write_file(dir / "pkg/b.py", "def helper():\n    pass\n");
  write_file(dir / "pkg/a.py", "from .b import helper\n");
  write_file(dir / "pkg/c.py", "from .b import helper\nfrom .e import later\n");
  write_file(dir / "go.mod", "module example.com/shop\n");
  write_file(dir / "main.go", "package main\n\nimport \"example.com/shop/lib\"\n");
  write_file(dir / "lib/lib.go", "package lib\n");
  write_file(dir / "native/Makefile", "CFLAGS = -I../vendor/x\n");
  write_file(dir / "native/main.c", "#include <config.h>\n");
  write_file(dir / "vendor/x/config.h", "#define X 1\n");
  write_file(dir / "vendor/y/config.h", "#define Y 1\n");
  refresh_locked(dir.path());
  struct Step {
    const char* name;
    std::function<void()> change;
  };
  const Step steps[] = {
      {"content of an importing file",
       [&] { write_file(dir / "pkg/a.py", "from .b import helper\n\nx = 1\n"); }},
      {"a file an import names added",
       [&] { write_file(dir / "pkg/e.py", "def later():\n    pass\n"); }},
      {"a file an import resolved to removed", [&] { fs::remove(dir / "pkg/b.py"); }},
      {"the module path in go.mod",
       [&] { write_file(dir / "go.mod", "module example.com/other\n"); }},
      {"the include folders of a Makefile",
       [&] { write_file(dir / "native/Makefile", "CFLAGS = -I../vendor/y\n"); }},
  };
  for (const auto& step : steps) {
    step.change();
    refresh_locked(dir.path());
    std::vector<std::string> refreshed = dump(dir.path());
    refresh_locked(dir.path(), {.full = true});
    EXPECT_EQ(refreshed, dump(dir.path())) << step.name;
  }
}

}  // namespace
}  // namespace talmeq_ostrel::indexer
