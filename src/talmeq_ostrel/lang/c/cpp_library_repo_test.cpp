// The tools on a small C++ library laid out as libraries are (public headers under include/, the
// implementation and its tests beside each other): base classes looked up as C++ looks them up,
// declarations in headers, and the tests of a source file.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::c {
namespace {

using plovet::testing::IndexedRepo;
using V = std::vector<std::string>;

plovet::testing::RepoFiles library_repo() {
  return {
      {"CMakeLists.txt", "include_directories(\"${PROJECT_SOURCE_DIR}\" include)\n"},
      {"include/lib/iterator.h",
       "namespace lib {\nclass Iterator {\n public:\n  virtual ~Iterator();\n"
       "  virtual bool Valid() const = 0;\n  virtual void Next() = 0;\n};\n\n"
       "Iterator* NewEmptyIterator();\n}  // namespace lib\n"},
      {"db/skiplist.h",
       "namespace lib {\nclass SkipList {\n public:\n  class Iterator {\n   public:\n"
       "    bool Valid() const { return true; }\n  };\n\n  class Cursor : public Iterator {};\n"
       "};\n}  // namespace lib\n"},
      {"db/db_iter.cc",
       "#include \"db/skiplist.h\"\n#include \"lib/iterator.h\"\n\nnamespace lib {\nnamespace {\n"
       "class DBIter : public Iterator {\n public:\n  bool Valid() const override { return true; "
       "}\n"
       "  void Next() override {}\n};\n}  // namespace\n\n"
       "Iterator* NewEmptyIterator() { return new DBIter(); }\n}  // namespace lib\n"},
      {"db/merger.cc",
       "#include \"lib/iterator.h\"\n\nnamespace lib {\nclass MergingIterator : public Iterator {\n"
       " public:\n  bool Valid() const override { return false; }\n"
       "  void Next() override {}\n};\n}  // namespace lib\n"},
      {"util/coding.h",
       "namespace lib {\nvoid PutFixed32(char* dst, int value);\nint DecodeFixed32(const char* "
       "p);\n"
       "}  // namespace lib\n"},
      {"util/coding.cc",
       "#include \"util/coding.h\"\n\nnamespace lib {\n"
       "void PutFixed32(char* dst, int value) { dst[0] = value; }\n"
       "int DecodeFixed32(const char* p) { return p[0]; }\n}  // namespace lib\n"},
      {"util/coding_test.cc",
       "#include \"util/coding.h\"\n\nvoid TestFixed32() { lib::PutFixed32(nullptr, 1); }\n"},
      {"util/bloom_test.cc",
       "#include \"util/coding.h\"\n\nvoid TestBloom() { lib::DecodeFixed32(\"a\"); }\n"},
      {"util/arena.cc", "namespace lib {\nint Allocate() { return 0; }\n}  // namespace lib\n"},
      {"util/arena_unittest.cc", "void TestArena() {}\n"},
  };
}

class CppLibrary : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { repo_ = new IndexedRepo(library_repo()); }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static inline IndexedRepo* repo_ = nullptr;
};

// A base named plainly is the class of that name in the scopes around the derived class, never
// a class nested in another class that does not enclose it.
TEST_F(CppLibrary, BaseNamesAreLookedUpInTheEnclosingScopes) {
  EXPECT_EQ(repo_->related("lib::Iterator", "descendants"),
            (V{"lib::DBIter", "lib::MergingIterator"}));
  EXPECT_EQ(repo_->related("lib::DBIter", "ancestors"), V{"lib::Iterator"});
  EXPECT_EQ(repo_->related("lib::SkipList::Cursor", "ancestors"), V{"lib::SkipList::Iterator"});
}

// A declaration without a body (a prototype, a pure virtual method) is a symbol of kind
// prototype, and never a call of what it declares.
TEST_F(CppLibrary, DeclarationsInHeadersArePrototypesNotCalls) {
  auto answer = repo_->query("get-file-symbols", {{"path", "include/lib/iterator.h"}});
  V symbols;
  for (const auto& s : answer["symbols"])
    symbols.push_back(s["kind"].get<std::string>() + " " + s["fqn"].get<std::string>());
  EXPECT_EQ(symbols, (V{"namespace lib", "class lib::Iterator",
                        "prototype lib::Iterator::~Iterator", "prototype lib::Iterator::Valid",
                        "prototype lib::Iterator::Next", "prototype lib::NewEmptyIterator"}));
  auto callers = repo_->query("get-callers", {{"fqn", "lib::PutFixed32"}});
  EXPECT_EQ(IndexedRepo::column(callers["callers"], "file"), V{"util/coding_test.cc"});
  auto empty = repo_->query("get-callers", {{"fqn", "lib::NewEmptyIterator"}});
  EXPECT_EQ(empty["callers"].size(), 0u) << empty.dump();
}

// The tests of a source file: those named after it beside it, and those including its header.
TEST_F(CppLibrary, TestsOfASourceFileIncludeThoseOfItsHeader) {
  auto tests = [&](const char* path) {
    V out;
    auto answer = repo_->query("get-tests-for", {{"path", path}});
    for (const auto& t : answer["tests"])
      out.push_back(t["path"].get<std::string>() + " " + t["relationship"].get<std::string>());
    return out;
  };
  EXPECT_EQ(tests("util/coding.cc"),
            (V{"util/coding_test.cc naming", "util/bloom_test.cc imports"}));
  EXPECT_EQ(tests("util/arena.cc"), V{"util/arena_unittest.cc naming"});
}

}  // namespace
}  // namespace talmeq_ostrel::lang::c
