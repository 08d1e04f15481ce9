#include "talmeq_ostrel/answer_files.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>
#include <sys/stat.h>
#include <unistd.h>

#include "talmeq_ostrel/answer_cache.hpp"
#include "talmeq_ostrel/indexer.hpp"
#include "talmeq_ostrel/store.hpp"
#include "talmeq_ostrel/toolkit.hpp"

namespace talmeq_ostrel::answer_files {

namespace {

using answer_cache::AnswerCache;

constexpr std::size_t kMaxFiles = 8;
constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;
constexpr long long kMaxAgeSeconds = 60;

fs::path answers_dir(const fs::path& root) { return store::index_dir(root) / "answers"; }

fs::path answer_path(const fs::path& root, const std::string& key) {
  return answers_dir(root) / fmt::format("{:016x}", std::hash<std::string>{}(key));
}

// The index file the answer is worked out from, "<device>:<inode>": an index built anew starts
// its generations again, and no answer of the one before may pass for its own.
std::string index_file(const fs::path& root) {
  struct stat st {};
  if (::stat(store::database_path(root).c_str(), &st) != 0) return "";
  return fmt::format("{}:{}", st.st_dev, st.st_ino);
}

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The kept answer of `key` at `generation`, when its file holds one young enough.
std::optional<AnswerCache::Kept> read_kept(const fs::path& file, const std::string& key,
                                           const std::string& generation) {
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  Value head = Value::parse(line, nullptr, false);
  if (!head.is_object() || head.value("key", "") != key ||
      head.value("generation", "") != generation || !head.contains("rest"))
    return std::nullopt;
  long long age = now_seconds() - head.value("made", 0LL);
  if (age < 0 || age >= kMaxAgeSeconds) return std::nullopt;
  AnswerCache::Kept kept;
  kept.rest = head["rest"];
  while (std::getline(in, line)) kept.items.push_back(std::move(line));
  if (kept.items.size() != head.value("items", std::size_t{0})) return std::nullopt;  // cut short
  return kept;
}

// Forgets the oldest kept answers until fewer than kMaxFiles remain.
void make_room(const fs::path& dir) {
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  for (const auto& entry : fs::directory_iterator(dir, ec))
    files.emplace_back(entry.last_write_time(ec), entry.path());
  std::sort(files.begin(), files.end());
  for (std::size_t i = 0; i + kMaxFiles <= files.size(); ++i) fs::remove(files[i].second, ec);
}

// Keeps the whole answer in compact form; a failure to write leaves nothing behind.
void write_kept(const fs::path& root, const std::string& key, const std::string& generation,
                const AnswerCache::Kept& kept) {
  if (kept.bytes > kMaxBytes) return;
  std::error_code ec;
  fs::create_directories(answers_dir(root), ec);
  if (ec) return;
  make_room(answers_dir(root));
  fs::path file = answer_path(root, key);
  fs::path temp = file;
  temp += fmt::format(".{}.tmp", ::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    Value head = {{"key", key},
                  {"generation", generation},
                  {"made", now_seconds()},
                  {"items", kept.items.size()},
                  {"rest", kept.rest}};
    out << engine::to_json(head) << '\n';
    for (const auto& item : kept.items) out << item << '\n';
    out.close();
    if (!out) {
      fs::remove(temp, ec);
      return;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) fs::remove(temp, ec);
}

}  // namespace

Value call(const engine::Tool& tool, const engine::Context& context, const Value& args) {
  if (tool.paging == engine::Paging::none || tool.paging == engine::Paging::rescan)
    return engine::call(tool, context, args);
  if (tool.paging == engine::Paging::in_sql && args.value("offset", 0LL) == 0)
    return engine::call(tool, context, args);
  // The generation is read before the answer is worked out, as the daemon's cache does.
  std::string key = answer_cache::key_of(tool, context, args);
  std::string generation =
      index_file(context.root) + "/" + context.db.meta(indexer::META_GENERATION).value_or("");
  if (auto kept = read_kept(answer_path(context.root, key), key, generation))
    return answer_cache::page_of_kept(tool.item_key, *kept, args);
  Value whole = engine::call_whole(tool, context, args);
  Value page = toolkit::page_of(tool.item_key, whole, args);
  // Only a whole answer that more pages will be cut from is worth its file.
  if (page.value("has_more", false) || args.value("offset", 0LL) > 0)
    write_kept(context.root, key, generation, *answer_cache::kept_of(tool.item_key, whole));
  return page;
}

void forget_all(const fs::path& root) noexcept {
  std::error_code ec;
  fs::remove_all(answers_dir(root), ec);
}

}  // namespace talmeq_ostrel::answer_files
