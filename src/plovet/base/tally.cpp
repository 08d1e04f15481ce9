/*
 * Counts text keys: a vector of key/count pairs keeps first-entry order, and a hash map gives each
 * key's slot in that vector. most_common sorts a copy of the vector.
 */
#include "plovet/base/tally.hpp"

#include <algorithm>

namespace plovet::base {

void Tally::add(std::string_view key, std::int64_t amount) {
  // A new key is mapped to the slot it is about to take at the end of entries_.
  auto [it, inserted] = index_.try_emplace(std::string(key), entries_.size());
  if (inserted) {
    entries_.emplace_back(std::string(key), amount);
  } else {
    entries_[it->second].second += amount;
  }
}

std::int64_t Tally::count(std::string_view key) const {
  auto it = index_.find(std::string(key));
  return it == index_.end() ? 0 : entries_[it->second].second;
}

std::vector<Tally::Entry> Tally::most_common(std::optional<std::size_t> n) const {
  std::vector<Entry> sorted = entries_;
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Entry& a, const Entry& b) { return a.second > b.second; });
  if (n && sorted.size() > *n) sorted.resize(*n);
  return sorted;
}

}  // namespace plovet::base
