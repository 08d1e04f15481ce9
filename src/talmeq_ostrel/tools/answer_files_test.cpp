// Whole answers kept beside the index for the command line: every page cut from a kept answer is
// the page worked out afresh, byte for byte; a refresh that writes forgets them; a kept file that
// is cut short, damaged, of another generation or too old is worked out again.

#include "talmeq_ostrel/tools/answer_files.hpp"

#include <map>

#include <gtest/gtest.h>

#include "support/ostrel_fixture.hpp"
#include "support/ostrel_shop_fixture.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::answer_files {
namespace {

namespace fs = std::filesystem;
using plovet::testing::TempDir;

class Kept : public ::testing::Test {
 protected:
  void SetUp() override {
    plovet::testing::make_ostrel_shop(dir_.path());
    indexer::refresh_locked(dir_.path());
  }
  // One page through the kept answers, and the same page worked out afresh.
  std::pair<std::string, std::string> page(const char* tool, Value arguments, long long limit,
                                           long long offset) {
    const engine::Tool& t = *engine::find_tool(tool);
    arguments["limit"] = limit;
    arguments["offset"] = offset;
    Value checked = engine::args_from_json(t, arguments);
    auto db = store::Db::open(dir_.path(), false);
    return {engine::to_json(answer_files::call(t, {db, dir_.path()}, checked)),
            engine::to_json(engine::call(t, {db, dir_.path()}, checked))};
  }
  std::size_t kept_files() {
    std::error_code ec;
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e :
         fs::directory_iterator(store::index_dir(dir_.path()) / "answers", ec))
      ++n;
    return n;
  }
  // Makes get-hotspots' answer differ from the last one, the index unchanged: a new commit.
  void change_a_file_unseen() {
    fs::path app = dir_.path() / "src/api/app.py";
    plovet::testing::write_file(app, "# early\n" + plovet::testing::read_file(app));
    plovet::testing::commit_dated(dir_.path(), "early", 0);
  }
  TempDir dir_;
};

TEST_F(Kept, EveryPageIsThePageWorkedOutAfresh) {
  struct Query {
    const char* tool;
    Value arguments;
  };
  const Query queries[] = {
      {"list-files", Value::object()},          {"search-symbols", {{"query", "%"}}},
      {"search-code", {{"query", "return"}}},   {"get-hotspots", Value::object()},
      {"get-references", {{"fqn", "Product"}}}, {"get-dead-code", Value::object()},
      {"get-api-endpoints", Value::object()},
  };
  for (const auto& q : queries) {
    for (long long offset = 0; offset <= 8; offset += 2) {
      auto [kept, afresh] = page(q.tool, q.arguments, 2, offset);
      ASSERT_EQ(kept, afresh) << q.tool << " offset " << offset;
    }
  }
  EXPECT_GE(kept_files(), 5u);  // every query of more than one page keeps its answer
  EXPECT_LE(kept_files(), 8u);  // at most eight kept at once
}

// search-code reads the files at query time: a later page is cut from its first items, kept from
// the second page on, until a refresh writes (a file changed unseen shows the kept answer). In a
// longer answer the pages among the first items are cut from them, a page beyond them is worked
// out alone, and every page is the page worked out afresh; so for a tool that pages in SQL.
TEST_F(Kept, ALaterPageOfATextSearchIsCutFromItsFirstItemsKept) {
  const Value search = {{"query", "return"}};
  page("search-code", search, 1, 0);
  EXPECT_EQ(kept_files(), 0u);  // a first page alone costs no more than itself
  auto [second, second_afresh] = page("search-code", search, 1, 1);
  EXPECT_EQ(second, second_afresh);
  ASSERT_EQ(kept_files(), 1u);
  fs::path app = dir_.path() / "src/api/app.py";
  plovet::testing::write_file(app, plovet::testing::read_file(app) + "return_value = 1\n");
  auto [kept, now] = page("search-code", search, 1, 1);
  EXPECT_EQ(kept, second);
  EXPECT_NE(now, second);

  // A tool that pages in SQL keeps the first items of a long list in the same way.
  std::string many;
  for (int i = 0; i < 10005; ++i)
    many += "def many_" + std::to_string(i) + "():\n    return " + std::to_string(i) + "\n";
  plovet::testing::write_file(dir_.path() / "src/many.py", many);
  indexer::refresh_locked(dir_.path());
  EXPECT_EQ(kept_files(), 0u);
  for (const auto& [tool, query] : {std::pair{"search-code", search},
                                    std::pair{"search-symbols", Value{{"query", "many_%"}}}}) {
    for (long long offset : {1, 500, 9998, 9999, 10004, 10010}) {
      auto [served, afresh] = page(tool, query, 2, offset);
      EXPECT_EQ(served, afresh) << tool << " " << offset;
    }
  }
  ASSERT_EQ(kept_files(), 2u);
  for (const auto& entry : fs::directory_iterator(store::index_dir(dir_.path()) / "answers")) {
    std::string head = plovet::testing::read_file(entry.path());
    head.resize(head.find('\n'));
    EXPECT_NE(head.find("\"items\":10000,"), std::string::npos) << head;
    EXPECT_NE(head.find("\"total\":"), std::string::npos) << head;
  }
}

TEST_F(Kept, ALaterPageIsCutFromTheKeptAnswerUntilARefreshWrites) {
  auto [first, first_afresh] = page("get-hotspots", Value::object(), 1, 0);
  EXPECT_EQ(first, first_afresh);
  ASSERT_EQ(kept_files(), 1u);
  change_a_file_unseen();
  // The index has not seen the change: the kept answer serves, though the file reads anew.
  auto [kept, now] = page("get-hotspots", Value::object(), 1, 0);
  EXPECT_EQ(kept, first);
  EXPECT_NE(now, first);

  indexer::refresh_locked(dir_.path());
  EXPECT_EQ(kept_files(), 0u);
  auto [after, afresh] = page("get-hotspots", Value::object(), 1, 0);
  EXPECT_EQ(after, afresh);
  EXPECT_EQ(after, now);
}

TEST_F(Kept, AFileCutShortOfAnotherGenerationOrTooOldIsNotUsed) {
  struct Case {
    const char* name;
    void (*spoil)(std::string& head, std::string& items);
  };
  const Case cases[] = {
      {"cut short", [](std::string&, std::string& items) { items.resize(items.find('\n') + 1); }},
      {"generation",
       [](std::string& head, std::string&) {
         head.replace(head.find("\"generation\":\"") + 14, 1, "9");
       }},
      {"old",
       [](std::string& head, std::string&) {
         size_t at = head.find("\"made\":") + 7;
         head.replace(at, head.find(',', at) - at, "1000");
       }},
      {"damaged item", [](std::string&, std::string& items) { items[0] = '#'; }},
      {"head member of another type",
       [](std::string& head, std::string&) {
         size_t at = head.find("\"made\":") + 7;
         head.replace(at, head.find(',', at) - at, "\"now\"");
       }},
  };
  for (const auto& c : cases) {
    indexer::refresh_locked(dir_.path(), {.full = true});
    page("get-hotspots", Value::object(), 1, 0);
    fs::path file = fs::directory_iterator(store::index_dir(dir_.path()) / "answers")->path();
    std::string text = plovet::testing::read_file(file);
    std::string head = text.substr(0, text.find('\n')), items = text.substr(head.size() + 1);
    c.spoil(head, items);
    plovet::testing::write_file(file, head + "\n" + items);
    change_a_file_unseen();
    auto [served, afresh] = page("get-hotspots", Value::object(), 1, 0);
    EXPECT_EQ(served, afresh) << c.name;
  }
}

// The names and contents of the files in `dir`.
std::map<std::string, std::string> files_in(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(dir))
    files[entry.path().filename()] = plovet::testing::read_file(entry.path());
  return files;
}

// Links and files planted where the kept answers go (a committed `.talmeq-ostrel/answers`, say):
// nothing outside the answers folder is written or removed, no entry of another's is removed, and
// every page is still the page worked out afresh.
TEST_F(Kept, PlantedLinksAndFilesAreNeverFollowedOrRemoved) {
  TempDir outside;
  for (const char* name : {"notes.txt", "id_rsa", "0123456789abcdef", "0123456789abcdef.42.tmp",
                           "fedcba9876543210", "a", "b", "c", "d", "e", "f", "g"})
    plovet::testing::write_file(outside / name, std::string("content of ") + name);
  const auto outside_files = files_in(outside.path());
  const fs::path answers = store::index_dir(dir_.path()) / "answers";
  enum class Plant { FolderLink, PlainFile, ForeignEntries };
  for (Plant plant : {Plant::FolderLink, Plant::PlainFile, Plant::ForeignEntries}) {
    SCOPED_TRACE(static_cast<int>(plant));
    fs::remove_all(answers);
    if (plant == Plant::FolderLink) fs::create_directory_symlink(outside.path(), answers);
    if (plant == Plant::PlainFile) plovet::testing::write_file(answers, "not a folder");
    for (long long offset : {0, 1, 2}) {
      for (const char* tool : {"get-hotspots", "list-files"}) {
        auto [served, afresh] = page(tool, Value::object(), 1, offset);
        EXPECT_EQ(served, afresh) << tool;
      }
    }
    if (plant == Plant::ForeignEntries) {
      // Links in place of the kept answers, pointing at an outside file, and someone else's file.
      for (const auto& [name, text] : files_in(answers)) {
        fs::remove(answers / name);
        fs::create_symlink(outside / "id_rsa", answers / name);
      }
      plovet::testing::write_file(answers / "notes.txt", "mine");
      for (long long offset : {0, 1}) {
        for (const char* tool : {"get-hotspots", "list-files"}) {
          auto [served, afresh] = page(tool, Value::object(), 1, offset);
          EXPECT_EQ(served, afresh) << tool;
        }
      }
    }
    plovet::testing::write_file(dir_.path() / "src/new_module.py", "def new():\n    pass\n");
    indexer::refresh_locked(dir_.path());
    EXPECT_EQ(files_in(outside.path()), outside_files);
    if (plant == Plant::PlainFile) EXPECT_EQ(plovet::testing::read_file(answers), "not a folder");
    if (plant == Plant::ForeignEntries) EXPECT_EQ(files_in(answers).size(), 1u);
  }
}

}  // namespace
}  // namespace talmeq_ostrel::answer_files
