// Statements of the store: a text bound without a copy is stored as it was when the row was
// written, whatever becomes of the caller's string afterwards.

#include <gtest/gtest.h>

#include "support/test_support.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::store {
namespace {

using plovet::testing::TempDir;

TEST(Stmt, TextsBoundUnchangedAreStoredAsTheyWereWhenTheRowWasWritten) {
  TempDir dir;
  Db db = Db::create_apart(dir.path());
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""}, {"plain", "name"}, {"spaced", "a b"}, {"beyond ASCII", "\xC3\xBC\xC3\xA9"}};
  {
    Stmt insert = db.prepare("INSERT INTO meta(key, value) VALUES(?1, ?2)");
    for (const auto& [key, value] : cases) {
      std::string text = value;
      insert.bind(1, key).bind_unchanged(2, text).run();
      text.assign("overwritten");
    }
  }
  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    Stmt q = db.prepare("SELECT value, typeof(value) FROM meta WHERE key = ?1");
    q.bind(1, key);
    ASSERT_TRUE(q.step());
    EXPECT_EQ(q.text_at(0), value);
    EXPECT_EQ(q.text_at(1), "text");
  }
}

TEST(Stmt, TextViewsHoldWhatTextsCopy) {
  TempDir dir;
  Db db = Db::create_apart(dir.path());
  Stmt q = db.prepare(
      "SELECT 'name', '', NULL, 42, CAST(x'C3BC00C3A9' AS TEXT) UNION ALL "
      "SELECT 'second row', 'b', 'c', -1, 'd'");
  while (q.step()) {
    for (int column = 0; column < 5; ++column) {
      SCOPED_TRACE(column);
      EXPECT_EQ(std::string(q.text_view_at(column)), q.text_at(column));
    }
  }
}

}  // namespace
}  // namespace talmeq_ostrel::store
