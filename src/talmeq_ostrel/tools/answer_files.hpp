#pragma once
// Whole answers of paged queries kept in files beside the index, for the command line.
//
// The command line answers one query per process, and a client reads a paged tool page by page,
// each page a process of its own. Most paged tools work out every item to answer any page, so
// each page would cost the whole list again. This keeps the whole answer of such a query in
// <root>/.talmeq-ostrel/answers/, in the daemon's compact form (answer_cache): a first line of
// JSON with the query's key, the index generation, the time it was worked out, the number of items
// and their bytes (so a file cut short is never used), the answer's other members and, in a file
// that holds only the first items of a longer answer, the whole answer's count ("total"), then one
// line of compact JSON per item. A later page of the same query is cut from the file (only its own
// items parsed) while the index (the same file) stays at that generation and for a minute at most
// (the git history behind get-hotspots moves without the index changing), so it is the same JSON as
// the page worked out afresh. A refresh that writes forgets every kept answer. At most 8 answers of
// at most 64 MB each are kept; files are replaced whole (written beside and renamed), so readers
// never see half of one. Failing to read or write a file only costs the work.

#include <filesystem>

#include "talmeq_ostrel/tools/engine.hpp"

namespace talmeq_ostrel::answer_files {

namespace fs = std::filesystem;
using engine::Value;

// The answer engine::call gives for `tool` and checked `args`, served from a kept answer when one
// holds, and kept as answer_cache::keeping_of says, as the daemon keeps it. Throws what
// engine::call throws.
Value call(const engine::Tool& tool, const engine::Context& context, const Value& args);

}  // namespace talmeq_ostrel::answer_files
