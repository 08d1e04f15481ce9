#pragma once
// The daemon's answer cache: the whole answer of a paged query, kept between its pages.
//
// A client reads a paged tool page by page, each page a request of its own with a larger
// `offset`. Most paged tools work out every item to answer any page (a search over all files, the
// git history, the dead-code analysis), so without a cache each page would cost as much as the
// whole list. The cache keeps that whole answer and cuts the later pages from it with toolkit's
// page_range and page_answer, as the engine does, so a page from the cache is the same JSON as the
// page worked out afresh. Once the reply is out, the items are kept as their compact JSON text,
// several times smaller than their parsed form; only the items of a page are parsed again.
//
// An entry is keyed by the tool, its checked arguments but `offset` and `limit`, and the root. It
// holds while the index stays at the generation it was worked out at (indexer::META_GENERATION)
// and for `max_age` at most, because the git history behind get-hotspots moves without the index
// changing and its `since` window counts back from now. The cache keeps `max_entries` entries and
// `max_bytes` bytes of item text at most, forgetting the least recently used first; an answer
// whose text is larger than `max_bytes` is forgotten as soon as it is compacted, and an error is
// never kept. Every member may be called from several threads at once.
//
// The command line answers one query per process; it keeps whole answers in files beside the
// index instead (answer_files), with the same keys, the same compact form and the same rule of
// what is kept (keeping_of).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "talmeq_ostrel/tools/engine.hpp"

namespace talmeq_ostrel::answer_cache {

using engine::Value;

struct Settings {
  std::size_t max_entries = 8;
  std::size_t max_bytes = 64 * 1024 * 1024;
  std::chrono::milliseconds max_age{60000};
  // The clock ages and uses are read from (a test sets the time itself).
  std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

class AnswerCache {
 public:
  explicit AnswerCache(Settings settings = {}) : settings_(settings) {}

  // The answer engine::call gives for `tool` and checked `args`, kept as keeping_of says.
  // `index` names the index file that `context` reads (FileId::text of daemon/readers.hpp): an
  // answer worked out from another file is never used, whatever its generation. Throws what
  // engine::call throws.
  Value call(const engine::Tool& tool, const engine::Context& context, const Value& args,
             const std::string& index = "");

  // Turns the whole answers kept as they were worked out into their compact text, then forgets
  // the least recently used while more than `max_bytes` are kept. The daemon calls it once a
  // reply has gone out, so the work does not delay the answer; until then, pages are cut from
  // the answer as it was worked out.
  void compact();

  // Forgets the entries past their age and those no page was cut from for `unused_for`; true
  // when it forgot any. The daemon calls it when idle, so that what a burst of queries kept goes.
  bool forget_stale(std::chrono::milliseconds unused_for);

  // The number of entries kept.
  std::size_t size() const;

  // A whole answer in compact form: the text of each item, and the answer's other members.
  struct Kept {
    std::vector<std::string> items;
    Value rest;
    std::size_t bytes = 0;
  };

 private:
  using Clock = std::chrono::steady_clock;
  // One whole answer: as worked out (`whole`) until compact() puts `kept` in its place.
  struct Entry {
    std::string key;
    std::string generation;
    std::string item_key;
    Clock::time_point made;
    Clock::time_point used;
    std::shared_ptr<const Value> whole;
    std::shared_ptr<const Kept> kept;
    bool compacting = false;
  };

  // The entry of `key` while it holds at `generation`; nullopt when there is none (a stale one
  // is forgotten).
  std::optional<Entry> find(const std::string& key, const std::string& generation);
  void keep(Entry entry);
  // Forgets the least recently used entries while those in compact form hold more than
  // `max_bytes`. The caller holds the lock.
  void fit();

  Settings settings_;
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// What of a paged query's answer is kept for its later pages: the one rule of the daemon's cache
// and of the command line's kept answers (answer_files).
enum class Keeping {
  // Nothing: the page is worked out alone.
  none,
  // The whole answer, worked out for the first page asked.
  whole,
  // The first MOST_KEPT_ITEMS items, worked out in one go (first_items_args).
  first_items,
};

// How the answer of `tool` to `args` is kept. A tool that works out the whole list to answer any
// page keeps it whole from the first page on. One that answers each page by itself, in SQL or by
// searching anew (search-code), answers a first page alone (it costs no more than itself) and
// from its second page on keeps its first items, unless the page lies beyond them. A tool that is
// not paged keeps nothing.
Keeping keeping_of(const engine::Tool& tool, const Value& args);

// The most items of a query that pages in SQL or searches anew that are worked out in one go and
// kept for its later pages: every page a client reads with pages of up to 500 items, 20 pages at
// most, and a bound on what one kept answer holds.
inline constexpr long long MOST_KEPT_ITEMS = 10000;

// The arguments `args` with the page of the first MOST_KEPT_ITEMS items in place of their own;
// nullopt when the page of `args` does not lie among those items (it is worked out alone).
std::optional<Value> first_items_args(const Value& args);

// The key of a query: the tool, the root and every argument but the page's (`offset` and
// `limit`), the same for every page of one query.
std::string key_of(const engine::Tool& tool, const engine::Context& context, const Value& args);

// The whole answer `whole` of a paged tool in compact form: the compact JSON text of each item
// under `item_key`, and the answer's other members.
std::shared_ptr<const AnswerCache::Kept> kept_of(const std::string& item_key, const Value& whole);

// The page of `args` (`offset`, `limit`) cut from a whole answer in compact form, or from the
// first items of one whose total_count (among the other members) counts more: the same JSON as
// the page worked out afresh. Throws std::out_of_range when the page reaches past the items held.
Value page_of_kept(const std::string& item_key, const AnswerCache::Kept& kept, const Value& args);

}  // namespace talmeq_ostrel::answer_cache
