#pragma once
// Regular expressions from outside input, on PCRE2 (UTF, Unicode properties, invalid UTF-8 in
// the subject tolerated), with bounds on the pattern's length and on the work of each match, so a
// catastrophic pattern ends with an error instead of running for ever.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace talmeq_ostrel::regex {

// A pattern that does not compile, or is too long.
struct RegexError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A match that needed more work than the limits allow.
struct RegexLimitError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr size_t MAX_PATTERN_LENGTH = 1000;
inline constexpr unsigned MATCH_LIMIT = 1'000'000;
inline constexpr unsigned DEPTH_LIMIT = 10'000;

class Regex {
 public:
  // Compiles `pattern`. Throws RegexError with PCRE2's message and the offset of the fault.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // The first match in `subject` at or after byte `start`, as [begin, end) byte offsets; nullopt
  // when there is none. Not safe for concurrent use of one object. Throws RegexLimitError.
  std::optional<std::pair<size_t, size_t>> find(std::string_view subject, size_t start = 0);

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace talmeq_ostrel::regex
