// Apple's discovery by conformance.

#include "talmeq_ostrel/lang/swift/discovery.hpp"

namespace talmeq_ostrel::lang::swift {

namespace {

constexpr std::string_view kFoundByConformance[] = {"AppShortcutsProvider", "AppIntentsPackage",
                                                    "WidgetBundle", "PreviewProvider"};

}  // namespace

// Only symbols of kind "class" count. A type is found when the last name of any of its outside
// parents equals one of the listed protocols.
bool discovered(const Candidate& candidate) {
  if (candidate.kind != "class") return false;
  for (const auto& parent : candidate.outside_parents)
    for (std::string_view found : kFoundByConformance)
      if (last_name(parent) == found) return true;
  return false;
}

}  // namespace talmeq_ostrel::lang::swift
