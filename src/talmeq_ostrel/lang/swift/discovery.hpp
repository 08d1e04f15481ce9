#pragma once
// What Apple's frameworks find by a type's conformance alone, without the program naming it.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::swift {

// Whether `candidate` is a type conforming to a protocol the system or Xcode looks its
// conformers up by: `AppShortcutsProvider`, `AppIntentsPackage`, `WidgetBundle`,
// `PreviewProvider` (Xcode's previews).
bool discovered(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::swift
