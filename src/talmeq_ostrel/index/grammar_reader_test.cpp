// The languages read with tree-sitter grammars, end to end through the indexer: a small repository
// per language, indexed, and its symbols compared row by row with what the source declares.

#include "talmeq_ostrel/index/grammar_reader.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ostrel_tools.hpp"
#include "support/test_support.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"

namespace talmeq_ostrel::grammar_reader {
namespace {

using plovet::testing::TempDir;
using plovet::testing::write_file;

struct Expected {
  std::string name, kind;
  int line, end_line;
  std::string scope, fqn, access = "", parents = "";
};

// The symbols of `path` in the index of `root`, in line order, as Expected rows (parents joined
// by ",").
std::vector<Expected> stored_symbols(const std::filesystem::path& root, const std::string& path) {
  store::Db db = store::Db::open(root, false);
  store::Stmt q = db.prepare(
      "SELECT s.name, s.kind, s.line, s.end_line, s.scope, s.fqn, s.access, "
      "(SELECT group_concat(parent, ',') FROM (SELECT parent FROM inherits i "
      " WHERE i.symbol_id = s.id ORDER BY position)) "
      "FROM symbols s JOIN files f ON f.id = s.file_id WHERE f.path = ?1 ORDER BY s.line, s.id");
  q.bind(1, path);
  std::vector<Expected> out;
  while (q.step())
    out.push_back({q.text_at(0), q.text_at(1), static_cast<int>(q.int_at(2)),
                   static_cast<int>(q.int_at(3)), q.text_at(4), q.text_at(5), q.text_at(6),
                   q.is_null(7) ? "" : q.text_at(7)});
  return out;
}

void expect_symbols(const std::filesystem::path& root, const std::string& path,
                    const std::vector<Expected>& expected) {
  std::vector<Expected> got = stored_symbols(root, path);
  ASSERT_EQ(got.size(), expected.size()) << path;
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(path + ": " + expected[i].name);
    EXPECT_EQ(got[i].name, expected[i].name);
    EXPECT_EQ(got[i].kind, expected[i].kind);
    EXPECT_EQ(got[i].line, expected[i].line);
    EXPECT_EQ(got[i].end_line, expected[i].end_line);
    EXPECT_EQ(got[i].scope, expected[i].scope);
    EXPECT_EQ(got[i].fqn, expected[i].fqn);
    EXPECT_EQ(got[i].access, expected[i].access);
    EXPECT_EQ(got[i].parents, expected[i].parents);
  }
}

// Types nested in types, an extension of a nested type, a protocol; locals are no symbols; a
// symbol's line is its name's, after any attribute.
TEST(GrammarReader, SwiftTypesNestExtensionsJoinTheirTypeAndProtocolsAreInterfaces) {
  TempDir dir;
  write_file(dir / "Sources/Shop/Models.swift", R"(import Foundation

enum Models {
  struct Item: Identifiable {
    let id: Int
    private var title = ""
    func describe() -> String {
      let local = title
      return local
    }
  }
}

public protocol Priced {
  func price() -> Double
}

extension Models.Item: Priced {
  func price() -> Double { 1 }
}

@MainActor
final class Store {
  static let shared = Store()
}
)");
  indexer::refresh_locked(dir.path());
  expect_symbols(dir.path(), "Sources/Shop/Models.swift",
                 {{"Models", "enum", 3, 12, "", "Models"},
                  {"Item", "class", 4, 11, "Models", "Models.Item", "", "Identifiable"},
                  {"id", "field", 5, 5, "Models.Item", "Models.Item.id"},
                  {"title", "field", 6, 6, "Models.Item", "Models.Item.title", "private"},
                  {"describe", "method", 7, 10, "Models.Item", "Models.Item.describe"},
                  {"Priced", "interface", 14, 16, "", "Priced", "public"},
                  {"price", "method", 15, 15, "Priced", "Priced.price"},
                  {"Item", "extension", 18, 20, "Models", "Models.Item", "", "Priced"},
                  {"price", "method", 19, 19, "Models.Item", "Models.Item.price"},
                  {"Store", "class", 23, 25, "", "Store"},
                  {"shared", "field", 24, 24, "Store", "Store.shared"}});
}

// The package clause qualifies every name; traits are interfaces, objects and case classes
// classes, with their parents; a package object's members are named after it.
TEST(GrammarReader, ScalaNamesTakeThePackageClause) {
  TempDir dir;
  write_file(dir / "src/main/scala/shop/model/Item.scala", R"(package shop.model

trait Priced {
  def price: BigDecimal
}

case class Item(name: String, price: BigDecimal) extends Priced with Serializable {
  def discounted(rate: Int): Item = {
    val factor = rate
    copy(price = price * factor)
  }
}

object Item {
  private val Empty = Item("", 0)
}
)");
  write_file(dir / "src/main/scala/shop/package.scala",
             "package shop\n\npackage object model {\n  type Price = BigDecimal\n}\n");
  indexer::refresh_locked(dir.path());
  expect_symbols(dir.path(), "src/main/scala/shop/package.scala",
                 {{"shop", "package", 1, 1, "", "shop"},
                  {"model", "class", 3, 5, "", "shop.model"},
                  {"Price", "type", 4, 4, "model", "shop.model.Price"}});
  expect_symbols(dir.path(), "src/main/scala/shop/model/Item.scala",
                 {{"shop.model", "package", 1, 1, "", "shop.model"},
                  {"Priced", "interface", 3, 5, "", "shop.model.Priced"},
                  {"price", "method", 4, 4, "Priced", "shop.model.Priced.price"},
                  {"Item", "class", 7, 12, "", "shop.model.Item", "", "Priced,Serializable"},
                  {"discounted", "method", 8, 11, "Item", "shop.model.Item.discounted"},
                  {"Item", "class", 14, 16, "", "shop.model.Item"},
                  {"Empty", "field", 15, 15, "Item", "shop.model.Item.Empty", "private"}});
}

// A Vue component: the symbols of its `<script setup lang="ts">` at the file's own lines (each
// destructured name one, a callback's locals none), the component named by its file, the imports
// of the script, and the names its template uses counted as uses. A component without a script
// still defines itself.
TEST(GrammarReader, VueScriptBlocksAreReadAtTheFilesOwnLinesAndTheTemplateUsesNames) {
  TempDir dir;
  write_file(dir / "components/UserCard.vue", R"(<template>
  <div class="card">
    <UserAvatar :user="user" />
    {{ formatName(user.name) }}
  </div>
</template>

<script setup lang="ts">
import { computed } from 'vue'
import UserAvatar from './UserAvatar.vue'

interface Props { user: { name: string } }
const props = defineProps<Props>()
function formatName(name: string): string {
  const trimmed = name.trim()
  return trimmed
}
const { title, size = 'md' } = useOptions()
onMounted(() => {
  const inner = 1
})
</script>
)");
  write_file(dir / "components/UserAvatar.vue", "<template>\n  <img />\n</template>\n");
  indexer::refresh_locked(dir.path());
  expect_symbols(dir.path(), "components/UserCard.vue",
                 {{"UserCard", "component", 1, 22, "", "components.UserCard.UserCard"},
                  {"Props", "interface", 12, 12, "", "components.UserCard.Props"},
                  {"props", "constant", 13, 13, "", "components.UserCard.props"},
                  {"formatName", "function", 14, 17, "", "components.UserCard.formatName"},
                  {"title", "constant", 18, 18, "", "components.UserCard.title"},
                  {"size", "constant", 18, 18, "", "components.UserCard.size"}});
  expect_symbols(dir.path(), "components/UserAvatar.vue",
                 {{"UserAvatar", "component", 1, 3, "", "components.UserAvatar.UserAvatar"}});

  store::Db db = store::Db::open(dir.path(), false);
  using plovet::testing::count;
  const std::string card = "(SELECT id FROM files WHERE path = 'components/UserCard.vue')";
  store::Stmt imports =
      db.prepare("SELECT module, line FROM imports WHERE file_id = " + card + " ORDER BY line");
  std::vector<std::string> modules;
  while (imports.step()) modules.push_back(imports.text_at(0) + ":" + imports.text_at(1));
  EXPECT_EQ(modules, (std::vector<std::string>{"vue:9", "./UserAvatar.vue:10"}));
  EXPECT_EQ(
      count(db, "SELECT count FROM occurrences WHERE name = 'UserAvatar' AND file_id = " + card),
      3);
  EXPECT_EQ(
      count(db, "SELECT count FROM occurrences WHERE name = 'formatName' AND file_id = " + card),
      2);
}

// A Svelte component: both script blocks, the one without `lang` read as JavaScript; a class
// with its parents.
TEST(GrammarReader, SvelteReadsEveryScriptBlock) {
  TempDir dir;
  write_file(dir / "src/Counter.svelte", R"(<script context="module" lang="ts">
  export const prerender = true
  export class Counts extends Base implements Api {}
</script>

<script>
  export let start = 0
  let count = start
  function increment() {
    count += 1
  }
</script>

<button on:click={increment}>{count}</button>
)");
  indexer::refresh_locked(dir.path());
  expect_symbols(dir.path(), "src/Counter.svelte",
                 {{"Counter", "component", 1, 14, "", "src.Counter.Counter"},
                  {"prerender", "constant", 2, 2, "", "src.Counter.prerender"},
                  {"Counts", "class", 3, 3, "", "src.Counter.Counts", "", "Base,Api"},
                  {"start", "variable", 7, 7, "", "src.Counter.start"},
                  {"count", "variable", 8, 8, "", "src.Counter.count"},
                  {"increment", "function", 9, 11, "", "src.Counter.increment"}});
}

}  // namespace
}  // namespace talmeq_ostrel::grammar_reader
