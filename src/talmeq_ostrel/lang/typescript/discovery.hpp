#pragma once
// What Next.js and Fresh run without the program naming them: the exports of the files their
// routers read by their names (app/**/page.tsx, layout.tsx, ...; routes/**), of the middleware,
// and the data functions of Next.js' pages.

#include "talmeq_ostrel/lang/common/discovery.hpp"

namespace talmeq_ostrel::lang::typescript {

// Whether Next.js finds and runs `candidate`, a function or class:
// - exported (its line starts with `export`) from a file of an `app/` folder that the router
//   reads by its name: page, layout, template, loading, error, global-error, not-found, default
//   or route (any extension);
// - exported from `middleware.*` (the middleware and its config);
// - `getServerSideProps`, `getStaticProps` or `getStaticPaths` of a file of a `pages/` folder;
// - the `handler` or the default export of a file under a `routes/` folder (Fresh's routes,
//   layouts and middleware);
// - a lifecycle callback of a Phoenix LiveView hook (liveview_hook);
// - `run` and `finalize` of an Apple app extension's JavaScript (extension_callback);
// - an export of a module a Nuxt or Vite configuration aliases (aliased_module).
bool discovered(const Candidate& candidate);

}  // namespace talmeq_ostrel::lang::typescript
