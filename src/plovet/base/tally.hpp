#pragma once
// Counting texts in the order they first appear: the counter behind every "most frequent first"
// list and count object of the discovery side.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace plovet::base {

// A count per text key. Keys keep the order in which they first entered; lookups are hashed, so
// tallying many records stays linear.
class Tally {
 public:
  using Entry = std::pair<std::string, std::int64_t>;

  // Adds `amount` to the count of `key`; a new key enters after all keys already present.
  void add(std::string_view key, std::int64_t amount = 1);
  // The count of `key`, 0 when it never entered.
  std::int64_t count(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  // The entries in first-entry order.
  const std::vector<Entry>& entries() const { return entries_; }
  // The entries ordered by count, highest first; equal counts keep their first-entry order (no
  // other tie-break). At most `n` entries when `n` is given.
  std::vector<Entry> most_common(std::optional<std::size_t> n = std::nullopt) const;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace plovet::base
