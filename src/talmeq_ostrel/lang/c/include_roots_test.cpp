// The include folders read from Makefiles and CMake files, and the folders that serve a file.

#include "talmeq_ostrel/lang/c/include_roots.hpp"

#include "talmeq_ostrel/lang/c/compile_commands.hpp"

#include <gtest/gtest.h>

namespace talmeq_ostrel::lang::c {
namespace {

// Each case feeds one build file's text to include_folders and lists the folders it must yield, in
// order. The cases show what is left out: flags after "#", folders built from an unknown variable
// such as $(PREFIX) or ${OTHER}, absolute folders like /usr/include, folders that climb above the
// tree ("../../above"), $<INSTALL_INTERFACE:...>, and calls whose name only ends in
// include_directories.
TEST(IncludeRoots, FoldersNamedByBuildFiles) {
  // These are the tree's files the cases are read against. module.mk is not among them, yet it
  // still yields a folder.
  Files files(
      {"CMakeLists.txt", "lib/net/CMakeLists.txt", "lib/net/tests/CMakeLists.txt", "src/Makefile"});
  struct Case {
    const char* path;
    const char* text;
    std::vector<IncludeFolder> want;
  } cases[] = {
      {"src/Makefile",
       "CFLAGS = -I. -I../deps/a -I ../deps/b -isystem ../third/c\n"
       "CFLAGS += -I$(PREFIX)/include -I/usr/include -I../../above # -I../commented\n",
       {{"src", "src"}, {"deps/a", "src"}, {"deps/b", "src"}, {"third/c", "src"}}},
      {"module.mk", "CPPFLAGS=\"-Iinclude/api\"\n", {{"include/api", ""}}},
      {"CMakeLists.txt",
       "INCLUDE_DIRECTORIES(BEFORE include \"${CMAKE_SOURCE_DIR}/gen\")\n"
       "target_include_directories(app PRIVATE src/app\n  PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/api"
       "\n  INTERFACE $<INSTALL_INTERFACE:include> ${OTHER}/x)\n",
       {{"include", ""}, {"gen", ""}, {"src/app", ""}, {"api", ""}}},
      {"lib/net/CMakeLists.txt",
       "target_include_directories(net PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/inc>"
       " PRIVATE .)\nadd_compile_options(-Iprivate)\nmy_include_directories(skipped)\n",
       {{"lib/net/private", "lib/net"}, {"lib/net/inc", ""}, {"lib/net", "lib/net"}}},
      {"lib/net/tests/CMakeLists.txt",
       "include_directories(${PROJECT_SOURCE_DIR}/lib/net)\n",
       {{"lib/net", "lib/net/tests"}}},
  };
  // The vectors are compared whole, so order and duplicates count. Streaming the path names the
  // failing case.
  for (const auto& c : cases) EXPECT_EQ(include_folders(c.path, c.text, files), c.want) << c.path;
  // is_build_file decides by the path's name alone: Makefile.in and .cmake files count, and make.c
  // does not.
  EXPECT_TRUE(is_build_file("deps/x/Makefile.in"));
  EXPECT_TRUE(is_build_file("cmake/flags.cmake"));
  EXPECT_FALSE(is_build_file("src/make.c"));
}

// Each entry's include flags are resolved against its "directory" and given relative to the root
// /work/p. The entry under /elsewhere and the one whose "file" is a number yield nothing. For
// example, "-Iinc" in /work/p/build gives /work/p/build/inc, which becomes "build/inc". Both the
// "arguments" array and the quoted "command" string are read, and "-isystem" counts like "-I".
TEST(CompileCommands, TheFoldersOfEachFilesCommand) {
  const char* text = R"([
    {"directory": "/work/p/build", "file": "/work/p/src/a.c",
     "arguments": ["cc", "-Iinc", "-isystem", "/work/p/third/x", "-I/usr/include", "-c", "a.c"]},
    {"directory": "/work/p/build", "file": "../src/b.c",
     "command": "cc -I ../api \"-I../my dir\" -DX=1 -c ../src/b.c"},
    {"directory": "/elsewhere", "file": "/elsewhere/c.c", "command": "cc -Ia -c c.c"},
    {"file": 7}
  ])";
  EXPECT_EQ(compiled_files("compile_commands.json", text, "/work/p"),
            (std::vector<CompiledFile>{{"src/a.c", {"build/inc", "third/x"}},
                                       {"src/b.c", {"api", "my dir"}}}));
  // Text that is not JSON gives an empty list rather than a failure.
  EXPECT_TRUE(compiled_files("compile_commands.json", "not json", "/work/p").empty());
  EXPECT_TRUE(is_build_file("build/compile_commands.json"));
}

}  // namespace
}  // namespace talmeq_ostrel::lang::c
