// The tools on a small multi-module Kotlin application laid out as Gradle modules: qualified
// names, supertypes read from the source, imports of top-level declarations and of whole
// packages, lambdas and visibility.

#include <algorithm>

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"
#include "talmeq_ostrel/lang/kotlin/kotlin_source.hpp"

namespace talmeq_ostrel::lang::kotlin {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

plovet::testing::RepoFiles gradle_app_repo() {
  const char* data = "core/data/src/main/kotlin/com/x/core/data/";
  return {
      {"settings.gradle.kts", "include(\":app\", \":core:data\", \":feature:news\")\n"},
      {"app/build.gradle.kts", "plugins {\n    id(\"app\")\n}\n"},
      {"core/data/build.gradle.kts", "plugins {\n    id(\"lib\")\n}\n"},
      {"feature/news/build.gradle.kts", "plugins {\n    id(\"lib\")\n}\n"},
      {std::string(data) + "NewsRepository.kt",
       "package com.x.core.data\n\n/** Not a declaration: class Fake : Repo */\n"
       "interface NewsRepository : Syncable {\n    fun news(): List<String>\n}\n\n"
       "interface Syncable\n\n"
       "internal class OfflineNewsRepository @Inject constructor(\n"
       "    private val dao: NewsDao,\n) : NewsRepository, BaseRepository() {\n"
       "    private fun helper() = 1\n"
       "    override fun news() = dao.all().map { it.title }\n}\n\n"
       "abstract class BaseRepository\n"},
      {std::string(data) + "Sync.kt",
       "package com.x.core.data\n\nfun syncAll() {}\n\n"
       "fun String.asTopicId(): String = this\n\nval DEFAULT_TOPICS = listOf(\"a\")\n\n"
       "@Composable\nfun SyncTheme(\n    content: @Composable () -> Unit,\n) {\n"
       "    val scheme = 1\n}\n"},
      {std::string(data) + "model/Result.kt",
       "package com.x.core.data.model\n\nsealed interface Result<out T> {\n"
       "    data class Success<T>(val data: T) : Result<T>\n"
       "    data object Loading : Result<Nothing>\n}\n\n"
       "enum class Theme(val id: String) : HasId {\n    LIGHT(\"l\"),\n    DARK(\"d\"),\n}\n\n"
       "interface HasId\n\nobject Registry : HasId, java.io.Serializable\n"},
      {"feature/news/src/main/kotlin/com/x/feature/news/NewsRoute.kt",
       "package com.x.feature.news\n\nimport com.x.core.data.NewsRepository\n"
       "import com.x.core.data.syncAll\nimport com.x.core.data.asTopicId\n"
       "import com.x.core.data.DEFAULT_TOPICS\nimport com.x.core.data.SyncTheme\n"
       "import com.x.core.data.model.*\n"
       "import kotlinx.coroutines.flow.Flow\n\n"
       "@Composable\nfun NewsScreen(repository: NewsRepository) {\n"
       "    LaunchedEffect(Unit) { syncAll() }\n    Column { scope ->\n        val inner = 3\n    "
       "}\n}\n"},
      {"app/src/main/kotlin/com/x/app/MainActivity.kt",
       "package com.x.app\n\nimport com.x.feature.news.NewsScreen\n\n"
       "class MainActivity : ComponentActivity() {\n"
       "    companion object : Factory<MainActivity>\n}\n"},
  };
}

class GradleApp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { repo_ = new IndexedRepo(gradle_app_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  // "kind fqn line" of each symbol of the file `path`.
  static V symbols(const std::string& path) {
    auto answer = repo_->query("get-file-symbols", {{"path", path}});
    V out;
    for (const auto& s : answer["symbols"])
      out.push_back(s["kind"].get<std::string>() + " " + s["fqn"].get<std::string>() + " " +
                    std::to_string(s["line"].get<int>()));
    return out;
  }
  // The fqns of the types related to `fqn` in `direction`, "(external)" after one outside.
  static V related(const char* fqn, const char* direction) {
    return repo_->related(fqn, direction);
  }
  static inline IndexedRepo* repo_ = nullptr;
};

// Result.kt's lines are: package on 1, the sealed interface on 3, Success on 4, Loading on 5,
// Theme on 8, HasId on 13 and Registry on 15. A constructor `val` becomes a field on its class's
// own line (data on 4, id on 8). The `data object` is listed as a class. The enum entries LIGHT
// and DARK and Registry's supertype are absent.
TEST_F(GradleApp, QualifiedNamesArePackageOuterName) {
  EXPECT_EQ(
      symbols("core/data/src/main/kotlin/com/x/core/data/model/Result.kt"),
      (V{"package com.x.core.data.model 1", "interface com.x.core.data.model.Result 3",
         "class com.x.core.data.model.Result.Success 4",
         "field com.x.core.data.model.Result.Success.data 4",
         "class com.x.core.data.model.Result.Loading 5", "class com.x.core.data.model.Theme 8",
         "field com.x.core.data.model.Theme.id 8", "interface com.x.core.data.model.HasId 13",
         "class com.x.core.data.model.Registry 15"}));
  // NewsRoute.kt imports NewsRepository, so the impact analysis of that interface must list the
  // feature module's file among the affected ones.
  auto impact = repo_->query("analyze-impact", {{"fqn", "com.x.core.data.NewsRepository"}});
  EXPECT_EQ(impact["found"], true);
  V files = impact["affected_files"].get<V>();
  EXPECT_TRUE(std::find(files.begin(), files.end(),
                        "feature/news/src/main/kotlin/com/x/feature/news/NewsRoute.kt") !=
              files.end());
  // The search for "news" is expected to give exactly two results, read here by their scope
  // column: one in NewsRepository and one in OfflineNewsRepository, the files holding the `news`
  // method and its override.
  auto found = repo_->query("search-symbols", {{"query", "news"}});
  EXPECT_EQ(IndexedRepo::column(found["symbols"], "scope"),
            (V{"NewsRepository", "OfflineNewsRepository"}));
}

// Kotlin's declarations in the kinds every language shares: functions outside types, methods
// inside them; fields of types, variables of function bodies, constants declared const (and
// read-only properties at the top level, as other languages' top-level const).
TEST(KotlinKinds, DeclarationsTakeTheSharedKinds) {
  // Top-level `val TOP` is expected as a constant, like `const val MAX`, while `var counter` stays
  // a variable. Inside `top`, locals are variables and `inner` a function. In class C, the
  // companion object becomes a class named Companion, whose `const val` is a constant and plain
  // `val` a field.
  IndexedRepo repo(plovet::testing::RepoFiles{
      {std::string("src/main/kotlin/a/b/Kinds.kt"),
       "package a.b\n\nval TOP = 1\nconst val MAX = 2\nvar counter = 0\n\n"
       "fun top(x: Int): Int {\n    val local = x + 1\n    var other = 2\n"
       "    fun inner() {}\n    return local\n}\n\n"
       "class C(val id: Int) {\n    val prop = 1\n    var mut = 2\n"
       "    fun m() {}\n    companion object {\n        const val K = 1\n"
       "        val J = 2\n    }\n}\n\nfun String.ext() = 1\n"}});
  V kinds;
  auto answer = repo.query("get-file-symbols", {{"path", "src/main/kotlin/a/b/Kinds.kt"}});
  for (const auto& s : answer["symbols"])
    kinds.push_back(s["kind"].get<std::string>() + " " + s["name"].get<std::string>());
  EXPECT_EQ(kinds, (V{"package a.b", "constant TOP", "constant MAX", "variable counter",
                      "function top", "variable local", "variable other", "function inner",
                      "class C", "field id", "field prop", "field mut", "method m",
                      "class Companion", "constant K", "field J", "function ext"}));
  // Only `top`, `inner` and `ext` come back for kind "function"; `m`, declared inside class C, is
  // a method and is not listed.
  auto functions = repo.query("search-symbols", {{"query", "%"}, {"kind", "function"}});
  EXPECT_EQ(IndexedRepo::column(functions["symbols"], "name"), (V{"top", "inner", "ext"}));
}

// A supertype named through an import alias is the type imported under it.
TEST(KotlinAliases, SupertypesNamedThroughAnAliasAreTheTypesImported) {
  // `B()` must resolve through its alias to a.base.Base. `GradlePlugin<Project>` resolves to
  // org.gradle.api.Plugin, which the repo does not declare, so it is marked external without its
  // type argument.
  IndexedRepo repo({
      {"src/main/kotlin/a/base/Base.kt", "package a.base\n\nopen class Base\n"},
      {"src/main/kotlin/a/app/X.kt",
       "package a.app\n\nimport a.base.Base as B\nimport org.gradle.api.Plugin as GradlePlugin\n\n"
       "class X : B()\n\nclass P : GradlePlugin<Project>\n"},
  });
  EXPECT_EQ(repo.related("a.base.Base", "descendants"), V{"a.app.X"});
  EXPECT_EQ(repo.related("a.app.P", "ancestors"), V{"org.gradle.api.Plugin (external)"});
}

TEST_F(GradleApp, SupertypesAreReadFromTheSource) {
  // The ancestors are the two direct supertypes in source order, then Syncable, the supertype of
  // NewsRepository. The "class Fake : Repo" inside the doc comment adds nothing.
  EXPECT_EQ(related("com.x.core.data.OfflineNewsRepository", "ancestors"),
            (V{"com.x.core.data.NewsRepository", "com.x.core.data.BaseRepository",
               "com.x.core.data.Syncable"}));
  EXPECT_EQ(related("com.x.core.data.NewsRepository", "descendants"),
            V{"com.x.core.data.OfflineNewsRepository"});
  // Success and Loading name `Result<T>` and `Result<Nothing>`; the type arguments must be dropped
  // for both to count as descendants of Result.
  EXPECT_EQ(related("com.x.core.data.model.Result", "descendants"),
            (V{"com.x.core.data.model.Result.Success", "com.x.core.data.model.Result.Loading"}));
  EXPECT_EQ(related("com.x.core.data.model.HasId", "descendants"),
            (V{"com.x.core.data.model.Theme", "com.x.core.data.model.Registry"}));
  // Only ComponentActivity is an ancestor: `Factory<MainActivity>` is the supertype of the
  // companion object, not of MainActivity.
  EXPECT_EQ(related("com.x.app.MainActivity", "ancestors"), V{"ComponentActivity (external)"});
}

TEST_F(GradleApp, ImportsOfTopLevelDeclarationsAndOfPackages) {
  // Each entry reads "module -> file", or "-" when nothing resolves. The function, extension, val
  // and composable function all resolve to Sync.kt by the names it declares, not by its file name.
  // The wildcard resolves to Result.kt, the one file of package model.
  V resolved = repo_->imports_of("feature/news/src/main/kotlin/com/x/feature/news/NewsRoute.kt");
  const std::string data = "core/data/src/main/kotlin/com/x/core/data/";
  EXPECT_EQ(resolved, (V{"com.x.core.data.NewsRepository -> " + data + "NewsRepository.kt",
                         "com.x.core.data.syncAll -> " + data + "Sync.kt",
                         "com.x.core.data.asTopicId -> " + data + "Sync.kt",
                         "com.x.core.data.DEFAULT_TOPICS -> " + data + "Sync.kt",
                         "com.x.core.data.SyncTheme -> " + data + "Sync.kt",
                         "com.x.core.data.model.* -> " + data + "model/Result.kt",
                         "kotlinx.coroutines.flow.Flow -> -"}));
  // ctags reads a copy in which the annotation of a function type is blanked: its Kotlin parser
  // would lose the function that takes one.
  EXPECT_EQ(
      symbols(data + "Sync.kt"),
      (V{"package com.x.core.data 1", "function com.x.core.data.syncAll 3",
         "function com.x.core.data.asTopicId 5", "constant com.x.core.data.DEFAULT_TOPICS 7",
         "function com.x.core.data.SyncTheme 10", "variable com.x.core.data.SyncTheme.scheme 13"}));
  // Module edges follow the resolved imports: MainActivity imports NewsScreen (app ->
  // feature/news), and NewsRoute imports core data (feature/news -> core/data). The unresolved
  // kotlinx import adds no edge.
  auto dependencies = repo_->query("get-dependencies");
  V edges;
  for (const auto& d : dependencies["dependencies"])
    edges.push_back(d["source"].get<std::string>() + " -> " + d["target"].get<std::string>());
  EXPECT_EQ(edges, (V{"app -> feature/news", "feature/news -> core/data"}));
}

TEST_F(GradleApp, LambdasAreNoSymbolsAndVisibilityIsRead) {
  EXPECT_EQ(symbols("feature/news/src/main/kotlin/com/x/feature/news/NewsRoute.kt"),
            (V{"package com.x.feature.news 1", "function com.x.feature.news.NewsScreen 12",
               "variable com.x.feature.news.NewsScreen.inner 15"}));
  // Joins each symbol's name and visibility. The package has an empty visibility, which leaves a
  // trailing space, as in "com.x.core.data ".
  auto visible = [](const IndexedRepo::Value& answer) {
    V out;
    for (const auto& s : answer["symbols"])
      out.push_back(s["name"].get<std::string>() + " " + s["visibility"].get<std::string>());
    return out;
  };
  const char* path = "core/data/src/main/kotlin/com/x/core/data/NewsRepository.kt";
  // An unmarked declaration reads as public and `internal` stays internal. The private constructor
  // property `dao` and the private `helper` are private, and the `override fun news` is public.
  EXPECT_EQ(visible(repo_->query("get-file-symbols", {{"path", path}})),
            (V{"com.x.core.data ", "NewsRepository public", "news public", "Syncable public",
               "OfflineNewsRepository internal", "dao private", "helper private", "news public",
               "BaseRepository public"}));
  // With include_private false, exactly the two private symbols (dao, helper) drop out, while the
  // internal class is kept.
  EXPECT_EQ(visible(repo_->query("get-file-symbols", {{"path", path}, {"include_private", false}})),
            (V{"com.x.core.data ", "NewsRepository public", "news public", "Syncable public",
               "OfflineNewsRepository internal", "news public", "BaseRepository public"}));
}

// Each row is "line name visibility", then each parent in angle brackets. Unlike the indexed
// symbols, an unmarked visibility is empty here, not "public".
TEST(KotlinSource, DeclarationsWithTheirVisibilityAndSupertypes) {
  auto read = [](const char* text) {
    V out;
    for (const auto& d : kotlin_source::declarations(text)) {
      std::string row = std::to_string(d.line) + " " + d.name + " " + d.visibility;
      for (const auto& p : d.parents) row += " <" + p + ">";
      out.push_back(row);
    }
    return out;
  };
  struct Case {
    const char* text;
    V want;
  } cases[] = {
      {"class X : Y(), Z", {"1 X  <Y> <Z>"}},
      {"private class A<T : Any>(x: Int) :\n    Base<T>(x), java.io.Serializable where T : C",
       {"1 A private <Base<T>> <java.io.Serializable>"}},
      {"class B(private val a: Int, val b: Int) : I by impl, J {\n}",
       {"1 B  <I> <J>", "1 a private", "1 b "}},
      {"internal object O : Map<String, in T>", {"1 O internal <Map<String, in T>>"}},
      {"class C {\n    companion object : F<C>\n    protected fun f() = object : L {}\n}",
       {"1 C ", "2 Companion  <F<C>>", "3 f protected"}},
      {"fun <T> Flow<T>.asResult(): Int\nprivate val String?.size: Int get() = 1",
       {"1 asResult ", "2 size private"}},
      {"fun interface Action : () -> Unit\nval x = Foo::class\nval (a, b) = p",
       {"1 Action ", "2 x "}},
      {"// class D : E\nval s = \"class F : G ${\"}\"} x\"\n/* /* class H */ */\ntypealias K = M",
       {"2 s ", "4 K "}},
      {"@Suppress(\"x\") @field:Json(name = \"n\")\ninternal val `a b`: Int", {"2 a b internal"}},
  };
  // Streaming the case's text names the failing input in the test output.
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << c.text;
}

// The blanked copy replaces an annotation that precedes a function type with spaces of the same
// length, so columns stay. In "content: @Composable () -> Unit", 13 characters lie between ":" and
// "(" before and after. The qualified "@A.B" is blanked likewise.
TEST(KotlinSource, AnnotationsOfFunctionTypesAreBlankedForCtags) {
  struct Case {
    const char* text;
    std::optional<std::string> want;
  } cases[] = {
      {"fun T(\n  content: @Composable () -> Unit,\n)",
       "fun T(\n  content:             () -> Unit,\n)"},
      {"val f: @A.B  (Int) -> Unit", "val f:       (Int) -> Unit"},
      {"@Composable\nfun A(x: () -> Unit)", std::nullopt},
      {"@Suppress(\"x\") val y = 1", std::nullopt},
      {"list.forEach { return@forEach (x) }", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kotlin_source::without_function_type_annotations(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace talmeq_ostrel::lang::kotlin
