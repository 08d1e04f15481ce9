#pragma once
// Pieces shared by the files of the discovery module; not part of its contract.

#include <functional>
#include <memory>
#include <string>

#include "plovet/base/log.hpp"
#include "plovet/core/ostrel_discovery.hpp"

namespace plovet::core::ostrel_discovery {

// The module's logger, "plovet.core.ostrel_discovery".
std::shared_ptr<base::Logger> logger();

// What fetching one page gave: its answer (`ok`), or the record the paged query returns as it is.
struct PageOutcome {
  bool ok;
  Value value;
};

// The paging shared by both transports. Sends a copy of `args` (null or empty: an empty record)
// followed by "limit" (the page size) and "offset" (the number of items received so far) to
// `fetch`, at most MAX_PAGES times; stops after a page whose "has_more" does not count as true
// or that brought no items. Returns the first failed page's record unchanged, else a paged
// success under `result_key` with the last page's "total_count" (its item count when absent) and
// the COMPLETENESS_MEMBERS the pages held.
// Throws TypeError when `args` is neither null nor an object, when a page answer is not an
// object, or when its member `result_key` is present but not a list.
QueryResult page_through(const Value& args, int limit, const std::string& result_key,
                         const std::function<PageOutcome(const Value& page_args)>& fetch);

}  // namespace plovet::core::ostrel_discovery
