// The daemon's answer cache: its entries by key and generation, bounded in number and bytes, and
// the compact form pages are cut from.

#include "talmeq_ostrel/tools/answer_cache.hpp"

#include <algorithm>

#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::answer_cache {

std::string key_of(const engine::Tool& tool, const engine::Context& context, const Value& args) {
  Value query = args;
  query.erase("offset");
  query.erase("limit");
  return tool.name + '\n' + context.root.string() + '\n' + engine::to_json(query);
}

// The whole answer in compact form. engine::to_json is what the answer's text is made with, so
// an item's text parses back to what prints as the same bytes.
std::shared_ptr<const AnswerCache::Kept> kept_of(const std::string& key, const Value& whole) {
  auto kept = std::make_shared<AnswerCache::Kept>();
  kept->rest = Value::object();
  for (auto it = whole.begin(); it != whole.end(); ++it) {
    if (it.key() != key) {
      kept->rest[it.key()] = *it;
      continue;
    }
    kept->items.reserve(it->size());
    for (const Value& item : *it) {
      kept->items.push_back(engine::to_json(item));
      kept->bytes += kept->items.back().size();
    }
  }
  return kept;
}

Value page_of_kept(const std::string& key, const AnswerCache::Kept& kept, const Value& args) {
  long long total = kept.rest.value("total_count", static_cast<long long>(kept.items.size()));
  toolkit::Range range = toolkit::page_range(total, args);
  Value items = Value::array();
  for (std::size_t i = range.first; i < range.end; ++i)
    items.push_back(Value::parse(kept.items.at(i)));
  return toolkit::page_answer(key, std::move(items), total, args, kept.rest);
}

Keeping keeping_of(const engine::Tool& tool, const Value& args) {
  switch (tool.paging) {
    case engine::Paging::none: return Keeping::none;
    case engine::Paging::in_sql:
    case engine::Paging::rescan:
      if (args.value("offset", 0LL) == 0 || !first_items_args(args)) return Keeping::none;
      return Keeping::first_items;
    case engine::Paging::whole_list: break;
  }
  return Keeping::whole;
}

std::optional<Value> first_items_args(const Value& args) {
  long long offset = args.value("offset", 0LL);
  long long limit = args.value("limit", toolkit::DEFAULT_PAGE_SIZE);
  if (limit > MOST_KEPT_ITEMS || offset > MOST_KEPT_ITEMS - limit) return std::nullopt;
  Value first = args;
  first["offset"] = 0;
  first["limit"] = MOST_KEPT_ITEMS;
  return first;
}

Value AnswerCache::call(const engine::Tool& tool, const engine::Context& context, const Value& args,
                        const std::string& index) {
  Keeping keeping = keeping_of(tool, args);
  if (keeping == Keeping::none) return engine::call(tool, context, args);

  // The generation is read before the answer is worked out: should a refresh land in between,
  // the entry carries the older generation and is not used again. It is the index version the
  // command line's kept answers carry (indexer::index_version), but of the file this reader has
  // open, which a new index may have replaced at the path since.
  std::string key = key_of(tool, context, args);
  std::string generation = index + "/" + context.db.meta(indexer::META_GENERATION).value_or("");
  if (std::optional<Entry> found = find(key, generation)) {
    if (found->kept) return page_of_kept(tool.item_key, *found->kept, args);
    return toolkit::page_of(tool.item_key, *found->whole, args);
  }
  auto whole = std::make_shared<const Value>(
      keeping == Keeping::first_items ? engine::call(tool, context, *first_items_args(args))
                                      : engine::call_whole(tool, context, args));
  Value page = toolkit::page_of(tool.item_key, *whole, args);
  Clock::time_point now = settings_.now();
  keep({key, generation, tool.item_key, now, now, std::move(whole), nullptr});
  return page;
}

void AnswerCache::compact() {
  while (true) {
    Entry work;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find_if(entries_.begin(), entries_.end(),
                             [](const Entry& e) { return e.whole && !e.compacting; });
      if (it == entries_.end()) return;
      it->compacting = true;
      work = *it;
    }
    std::shared_ptr<const Kept> kept = kept_of(work.item_key, *work.whole);
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
      return e.key == work.key && e.whole == work.whole;
    });
    if (it == entries_.end()) continue;  // forgotten meanwhile
    if (kept->bytes > settings_.max_bytes) {
      entries_.erase(it);
      continue;
    }
    it->kept = std::move(kept);
    it->whole.reset();
    it->compacting = false;
    fit();
  }  // the answer as worked out goes here, outside the lock, unless a page is being cut from it
}

bool AnswerCache::forget_stale(std::chrono::milliseconds unused_for) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = settings_.now();
  return std::erase_if(entries_, [&](const Entry& e) {
           return !e.compacting &&
                  (now - e.made >= settings_.max_age || now - e.used >= unused_for);
         }) > 0;
}

std::size_t AnswerCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::optional<AnswerCache::Entry> AnswerCache::find(const std::string& key,
                                                    const std::string& generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = settings_.now();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key != key) continue;
    if (it->generation != generation || now - it->made >= settings_.max_age) {
      entries_.erase(it);
      return std::nullopt;
    }
    it->used = now;
    return *it;
  }
  return std::nullopt;
}

void AnswerCache::keep(Entry entry) {
  if (settings_.max_entries == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.key == entry.key; });
  while (entries_.size() >= settings_.max_entries) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.used < b.used; });
    entries_.erase(oldest);
  }
  entries_.push_back(std::move(entry));
}

void AnswerCache::fit() {
  auto held = [this] {
    std::size_t bytes = 0;
    for (const auto& e : entries_) bytes += e.kept ? e.kept->bytes : 0;
    return bytes;
  };
  while (held() > settings_.max_bytes) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                   [](const Entry& a, const Entry& b) { return a.used < b.used; });
    entries_.erase(oldest);
  }
}

}  // namespace talmeq_ostrel::answer_cache
