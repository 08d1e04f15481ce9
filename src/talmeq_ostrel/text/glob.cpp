// Path globs: a pattern cut into segments and matched segment by segment against a path.

#include "talmeq_ostrel/text/glob.hpp"

#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/text/strings.hpp"

namespace talmeq_ostrel::glob {

namespace {

// Matches the set at pattern[p] ("[...]") against `c`; sets `end` past the set. False with
// end = npos when the set is not closed (then "[" is an ordinary character).
bool match_set(std::string_view pattern, size_t p, char c, size_t& end) {
  size_t i = p + 1;
  bool negate = i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^');
  if (negate) ++i;
  bool found = false;
  bool first = true;
  for (; i < pattern.size() && (pattern[i] != ']' || first); ++i, first = false) {
    if (i + 2 < pattern.size() && pattern[i + 1] == '-' && pattern[i + 2] != ']') {
      if (pattern[i] <= c && c <= pattern[i + 2]) found = true;
      i += 2;
    } else if (pattern[i] == c) {
      found = true;
    }
  }
  if (i >= pattern.size()) {
    end = std::string_view::npos;
    return false;
  }
  end = i + 1;
  return found != negate;
}

}  // namespace

bool match_component(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      while (p < pattern.size() && pattern[p] == '*') ++p;
      star = p;
      star_n = n;
      continue;
    }
    if (p < pattern.size()) {
      char pc = pattern[p];
      if (pc == '?') {
        ++p;
        ++n;
        continue;
      }
      if (pc == '[') {
        size_t end;
        bool ok = match_set(pattern, p, name[n], end);
        if (end != std::string_view::npos) {
          if (ok) {
            p = end;
            ++n;
            continue;
          }
        } else if (name[n] == '[') {
          ++p;
          ++n;
          continue;
        }
      } else if (pc == name[n]) {
        ++p;
        ++n;
        continue;
      }
    }
    // Mismatch: let the last star take one more character, or fail.
    if (star == std::string_view::npos) return false;
    p = star;
    n = ++star_n;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Glob::Glob(std::string_view pattern) {
  while (pattern.starts_with("./")) pattern.remove_prefix(2);
  pattern = strings::trim_front(pattern, "/");
  for (auto& part : plovet::base::split(pattern, "/"))
    if (!part.empty() || segments_.empty()) segments_.emplace_back(part);
}

bool Glob::matches(std::string_view path) const {
  // The components of the path as views (every "/" cuts, so "a//b" has an empty one), and the
  // table below in one block: a list filters thousands of paths, so nothing is copied per path.
  std::vector<std::string_view> names;
  for (size_t start = 0;;) {
    size_t slash = path.find('/', start);
    names.push_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const size_t P = segments_.size(), N = names.size();
  // can(i, j): pattern segments from i match path components from j. Filled from the end.
  std::vector<char> table((P + 1) * (N + 1), 0);
  auto can = [&table, N](size_t i, size_t j) -> char& { return table[i * (N + 1) + j]; };
  can(P, N) = 1;
  for (size_t i = P; i-- > 0;) {
    const std::string& seg = segments_[i];
    bool last = i + 1 == P;
    for (size_t j = N + 1; j-- > 0;) {
      if (seg == "**") {
        // At the end "**" needs at least one component ("/**": everything below).
        bool ok = !last && can(i + 1, j);
        if (!ok && j < N) ok = can(i, j + 1) || (last && j + 1 == N) || can(i + 1, j + 1);
        can(i, j) = ok;
      } else {
        can(i, j) = j < N && can(i + 1, j + 1) && match_component(seg, names[j]);
      }
    }
  }
  return can(0, 0);
}

}  // namespace talmeq_ostrel::glob
