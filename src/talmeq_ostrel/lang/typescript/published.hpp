#pragma once
// The public API of a JavaScript or TypeScript package: what the entries its manifest publishes
// (`exports`, `main`, `module` of package.json or deno.json) export.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::typescript {

// Whether `candidate`, exported (`export function ...`), lies in a file the nearest package.json,
// deno.json or deno.jsonc of the folders holding it names as a published entry: its path from
// the manifest's folder written as a string of it ("./src/runtime/shared.ts").
bool published(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::typescript
