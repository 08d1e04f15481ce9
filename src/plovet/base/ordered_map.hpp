#pragma once
// An insertion-ordered map for the small tables of the engine (a handful of entries each), where
// the order of the entries is part of their meaning.

#include <cstddef>
#include <initializer_list>
#include <utility>
#include <vector>

namespace plovet::base {

// A small map that keeps its entries in the order they were first inserted. Assigning to a key
// that is present replaces its value in place. Lookups are linear: the maps here hold a handful
// of entries.
template <class K, class V>
class OrderedMap {
 public:
  using value_type = std::pair<K, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  OrderedMap() = default;
  // Entries in list order; a repeated key keeps its first position and takes the last value.
  OrderedMap(std::initializer_list<value_type> entries) {
    for (const auto& entry : entries) insert_or_assign(entry.first, entry.second);
  }

  // The value stored under `key`, or nullptr.
  template <class Q>
  const V* find(const Q& key) const {
    for (const auto& entry : entries_)
      if (entry.first == key) return &entry.second;
    return nullptr;
  }
  template <class Q>
  bool contains(const Q& key) const {
    return find(key) != nullptr;
  }

  // Stores `value` under `key`: in place when the key is present, else at the end.
  void insert_or_assign(K key, V value) {
    for (auto& entry : entries_) {
      if (entry.first == key) {
        entry.second = std::move(value);
        return;
      }
    }
    entries_.emplace_back(std::move(key), std::move(value));
  }

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  bool operator==(const OrderedMap&) const = default;

 private:
  std::vector<value_type> entries_;
};

}  // namespace plovet::base
