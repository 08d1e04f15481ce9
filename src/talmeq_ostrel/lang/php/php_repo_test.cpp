// The tools on a small Laravel application: `use` lines, their resolution through composer.json,
// PHP's qualified names, what ctags misses (enums, code after attributes, traits), routes and
// tests by name.

#include <algorithm>

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"
#include "talmeq_ostrel/lang/php/imports.hpp"

namespace talmeq_ostrel::lang::php {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

plovet::testing::RepoFiles laravel_repo() {
  return {
      {"composer.json",
       R"({"autoload": {"psr-4": {"App\\": "app/"}, "psr-0": {"Legacy\\": "lib/"},
                        "classmap": ["database"]},
           "autoload-dev": {"psr-4": {"Tests\\": "tests/"}, "files": ["tests/Helpers.php"]}})"},
      {"app/Models/Song.php",
       "<?php\n\nnamespace App\\Models;\n\nuse Illuminate\\Database\\Eloquent\\Model;\n"
       "use App\\Concerns\\HasTitle;\n\nclass Song extends Model\n{\n    use HasTitle;\n\n"
       "    protected function casts(): array\n    {\n        return [];\n    }\n}\n"},
      {"app/Models/Album.php",
       "<?php\n\nnamespace App\\Models;\n\nuse Illuminate\\Database\\Eloquent\\Model;\n\n"
       "class Album extends Model\n{\n}\n"},
      {"app/Concerns/HasTitle.php",
       "<?php\n\nnamespace App\\Concerns;\n\ntrait HasTitle\n{\n"
       "    public function title(): string\n    {\n        return '';\n    }\n}\n"},
      {"app/Enums/Genre.php",
       "<?php\n\nnamespace App\\Enums;\n\nenum Genre: string\n{\n    case Rock = 'rock';\n"
       "    case Jazz = 'jazz';\n\n    public function label(): string\n    {\n"
       "        return ucfirst($this->value);\n    }\n}\n"},
      {"app/Http/Controllers/Controller.php",
       "<?php\n\nnamespace App\\Http\\Controllers;\n\nabstract class Controller\n{\n}\n"},
      {"app/Http/Controllers/SongController.php",
       "<?php\n\nnamespace App\\Http\\Controllers;\n\nuse App\\Models\\{Song, Album};\n"
       "use Legacy\\Util_Str;\nuse SeedHelper;\n\nclass SongController extends Controller\n{\n"
       "    public function index()\n    {\n        return Song::all();\n    }\n}\n"},
      {"app/Http/Controllers/AuthController.php",
       "<?php\n\nnamespace App\\Http\\Controllers;\n\nclass AuthController extends Controller\n"
       "{\n    public function login(#[\\SensitiveParameter] string $password): bool\n    {\n"
       "        return true;\n    }\n\n    public function logout(): void\n    {\n    }\n}\n"},
      {"lib/Legacy/Util/Str.php", "<?php\n\nnamespace Legacy;\n\nclass Util_Str\n{\n}\n"},
      {"database/seeds/SeedHelper.php", "<?php\n\nclass SeedHelper\n{\n}\n"},
      {"routes/web.php",
       "<?php\n\nuse App\\Http\\Controllers\\SongController;\n"
       "use Illuminate\\Support\\Facades\\Route;\n\n"
       "Route::get('/', fn () => view('welcome'));\n"
       "Route::post('login', 'AuthController@login'); // Route::get('commented', X::class);\n"
       "Route::prefix('admin')\n    ->middleware('auth')\n    ->group(function () {\n"
       "        Route::get('songs/{song}', [SongController::class, 'show']);\n"
       "        Route::group(['prefix' => 'v2'], function () {\n"
       "            Route::match(['get', 'post'], 'search', [SongController::class, 'index']);\n"
       "        });\n"
       "        Route::resource('albums', AlbumController::class)->only(['index', 'show']);\n"
       "    });\n"
       "Route::apiResource('songs', SongController::class, ['except' => ['destroy']]);\n"
       "Route::delete('logout', AuthController::class);\n"},
      {"tests/TestCase.php", "<?php\n\nnamespace Tests;\n\nabstract class TestCase\n{\n}\n"},
      {"tests/Helpers.php", "<?php\n\nnamespace Tests;\n\nfunction create_user()\n{\n}\n"},
      {"tests/Unit/SongTest.php",
       "<?php\n\nnamespace Tests\\Unit;\n\nuse App\\Models\\Song;\nuse Tests\\TestCase;\n"
       "use function Tests\\create_user;\n\n"
       "class SongTest extends TestCase\n{\n}\n"},
      {"tests/Unit/AlbumTest.php",
       "<?php\n\nnamespace Tests\\Unit;\n\nuse Tests\\TestCase;\n\n"
       "class AlbumTest extends TestCase\n{\n}\n"},
  };
}

// Every test of the suite shares one IndexedRepo, built once in SetUpTestSuite and deleted in
// TearDownTestSuite. The tests only query it, so their order does not change what they see.
class LaravelRepo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { repo_ = new IndexedRepo(laravel_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    // The static pointer is reset so nothing later holds the freed repo.
    repo_ = nullptr;
  }
  // "kind fqn line" of each symbol of the file `path`.
  static V symbols(const char* path) {
    // Asks the indexed repo for one file's symbols and flattens each into "kind fqn line", for
    // example "class App\Models\Song 8".
    auto answer = repo_->query("get-file-symbols", {{"path", path}});
    V out;
    // The answer's order is kept, so each expectation lists symbols in the order the query returns
    // them.
    for (const auto& s : answer["symbols"])
      out.push_back(s["kind"].get<std::string>() + " " + s["fqn"].get<std::string>() + " " +
                    std::to_string(s["line"].get<int>()));
    return out;
  }
  // An inline static member needs no separate out-of-class definition.
  static inline IndexedRepo* repo_ = nullptr;
};

TEST(PhpImports, UseLinesAndGroups) {
  // Reads imports straight from text, with no repository, and renders each as "module:line".
  auto modules = [](const char* text) {
    V out;
    for (const auto& i : read_imports(text)) out.push_back(i.module + ":" + std::to_string(i.line));
    return out;
  };
  // A leading backslash is dropped. A group's prefix joins each item, and the alias "A" never
  // becomes part of the module. A multi-line group gives each name its own line, and the trailing
  // comma adds no empty name. "function " and "const " are stripped. A trait use inside a class
  // and a closure's "use ($x)" give nothing.
  struct Case {
    const char* text;
    V want;
  } cases[] = {
      {"<?php\nuse \\App\\Models\\Song;\n", {"App\\Models\\Song:2"}},
      {"use App\\Models\\{Song, Album as A};\n", {"App\\Models\\Song:1", "App\\Models\\Album:1"}},
      {"use App\\{\n    Models\\Song,\n    Enums\\Genre,\n};\nuse B;\n",
       {"App\\Models\\Song:2", "App\\Enums\\Genre:3", "B:5"}},
      {"use function App\\helper;\nuse const App\\LIMIT;\n", {"App\\helper:1", "App\\LIMIT:2"}},
      {"class A\n{\n    use HasTitle;\n}\n", {}},
      {"$f = function ()\n    use ($x) {\n};\n", {}},
      {"require_once 'lib/x.php';\n", {"lib/x.php:1"}},
  };
  // Streaming c.text names the failing input in the message.
  for (const auto& c : cases) EXPECT_EQ(modules(c.text), c.want) << c.text;
}

// Song is found only as the class of Song.php; the `use App\Models\Song` lines elsewhere are never
// indexed as symbols. That leaves SongTest.php with just its namespace and class.
TEST_F(LaravelRepo, UseLinesAreImportsNeverSymbols) {
  auto found = repo_->query("search-symbols", {{"query", "Song"}});
  EXPECT_EQ(IndexedRepo::column(found["symbols"], "file"), V{"app/Models/Song.php"});
  EXPECT_EQ(symbols("tests/Unit/SongTest.php"),
            (V{"namespace Tests\\Unit 3", "class Tests\\Unit\\SongTest 9"}));
  // The ancestor comes from SongTest's `extends TestCase`, named through `use Tests\TestCase` and
  // resolved to tests/TestCase.php.
  auto parents = repo_->query("get-type-hierarchy",
                              {{"fqn", "Tests\\Unit\\SongTest"}, {"direction", "ancestors"}});
  EXPECT_EQ(IndexedRepo::column(parents["ancestors"], "file"), V{"tests/TestCase.php"});
  // Both controllers extend a bare Controller from their own namespace, which is read as
  // App\Http\Controllers\Controller.
  auto children = repo_->query("get-type-hierarchy", {{"fqn", "App\\Http\\Controllers\\Controller"},
                                                      {"direction", "descendants"}});
  EXPECT_EQ(IndexedRepo::column(children["descendants"], "name"),
            (V{"AuthController", "SongController"}));
}

TEST_F(LaravelRepo, UseResolvesThroughComposerAutoloadMaps) {
  auto answer =
      repo_->query("get-file-imports", {{"path", "app/Http/Controllers/SongController.php"}});
  // Each import becomes "module -> file", with "-" when it resolves to no file.
  V resolved;
  for (const auto& i : answer["imports"])
    resolved.push_back(i["module"].get<std::string>() + " -> " +
                       (i["resolved"].is_null() ? "-" : i["resolved"].get<std::string>()));
  EXPECT_EQ(resolved, (V{"App\\Models\\Song -> app/Models/Song.php",
                         "App\\Models\\Album -> app/Models/Album.php",
                         "Legacy\\Util_Str -> lib/Legacy/Util/Str.php",
                         "SeedHelper -> database/seeds/SeedHelper.php"}));
  auto test = repo_->query("get-file-imports", {{"path", "tests/Unit/SongTest.php"}});
  EXPECT_EQ(IndexedRepo::column(test["imports"], "resolved"),
            (V{"app/Models/Song.php", "tests/TestCase.php", "tests/Helpers.php"}));
  // Illuminate's Model resolves to no repository file and is marked external because its module
  // does not end in ".php". imported_by lists the files whose imports resolve to Song.php.
  auto song = repo_->query("get-file-imports", {{"path", "app/Models/Song.php"}});
  EXPECT_EQ(song["imports"][0]["external"], true);  // Illuminate's Model
  EXPECT_EQ(IndexedRepo::column(song["imported_by"], "path"),
            (V{"app/Http/Controllers/SongController.php", "tests/Unit/SongTest.php"}));
}

TEST(PhpMonorepo, EachPackageAutoloadsByItsOwnComposerJsonFirst) {
  // Builds a package's composer.json whose autoload-dev maps `prefix` to tests/. The doubled
  // backslashes in the argument are JSON escapes for "Tests\".
  auto composer = [](const char* prefix) {
    return std::string(R"({"autoload-dev": {"psr-4": {")") + prefix + R"(": "tests/"}}})";
  };
  IndexedRepo repo({
      {"composer.json", R"({"autoload": {"psr-4": {"Shop\\": "src/"}}})"},
      {"src/Cart.php", "<?php\n\nnamespace Shop;\n\nuse Tests\\TestCase;\n"},
      {"packages/a/composer.json", composer("Tests\\\\")},
      {"packages/a/tests/TestCase.php", "<?php\n\nnamespace Tests;\n\nclass TestCase {}\n"},
      {"packages/a/tests/Unit/ATest.php",
       "<?php\n\nnamespace Tests\\Unit;\n\nuse Tests\\TestCase;\n"},
      {"packages/b/composer.json", composer("Tests\\\\")},
      {"packages/b/tests/TestCase.php", "<?php\n\nnamespace Tests;\n\nclass TestCase {}\n"},
      {"packages/b/tests/Unit/BTest.php",
       "<?php\n\nnamespace Tests\\Unit;\n\nuse Tests\\TestCase;\nuse Shop\\Cart;\n"},
  });
  EXPECT_EQ(repo.imports_of("packages/b/tests/Unit/BTest.php"),
            (V{"Tests\\TestCase -> packages/b/tests/TestCase.php", "Shop\\Cart -> src/Cart.php"}));
  EXPECT_EQ(repo.imports_of("packages/a/tests/Unit/ATest.php"),
            V{"Tests\\TestCase -> packages/a/tests/TestCase.php"});
  // No map of its own names the prefix: the first package's that does.
  EXPECT_EQ(repo.imports_of("src/Cart.php"), V{"Tests\\TestCase -> packages/a/tests/TestCase.php"});
}

// A parent named through the alias of a `use` line is the type imported under it: its
// descendants count the child, and one outside the project is known by its own name.
TEST(PhpAliases, ParentsNamedThroughAnAliasAreTheTypesImported) {
  // Two aliases check the resolution of parents: one for a local interface under `as`, one for an
  // external class from a one-item group.
  IndexedRepo repo({
      {"composer.json", R"({"autoload": {"psr-4": {"App\\": "app/"}}})"},
      {"app/Repositories/Contracts/Repository.php",
       "<?php\n\nnamespace App\\Repositories\\Contracts;\n\ninterface Repository\n{\n}\n"},
      {"app/Repositories/UserRepository.php",
       "<?php\n\nnamespace App\\Repositories;\n\n"
       "use App\\Repositories\\Contracts\\Repository as RepositoryContract;\n\n"
       "class UserRepository implements RepositoryContract\n{\n}\n"},
      {"app/Http/Requests/Request.php",
       "<?php\n\nnamespace App\\Http\\Requests;\n\n"
       "use Illuminate\\Foundation\\Http\\{FormRequest as BaseRequest};\n\n"
       "abstract class Request extends BaseRequest\n{\n}\n"},
  });
  // UserRepository implements RepositoryContract, and the alias maps back to the interface's full
  // name, so UserRepository counts as its descendant.
  EXPECT_EQ(repo.related("App\\Repositories\\Contracts\\Repository", "descendants"),
            V{"App\\Repositories\\UserRepository"});
  // BaseRequest names FormRequest through the group alias. No repository file declares it, so the
  // parent is reported by its full imported name and marked external.
  EXPECT_EQ(repo.related("App\\Http\\Requests\\Request", "ancestors"),
            V{"Illuminate\\Foundation\\Http\\FormRequest (external)"});
}

TEST_F(LaravelRepo, QualifiedNamesAreInPhpsForm) {
  // The namespace and the class join with backslashes, and a member follows with a dot. The `use
  // HasTitle` inside Song adds no symbol.
  EXPECT_EQ(symbols("app/Models/Song.php"),
            (V{"namespace App\\Models 3", "class App\\Models\\Song 8",
               "method App\\Models\\Song.casts 12"}));
  // Both spellings, with and without the leading backslash, must reach the same class.
  for (const char* fqn : {"App\\Models\\Song", "\\App\\Models\\Song"}) {
    auto refs = repo_->query("get-references", {{"fqn", fqn}});
    V files = IndexedRepo::column(refs["references"], "file");
    EXPECT_TRUE(std::find(files.begin(), files.end(), "tests/Unit/SongTest.php") != files.end())
        << fqn;
    // Impact must list SongTest alone; it imports Song, while AlbumTest does not.
    auto impact = repo_->query("analyze-impact", {{"fqn", fqn}});
    EXPECT_EQ(impact["found"], true) << fqn;
    EXPECT_EQ(impact["affected_tests"], (IndexedRepo::Value{"tests/Unit/SongTest.php"})) << fqn;
  }
  auto type = repo_->query("get-type-hierarchy", {{"fqn", "App\\Models\\Song"}});
  EXPECT_EQ(type["found"], true);
}

// The expectations include what ctags misses: the enum with its cases as constants, the trait and
// its method, and logout after login's #[\SensitiveParameter] attribute.
TEST_F(LaravelRepo, EnumsTraitsAndCodeAfterAttributes) {
  EXPECT_EQ(
      symbols("app/Enums/Genre.php"),
      (V{"namespace App\\Enums 3", "enum App\\Enums\\Genre 5", "constant App\\Enums\\Genre.Rock 7",
         "constant App\\Enums\\Genre.Jazz 8", "method App\\Enums\\Genre.label 10"}));
  EXPECT_EQ(symbols("app/Concerns/HasTitle.php"),
            (V{"namespace App\\Concerns 3", "trait App\\Concerns\\HasTitle 5",
               "method App\\Concerns\\HasTitle.title 7"}));
  EXPECT_EQ(
      symbols("app/Http/Controllers/AuthController.php"),
      (V{"namespace App\\Http\\Controllers 3", "class App\\Http\\Controllers\\AuthController 5",
         "method App\\Http\\Controllers\\AuthController.login 7",
         "method App\\Http\\Controllers\\AuthController.logout 12"}));
}

TEST_F(LaravelRepo, LaravelRoutesWithGroupsAndResources) {
  auto answer = repo_->query("get-api-endpoints");
  V got;
  for (const auto& e : answer["endpoints"])
    got.push_back(e["method"].get<std::string>() + " " + e["path"].get<std::string>() + " " +
                  e["handler"].get<std::string>() + " " + std::to_string(e["line"].get<int>()));
  // Both sides are sorted, so the order in which endpoints are reported does not matter.
  std::sort(got.begin(), got.end());
  // prefix('admin') and the nested group's 'v2' join into /admin/v2/search, and match gives it
  // both GET and POST. The albums resource keeps only index and show. apiResource songs gives
  // index, store, show and update (PUT and PATCH), with destroy excepted. The route after "//"
  // gives nothing, and the closure becomes <anonymous>. A bare AuthController::class is the
  // handler without a method.
  V want{"DELETE /logout AuthController 18",
         "GET / <anonymous> 6",
         "GET /admin/albums AlbumController@index 15",
         "GET /admin/albums/{album} AlbumController@show 15",
         "GET /admin/songs/{song} SongController@show 11",
         "GET /admin/v2/search SongController@index 13",
         "GET /songs SongController@index 17",
         "GET /songs/{song} SongController@show 17",
         "PATCH /songs/{song} SongController@update 17",
         "POST /admin/v2/search SongController@index 13",
         "POST /login AuthController@login 7",
         "POST /songs SongController@store 17",
         "PUT /songs/{song} SongController@update 17"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
}

// Laravel names a resource's parameter by its English singular, with "_" for each "-".
TEST(LaravelRoutes, ResourceParametersAreSingularsWithUnderscores) {
  IndexedRepo repo(plovet::testing::RepoFiles{
      {std::string("routes/web.php"),
       "<?php\n\nRoute::apiResource('addresses', AddressController::class)->only(['show']);\n"
       "Route::apiResource('boxes', BoxController::class)->only(['show']);\n"
       "Route::apiResource('shelves', ShelfController::class)->only(['show']);\n"
       "Route::apiResource('playlist-folders', FolderController::class)->only(['show']);\n"
       "Route::apiResource('people.addresses', PersonAddressController::class)->only(['show']);\n"},
  });
  // "addresses" becomes address, "boxes" becomes box and "shelves" becomes shelf.
  // "playlist-folders" becomes playlist_folder, and the nested "people.addresses" gives one
  // parameter per segment.
  EXPECT_EQ(IndexedRepo::column(repo.query("get-api-endpoints")["endpoints"], "path"),
            (V{"/addresses/{address}", "/boxes/{box}", "/shelves/{shelf}",
               "/playlist-folders/{playlist_folder}", "/people/{person}/addresses/{address}"}));
}

// A controller imported under an alias is named by its own name.
TEST(LaravelRoutes, ControllersImportedUnderAnAliasByTheirOwnNames) {
  IndexedRepo repo(plovet::testing::RepoFiles{
      {std::string("routes/api.php"),
       "<?php\n\nuse App\\Http\\Controllers\\Api\\UserController as ApiUser;\n\n"
       "Route::get('users', [ApiUser::class, 'index']);\n"
       "Route::apiResource('teams', ApiUser::class)->only(['show']);\n"},
  });
  // ApiUser resolves to UserController, the last part of the imported name. Each route adds its
  // method: index from the array, and show from the apiResource limited by only.
  EXPECT_EQ(IndexedRepo::column(repo.query("get-api-endpoints")["endpoints"], "handler"),
            (V{"UserController@index", "UserController@show"}));
}

TEST_F(LaravelRepo, TestsAreLinkedByName) {
  // AlbumTest is linked to Album.php although it imports nothing from it, and SongTest is not
  // linked.
  auto tests = repo_->query("get-tests-for", {{"path", "app/Models/Album.php"}});
  EXPECT_EQ(IndexedRepo::column(tests["tests"], "path"), V{"tests/Unit/AlbumTest.php"});
}

}  // namespace
}  // namespace talmeq_ostrel::lang::php
