#pragma once
// Modules a Nuxt or Vite configuration puts in place of a package by an `alias` entry
// (`alias: { semver: resolve('./mocks/semver') }`): the bundler loads them by that path.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::typescript {

// Whether `candidate`, exported, lies in a file a nuxt.config or vite.config (.ts, .js, .mjs) of
// the folders holding it names in a string, by its path from the configuration's folder without
// its extension ("'./mocks/semver'"), in a configuration that sets an `alias`.
bool aliased_module(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::typescript
