#pragma once
// What Go declarations say that ctags 5.9 misreads or leaves out, read from the source: the type
// a method's receiver names (ctags takes the last type parameter of `func (s *sum[N]) f()` for
// its owner), what a generic type declares (`type sum[N any] struct`, which ctags calls a plain
// type), the types a struct embeds (none reported for a generic struct), and the interfaces a
// `var _ I = (*T)(nil)` or `var _ I = T{}` asserts a type implements.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talmeq_ostrel::lang::go {

struct Declarations {
  std::map<int, std::string> receivers;  // line of a method -> its receiver's type ("sum")
  std::map<int, std::string> kinds;      // line of a generic type -> "class" or "interface"
  std::map<int, std::vector<std::string>> embedded;  // line of a struct -> embedded types
  // The type and the interface, as written, of each assertion ("sum", "metric.Reader").
  std::vector<std::pair<std::string, std::string>> assertions;
};

// The declarations of a Go file's code (comments and raw strings left out).
Declarations read_declarations(std::string_view text);

}  // namespace talmeq_ostrel::lang::go
