#include "talmeq_ostrel/answer_cache.hpp"

#include "talmeq_ostrel/indexer.hpp"
#include "talmeq_ostrel/toolkit.hpp"

namespace talmeq_ostrel::answer_cache {

namespace {

// The tool, the root and every argument but the page's: the same for every page of one query.
std::string key_of(const engine::Tool& tool, const engine::Context& context, const Value& args) {
  Value query = args;
  query.erase("offset");
  query.erase("limit");
  return tool.name + '\n' + context.root.string() + '\n' + engine::to_json(query);
}

// The whole answer in the form the cache keeps. engine::to_json is what the answer's text is
// made with, so an item's text parses back to what prints as the same bytes.
std::shared_ptr<const AnswerCache::Kept> kept_of(const std::string& key, Value whole) {
  auto kept = std::make_shared<AnswerCache::Kept>();
  for (const Value& item : whole.at(key)) {
    kept->items.push_back(engine::to_json(item));
    kept->bytes += kept->items.back().size();
  }
  whole.erase(key);
  kept->rest = std::move(whole);
  return kept;
}

Value page_of_kept(const std::string& key, const AnswerCache::Kept& kept, const Value& args) {
  long long total = static_cast<long long>(kept.items.size());
  toolkit::Range range = toolkit::page_range(total, args);
  Value items = Value::array();
  for (std::size_t i = range.first; i < range.end; ++i)
    items.push_back(Value::parse(kept.items[i]));
  return toolkit::page_answer(key, std::move(items), total, args, kept.rest);
}

}  // namespace

Value AnswerCache::call(const engine::Tool& tool, const engine::Context& context,
                        const Value& args) {
  if (tool.paging == engine::Paging::none) return engine::call(tool, context, args);
  if (tool.paging == engine::Paging::in_sql && args.value("offset", 0LL) == 0)
    return engine::call(tool, context, args);

  // The generation is read before the answer is worked out: should a refresh land in between,
  // the entry carries the older generation and is not used again.
  std::string key = key_of(tool, context, args);
  std::string generation = context.db.meta(indexer::META_GENERATION).value_or("");
  if (std::shared_ptr<const Kept> kept = find(key, generation))
    return page_of_kept(tool.item_key, *kept, args);
  Value whole = engine::call_whole(tool, context, args);
  Value page = toolkit::page_of(tool.item_key, whole, args);
  Clock::time_point now = Clock::now();
  keep({key, generation, now, now, kept_of(tool.item_key, std::move(whole))});
  return page;
}

std::size_t AnswerCache::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::shared_ptr<const AnswerCache::Kept> AnswerCache::find(const std::string& key,
                                                           const std::string& generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  Clock::time_point now = Clock::now();
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key != key) continue;
    if (it->generation != generation || now - it->made >= settings_.max_age) {
      entries_.erase(it);
      return nullptr;
    }
    it->used = now;
    return it->kept;
  }
  return nullptr;
}

void AnswerCache::keep(Entry entry) {
  if (entry.kept->bytes > settings_.max_bytes || settings_.max_entries == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.key == entry.key; });
  auto held = [this] {
    std::size_t bytes = 0;
    for (const auto& e : entries_) bytes += e.kept->bytes;
    return bytes;
  };
  // The least recently used go first, until the new entry fits.
  while (!entries_.empty() && (entries_.size() >= settings_.max_entries ||
                               held() + entry.kept->bytes > settings_.max_bytes)) {
    auto oldest = entries_.begin();
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->used < oldest->used) oldest = it;
    entries_.erase(oldest);
  }
  entries_.push_back(std::move(entry));
}

}  // namespace talmeq_ostrel::answer_cache
