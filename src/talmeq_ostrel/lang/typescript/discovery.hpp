#pragma once
// What Next.js runs without the program naming it: the exports of the files its router reads by
// their names (app/**/page.tsx, layout.tsx, ...), of the middleware, and the data functions of
// its pages.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::typescript {

// Whether Next.js finds and runs `candidate`, a function or class:
// - exported (its line starts with `export`) from a file of an `app/` folder that the router
//   reads by its name: page, layout, template, loading, error, global-error, not-found, default
//   or route (any extension);
// - exported from `middleware.*` (the middleware and its config);
// - `getServerSideProps`, `getStaticProps` or `getStaticPaths` of a file of a `pages/` folder.
bool discovered(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::typescript
