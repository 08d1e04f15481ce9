// The tools on a small C server with vendored libraries under deps/: #include lines resolved
// against the include path its Makefile and CMake files give (never to a vendored file that
// shares a system header's name), and its components beside those of the vendored libraries.

#include <set>

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::c {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

// Builds a C server tree whose src/Makefile has a commented-out -I that must be ignored, an -I
// followed by a space, and an -I$(PREFIX) folder that names no folder of the tree. Vendored copies
// under deps/ reuse the names fmacros.h, version.h and poll.h.
plovet::testing::RepoFiles server_repo() {
  return {
      {"Makefile", "all:\n\tcd src && $(MAKE) all\n"},
      {"src/Makefile",
       "# -I../not/this\nFINAL_CFLAGS+= -I../deps/hiredis -I ../deps/lua/src "
       "-I$(PREFIX)/include\nall:\n\t$(CC) $(FINAL_CFLAGS) -c server.c\n"},
      {"src/server.h",
       "#include <math.h>\n#include <poll.h>\n#include \"fmacros.h\"\n#include \"hiredis.h\"\n"
       "#include <lua.h>\n#include <version.h>\n"},
      {"src/fmacros.h", "#define _GNU_SOURCE\n"},
      {"src/sds.h", "typedef char *sds;\n"},
      {"src/server.c",
       "#include \"server.h\"\n#include <stdio.h>\n\nint main(void) { return 0; }\n"},
      {"src/unit/test_sds.c", "#include \"../sds.h\"\n"},
      {"include/version.h", "#define VERSION \"1\"\n"},
      {"deps/hiredis/CMakeLists.txt",
       "project(hiredis)\nADD_LIBRARY(hiredis hiredis.c)\nTARGET_INCLUDE_DIRECTORIES(hiredis "
       "PUBLIC\n  $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}>)\nadd_subdirectory(examples)\n"},
      {"deps/hiredis/hiredis.h", "#include \"fmacros.h\"\n#include <sys/time.h>\n"},
      {"deps/hiredis/fmacros.h", "#define _XOPEN_SOURCE 600\n"},
      {"deps/hiredis/version.h", "#define HIREDIS_MAJOR 1\n"},
      {"deps/hiredis/hiredis.c", "#include \"hiredis.h\"\n#include \"async.h\"\n"},
      {"deps/hiredis/async.h", "#include \"hiredis.h\"\n#include <poll.h>\n"},
      {"deps/hiredis/adapters/poll.h", "#include <poll.h>\n#include \"../async.h\"\n"},
      {"deps/hiredis/examples/CMakeLists.txt",
       "include_directories(${PROJECT_SOURCE_DIR})\nadd_executable(example example.c)\n"},
      {"deps/hiredis/examples/example.c",
       "#include <hiredis.h>\n#include <adapters/poll.h>\n#include <version.h>\n"},
      {"deps/lua/src/lua.h", "#include <stddef.h>\n"},
      {"deps/lua/src/lapi.c", "#include \"lua.h\"\n"},
      {"deps/jemalloc/test/include/test/math.h",
       "#include <math.h>\nstatic inline double ln_gamma(double x) { return x; }\n"},
      {"deps/jemalloc/test/unit/math.c", "#include \"test/math.h\"\n"},
      {"utils/lru/test-lru.c", "#include <stdlib.h>\n"},
  };
}

class CServerRepo : public ::testing::Test {
 protected:
  // Built once for the whole suite and shared by every CServerRepo test, so a test that changed
  // the repository would change what the tests after it see.
  static void SetUpTestSuite() { repo_ = new IndexedRepo(server_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  // Declared inline so the static needs no definition outside the class.
  static inline IndexedRepo* repo_ = nullptr;
};

TEST_F(CServerRepo, IncludesResolveOnlyOnTheIncludePath) {
  struct Case {
    const char* file;
    V imports;  // "module -> resolved file", "-" when external
  } cases[] = {
      {"src/server.h",
       {"<math.h> -> -", "<poll.h> -> -", "fmacros.h -> src/fmacros.h",
        "hiredis.h -> deps/hiredis/hiredis.h", "<lua.h> -> deps/lua/src/lua.h",
        "<version.h> -> deps/hiredis/version.h"}},
      {"src/server.c", {"server.h -> src/server.h", "<stdio.h> -> -"}},
      {"src/unit/test_sds.c", {"../sds.h -> src/sds.h"}},
      {"deps/hiredis/hiredis.h", {"fmacros.h -> deps/hiredis/fmacros.h", "<sys/time.h> -> -"}},
      {"deps/hiredis/async.h", {"hiredis.h -> deps/hiredis/hiredis.h", "<poll.h> -> -"}},
      {"deps/hiredis/adapters/poll.h", {"<poll.h> -> -", "../async.h -> deps/hiredis/async.h"}},
      {"deps/hiredis/examples/example.c",
       {"<hiredis.h> -> deps/hiredis/hiredis.h",
        "<adapters/poll.h> -> deps/hiredis/adapters/poll.h",
        "<version.h> -> deps/hiredis/version.h"}},
      {"deps/jemalloc/test/include/test/math.h", {"<math.h> -> -"}},
      {"deps/jemalloc/test/unit/math.c", {"test/math.h -> deps/jemalloc/test/include/test/math.h"}},
  };
  // Each import becomes "module -> resolved" and the vectors are compared in order, so the answer
  // must list imports in the order of the file's #include lines.
  for (const auto& c : cases) {
    auto answer = repo_->query("get-file-imports", {{"path", c.file}});
    V got;
    for (const auto& i : answer["imports"])
      got.push_back(i["module"].get<std::string>() + " -> " +
                    (i["resolved"].is_null() ? "-" : i["resolved"].get<std::string>()));
    EXPECT_EQ(got, c.imports) << c.file;
  }
  // If async.h's <poll.h> were taken for adapters/poll.h, that file's "../async.h" would close a
  // loop async.h -> adapters/poll.h -> async.h, so zero cycles also checks the rule above.
  EXPECT_EQ(repo_->query("find-circular-dependencies", {{"level", "file"}})["count"], 0);
  // Outside the repository, a header counts by its name, without the brackets.
  auto dependencies = repo_->query("get-dependencies");
  // A set, because several files include the same system header, for example <poll.h> in three of
  // them.
  std::set<std::string> external;
  for (const auto& e : dependencies["external"]) external.insert(e["module"].get<std::string>());
  EXPECT_EQ(external, (std::set<std::string>{"math.h", "poll.h", "stddef.h", "stdio.h", "stdlib.h",
                                             "sys/time.h"}));
}

// A header of one name in a folder the Makefile declares and in the folder of the including
// file's neighbours: the compiler's order decides, and a guessed folder only serves what no
// declared one holds.
TEST(CIncludes, DeclaredFoldersComeInTheCompilersOrderBeforeAnyGuess) {
  // Both files resolve config.h to include/config.h, declared by -Iinclude, not src/config.h.
  // Headers found only in an undeclared folder are still found there: conn.c gets <util.h> from
  // src/ and "proto.h" from lib/.
  IndexedRepo repo({
      {"Makefile", "CFLAGS = -Iinclude\nall:\n\t$(CC) $(CFLAGS) -c src/main.c\n"},
      {"include/config.h", "#define A 1\n"},
      {"src/config.h", "#define A 2\n"},
      {"src/util.h", "int util(void);\n"},
      {"src/main.c", "#include <config.h>\n#include \"util.h\"\n"},
      {"src/net/conn.c", "#include \"config.h\"\n#include <util.h>\n#include \"proto.h\"\n"},
      {"lib/proto.h", "int proto(void);\n"},
  });
  EXPECT_EQ(repo.imports_of("src/main.c"),
            (V{"<config.h> -> include/config.h", "util.h -> src/util.h"}));
  // For conn.c, neither its own folder src/net nor include/ holds util.h or proto.h, so only a
  // guessed folder can resolve them.
  EXPECT_EQ(
      repo.imports_of("src/net/conn.c"),
      (V{"config.h -> include/config.h", "<util.h> -> src/util.h", "proto.h -> lib/proto.h"}));
}

// A compilation database gives each file the include path of its own command, before any guess.
TEST(CIncludes, ACompilationDatabaseGivesEachFileItsIncludePath) {
  // The command's -I paths are relative to its "directory", so ../vendor/inc inside build/ means
  // vendor/inc and ../include means include.
  IndexedRepo repo({
      {"compile_commands.json",
       R"([{"directory": "build", "file": "../src/app.c",
            "command": "cc -I../vendor/inc -I ../include -c ../src/app.c"}])"},
      {"vendor/inc/config.h", "#define A 1\n"},
      {"include/config.h", "#define A 2\n"},
      {"src/app.c", "#include <config.h>\n"},
      {"src/other.c", "#include <config.h>\n"},
  });
  EXPECT_EQ(repo.imports_of("src/app.c"), V{"<config.h> -> vendor/inc/config.h"});
  // other.c has no entry in the compilation database, so it falls back to a guessed folder and
  // reaches include/config.h.
  EXPECT_EQ(repo.imports_of("src/other.c"), V{"<config.h> -> include/config.h"});
}

// "." is a component because of the top Makefile, and deps/hiredis/examples is one of its own
// because of its CMakeLists.txt.
TEST_F(CServerRepo, VendoredManifestsLeaveTheServerItsComponents) {
  auto components = repo_->query("get-components")["components"];
  EXPECT_EQ(IndexedRepo::column(components, "name"),
            (V{".", "deps/hiredis", "deps/hiredis/examples", "deps/jemalloc", "deps/lua", "include",
               "src", "src/unit", "utils"}));
  auto dependencies = repo_->query("get-dependencies");
  V edges;
  // Each edge is written as "source -> target count". src -> deps/hiredis 2 counts server.h's
  // hiredis.h and version.h. deps/jemalloc has no edge because its test/math.h resolves inside
  // itself.
  for (const auto& d : dependencies["dependencies"])
    edges.push_back(d["source"].get<std::string>() + " -> " + d["target"].get<std::string>() + " " +
                    std::to_string(d["import_count"].get<int>()));
  EXPECT_EQ(edges, (V{"deps/hiredis/examples -> deps/hiredis 3", "src -> deps/hiredis 2",
                      "src -> deps/lua 1", "src/unit -> src 1"}));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::c
