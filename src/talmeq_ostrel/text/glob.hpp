#pragma once
// Path globs as the tools take them: matched against the whole "/"-separated relative path.
//
// - "*" matches any run of characters within one path component, a leading dot included
//   ("**/*.env*" matches ".env"); "?" matches one character; "[abc]", "[a-z]", "[!x]" one
//   character of a set.
// - A component "**" matches any number of components: "**/" at the start or in the middle
//   matches zero or more folders, and "/**" at the end everything below a folder (one component
//   or more, so "config/**" matches "config/app.yml" but not a file named "config").
// - A leading "/" or "./" is ignored. Matching is case-sensitive and linear in practice: no
//   pattern can make it backtrack without bound.

#include <string>
#include <string_view>
#include <vector>

namespace talmeq_ostrel::glob {

class Glob {
 public:
  explicit Glob(std::string_view pattern);
  bool matches(std::string_view path) const;

 private:
  std::vector<std::string> segments_;
};

// Whether one path component matches one pattern component (no "/" in either).
bool match_component(std::string_view pattern, std::string_view name);

}  // namespace talmeq_ostrel::glob
