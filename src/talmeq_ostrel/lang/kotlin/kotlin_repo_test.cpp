// The tools on a small multi-module Kotlin application laid out as Gradle modules.

#include <algorithm>

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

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
       "fun String.asTopicId(): String = this\n\nval DEFAULT_TOPICS = listOf(\"a\")\n"},
      {std::string(data) + "model/Result.kt",
       "package com.x.core.data.model\n\nsealed interface Result<out T> {\n"
       "    data class Success<T>(val data: T) : Result<T>\n"
       "    data object Loading : Result<Nothing>\n}\n\n"
       "enum class Theme(val id: String) : HasId {\n    LIGHT(\"l\"),\n    DARK(\"d\"),\n}\n\n"
       "interface HasId\n\nobject Registry : HasId, java.io.Serializable\n"},
      {"feature/news/src/main/kotlin/com/x/feature/news/NewsRoute.kt",
       "package com.x.feature.news\n\nimport com.x.core.data.NewsRepository\n"
       "import com.x.core.data.syncAll\nimport com.x.core.data.asTopicId\n"
       "import com.x.core.data.DEFAULT_TOPICS\nimport com.x.core.data.model.*\n"
       "import kotlinx.coroutines.flow.Flow\n\n"
       "@Composable\nfun NewsScreen(repository: NewsRepository) {\n"
       "    LaunchedEffect(Unit) { syncAll() }\n    Column {\n        val inner = 3\n    }\n}\n"},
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
    auto answer = repo_->query("get-type-hierarchy", {{"fqn", fqn}, {"direction", direction}});
    V out;
    for (const auto& t : answer[direction])
      out.push_back(t["fqn"].get<std::string>() + (t["external"] == true ? " (external)" : ""));
    return out;
  }
  static inline IndexedRepo* repo_ = nullptr;
};

TEST_F(GradleApp, QualifiedNamesArePackageOuterName) {
  EXPECT_EQ(
      symbols("core/data/src/main/kotlin/com/x/core/data/model/Result.kt"),
      (V{"package com.x.core.data.model 1", "interface com.x.core.data.model.Result 3",
         "class com.x.core.data.model.Result.Success 4",
         "constant com.x.core.data.model.Result.Success.data 4",
         "class com.x.core.data.model.Result.Loading 5", "class com.x.core.data.model.Theme 8",
         "constant com.x.core.data.model.Theme.id 8", "interface com.x.core.data.model.HasId 13",
         "class com.x.core.data.model.Registry 15"}));
  auto impact = repo_->query("analyze-impact", {{"fqn", "com.x.core.data.NewsRepository"}});
  EXPECT_EQ(impact["found"], true);
  V files = impact["affected_files"].get<V>();
  EXPECT_TRUE(std::find(files.begin(), files.end(),
                        "feature/news/src/main/kotlin/com/x/feature/news/NewsRoute.kt") !=
              files.end());
  auto found = repo_->query("search-symbols", {{"query", "news"}});
  EXPECT_EQ(IndexedRepo::column(found["symbols"], "scope"),
            (V{"NewsRepository", "OfflineNewsRepository"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::kotlin
