// The tools on a small Java service: records with what their bodies hold, and wildcard imports of
// the service's own packages.

#include <algorithm>

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"
#include "talmeq_ostrel/lang/java/java_source.hpp"

namespace talmeq_ostrel::lang::java {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

// Folder of the model package; each file under it declares com.acme.customers.model, so the
// wildcard import test expects each to be listed.
const std::string MODEL = "src/main/java/com/acme/customers/model/";
// Folder of the web package, whose only file imports the model package by wildcard and uses its
// types without naming their files.
const std::string WEB = "src/main/java/com/acme/customers/web/";

// The indexed tree holds a pom.xml at the root, a record Owner with a nested record and a nested
// class, two interfaces and a resource class; Owner's Javadoc holds "record(" and an annotation's
// string holds a comma, both traps for the record reader.
plovet::testing::RepoFiles service_repo() {
  return {
      {"pom.xml", "<project/>\n"},
      {MODEL + "Owner.java",
       "package com.acme.customers.model;\n\nimport java.util.List;\n\n"
       "/** A record(String in) a comment is none. */\n"
       "public record Owner(\n    int id,\n    @NotNull(message = \"a, b\") String name,\n"
       "    List<Pet> pets) implements Named {\n\n"
       "    public List<Integer> petIds() {\n"
       "        return pets.stream().map(Pet::id).toList();\n    }\n\n"
       "    public record Pet(int id, Map<String, Integer> tags) {}\n\n"
       "    public static final class Builder {\n        private int id;\n\n"
       "        public Owner build() {\n            return new Owner(id, \"\", List.of());\n"
       "        }\n    }\n}\n"},
      {MODEL + "Named.java", "package com.acme.customers.model;\n\npublic interface Named {}\n"},
      {MODEL + "OwnerRepository.java",
       "package com.acme.customers.model;\n\npublic interface OwnerRepository {\n"
       "    Owner find(int id);\n}\n"},
      {WEB + "OwnerResource.java",
       "package com.acme.customers.web;\n\nimport com.acme.customers.model.*;\n"
       "import java.util.*;\n\nclass OwnerResource {\n"
       "    private final OwnerRepository repository;\n\n"
       "    Owner one(int id) {\n        var record = repository.find(id);\n"
       "        return record;\n    }\n}\n"},
  };
}

class JavaService : public ::testing::Test {
 protected:
  // Built once for the whole suite, so every test queries the same indexed repo and none may
  // change it.
  static void SetUpTestSuite() { repo_ = new IndexedRepo(service_repo()); }
  // Frees the repo after the last test and resets the pointer.
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static inline IndexedRepo* repo_ = nullptr;
};

// A record is a class with its components as fields, and what its body declares (methods, nested
// records and classes) is read as a class's members.
TEST_F(JavaService, RecordsAreClassesWithTheirMembers) {
  // Each symbol becomes "kind fqn line", so one comparison covers its kind, its qualification and
  // its 1-based line.
  auto answer = repo_->query("get-file-symbols", {{"path", MODEL + "Owner.java"}});
  V symbols;
  for (const auto& s : answer["symbols"])
    symbols.push_back(s["kind"].get<std::string>() + " " + s["fqn"].get<std::string>() + " " +
                      std::to_string(s["line"].get<int>()));
  const std::string p = "com.acme.customers.model.";
  EXPECT_EQ(symbols,
            (V{"package com.acme.customers.model 1", "class " + p + "Owner 6",
               "field " + p + "Owner.id 7", "field " + p + "Owner.name 8",
               "field " + p + "Owner.pets 9", "method " + p + "Owner.petIds 11",
               "class " + p + "Owner.Pet 15", "field " + p + "Owner.Pet.id 15",
               "field " + p + "Owner.Pet.tags 15", "class " + p + "Owner.Builder 17",
               "field " + p + "Owner.Builder.id 18", "method " + p + "Owner.Builder.build 20"}));
  // The `implements Named` clause of the record's header is its only ancestor.
  EXPECT_EQ(repo_->related((p + "Owner").c_str(), "ancestors"), V{p + "Named"});
  // The calls in the record's body are its methods', never the record's own.
  auto callers = repo_->query("get-callers", {{"fqn", "stream"}});
  // `pets.stream()` lies inside petIds, so that method is the only caller.
  EXPECT_EQ(IndexedRepo::column(callers["callers"], "fqn"), V{p + "Owner.petIds"});
}

// `import p.q.*` of a package of the project stands for each file of that package, so a type used
// only through it has that importer.
TEST_F(JavaService, WildcardImportsOfOwnPackagesResolveToTheirFiles) {
  // Each of the three model files is listed, sorted by path; java.util.* names no file of the
  // project and resolves to "-".
  EXPECT_EQ(
      repo_->imports_of((WEB + "OwnerResource.java").c_str()),
      (V{"com.acme.customers.model.* -> " + MODEL + "Named.java",
         "com.acme.customers.model.* -> " + MODEL + "Owner.java",
         "com.acme.customers.model.* -> " + MODEL + "OwnerRepository.java", "java.util.* -> -"}));
  // OwnerResource reaches OwnerRepository only through the wildcard, so finding it among the
  // affected files shows the spread import was counted.
  auto impact =
      repo_->query("analyze-impact", {{"fqn", "com.acme.customers.model.OwnerRepository"}});
  V files = impact["affected_files"].get<V>();
  EXPECT_TRUE(std::find(files.begin(), files.end(), WEB + "OwnerResource.java") != files.end())
      << impact.dump();
}

TEST(JavaSource, RecordHeadersAndOtherUsesOfTheWord) {
  struct Case {
    const char* text;
    V records;  // "name line: components"
  };
  const Case cases[] = {
      {"record P(int x, int y) {}", {"P 1: x y"}},
      {"record Box<T extends Comparable<T>>(T value) implements Cmp<T> {}", {"Box 1: value"}},
      {"public\nrecord Empty() {}", {"Empty 2:"}},
      {"var record = of(x);\nrecord(a, b);\nvoid record(int x) {}\n// record Fake(int a) {}", {}},
      {"String s = \"record Fake(int a) {}\";\nint[] record = {};", {}},
  };
  for (const auto& c : cases) {
    V got;
    // One entry per record: "name line:", then the name of each component.
    for (const auto& r : java_source::records(c.text)) {
      std::string line = r.name + " " + std::to_string(r.line) + ":";
      for (const auto& [name, at] : r.components) line += " " + name;
      got.push_back(line);
    }
    EXPECT_EQ(got, c.records) << c.text;
  }
}

}  // namespace
}  // namespace talmeq_ostrel::lang::java
