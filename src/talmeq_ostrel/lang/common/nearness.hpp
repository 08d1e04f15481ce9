#pragma once
// How near two files of a tree are, for the resolvers that pick one of several files that define
// a name: the one that shares the most folders with the importer.

#include <cstddef>
#include <string_view>

namespace talmeq_ostrel::lang {

// The length of the folders the "/"-separated paths `a` and `b` share from the root, their last
// "/" included ("core/src/A.scala", "core/test/B.scala" -> 5); 0 when they share none.
std::size_t shared_folders(std::string_view a, std::string_view b);

}  // namespace talmeq_ostrel::lang
