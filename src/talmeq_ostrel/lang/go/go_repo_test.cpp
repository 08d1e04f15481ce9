// A Go repository of several modules as large Go projects lay them out: a root module whose
// packages sit in first-level folders, a nested module, a module replaced by a local folder, a
// package comment with example imports, generic types, and interfaces implemented by method sets.

#include <gtest/gtest.h>

#include "support/ostrel_repo_fixture.hpp"

namespace talmeq_ostrel::lang::go {
namespace {

using V = std::vector<std::string>;
using plovet::testing::IndexedRepo;

plovet::testing::RepoFiles go_repo() {
  return {
      {"go.mod", "module example.com/otel\n\nreplace example.com/plug => ./plugins/plug\n"},
      {"log/doc.go",
       "/*\nPackage log is the logging API.\n\n\timport \"example.com/otel/log/noop\"\n*/\n"
       "package log\n"},
      {"log/log.go",
       "package log\n\nimport \"io\"\n\ntype Logger interface {\n\tEmit(r Record)\n}\n\n"
       "type Closer interface {\n\tio.Closer\n}\n\ntype Record struct{}\n"},
      {"log/noop/noop.go",
       "package noop\n\nimport \"example.com/otel/log\"\n\ntype Logger struct{}\n\n"
       "func (Logger) Emit(r log.Record) {}\n\ntype file struct{}\n\n"
       "var _ log.Closer = (*file)(nil)\n\ntype sum struct{}\n\nfunc (sum) measure() {}\n\n"
       "func (sum) reset() {}\n"},
      {"sdk/go.mod", "module example.com/otel/sdk\n"},
      {"sdk/metric/sum.go",
       "package metric\n\nimport (\n\t\"example.com/otel/log\"\n\t\"example.com/plug/hooks\"\n)\n\n"
       "type Number interface {\n\t~int64 | ~float64\n}\n\n"
       "type Aggregator interface {\n\tmeasure()\n\treset()\n}\n\n"
       "type valueMap struct{}\n\nfunc (v *valueMap) reset() {}\n\n"
       "type deltaSum[N Number] struct {\n\tvalueMap\n\tstart N\n}\n\n"
       "func (s *deltaSum[N]) measure() {}\n\n"
       "type cumSum[N Number] struct{ n N }\n\nfunc (s *cumSum[N]) measure() {}\n\n"
       "func newSum[N Number]() *deltaSum[N] { return &deltaSum[N]{} }\n\n"
       "func build(l log.Record) {\n\t_ = newSum[int64]()\n\thooks.Run()\n}\n"},
      {"plugins/plug/go.mod", "module example.com/plug/v2\n"},
      {"plugins/plug/hooks/hooks.go", "package hooks\n\nfunc Run() {}\n"},
  };
}

// Imports come from import declarations only: the doc comment's example import makes no cycle.
// An import of another module of the repository resolves to its files, through its module path
// or a `replace` by a local folder; each go.mod is a component, and no package folder of the
// root module is one.
TEST(GoRepo, ModulesAreComponentsAndImportsComeFromDeclarations) {
  IndexedRepo repo(go_repo());
  EXPECT_EQ(repo.imports_of("log/doc.go"), V{});
  EXPECT_EQ(repo.query("find-circular-dependencies", {{"level", "file"}})["count"], 0);
  EXPECT_EQ(repo.imports_of("sdk/metric/sum.go"),
            (V{"example.com/otel/log -> log/doc.go",
               "example.com/plug/hooks -> plugins/plug/hooks/hooks.go"}));
  auto components = repo.query("get-components")["components"];
  EXPECT_EQ(IndexedRepo::column(components, "name"), (V{".", "plugins/plug", "sdk"}));
}

// A method of a generic type belongs to that type, not to its type parameter; a call with type
// arguments is a call.
TEST(GoRepo, GenericTypesOwnTheirMethodsAndTypeArgumentCallsAreCalls) {
  IndexedRepo repo(go_repo());
  auto found = repo.query("search-symbols", {{"query", "measure"}})["symbols"];
  EXPECT_EQ(IndexedRepo::column(found, "fqn"),
            (V{"log.noop.noop.sum.measure", "sdk.metric.sum.Aggregator.measure",
               "sdk.metric.sum.deltaSum.measure", "sdk.metric.sum.cumSum.measure"}));
  auto callers = repo.query("get-callers", {{"fqn", "sdk.metric.sum.newSum"}})["callers"];
  EXPECT_EQ(IndexedRepo::column(callers, "name"), V{"build"});
}

// A type implements an interface when its method set, with its embedded types' methods, covers
// the interface's (unexported methods only from the interface's package), or when a `var _ I =
// ...` asserts it; an embedded struct is a parent.
TEST(GoRepo, ImplementationsByMethodSetsAssertionsAndEmbedding) {
  IndexedRepo repo(go_repo());
  EXPECT_EQ(repo.related("sdk.metric.sum.Aggregator", "descendants"), V{"sdk.metric.sum.deltaSum"});
  EXPECT_EQ(repo.related("sdk.metric.sum.deltaSum", "ancestors"),
            (V{"sdk.metric.sum.valueMap", "sdk.metric.sum.Aggregator"}));
  EXPECT_EQ(repo.related("log.log.Logger", "descendants"), V{"log.noop.noop.Logger"});
  EXPECT_EQ(repo.related("log.log.Closer", "descendants"), V{"log.noop.noop.file"});
}

}  // namespace
}  // namespace talmeq_ostrel::lang::go
