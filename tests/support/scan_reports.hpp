#pragma once
// Reading what the discovery scans wrote, in their tests.

#include <filesystem>
#include <string>
#include <vector>

#include "plovet/base/value.hpp"
#include "support/test_support.hpp"

namespace plovet::testing {

// The insertion-ordered value of the JSON text `text`.
inline plovet::base::Value json(const std::string& text) {
  return plovet::base::Value::parse(text);
}

// The report `name` in the data directory `data_dir`, parsed.
inline plovet::base::Value read_report(const std::filesystem::path& data_dir,
                                       const std::string& name) {
  return json(read_file(data_dir / name));
}

// The member names of the object `object`, in order.
inline std::vector<std::string> keys_of(const plovet::base::Value& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

}  // namespace plovet::testing
