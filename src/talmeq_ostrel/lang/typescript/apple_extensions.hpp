#pragma once
// The JavaScript of an Apple app extension: Safari runs the preprocessing file an extension's
// Info.plist names (`NSExtensionJavaScriptPreprocessingFile`), calling its `run` and `finalize`.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::typescript {

// Whether `candidate` is `run` or `finalize` of a JavaScript file whose name (without its
// extension) the Info.plist of its folder gives as its NSExtensionJavaScriptPreprocessingFile.
bool extension_callback(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::typescript
