// Whole answers kept in files for the command line: written beside and renamed, read back a page
// at a time while the index stays at their generation.

#include "talmeq_ostrel/tools/answer_files.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ext/stdio_filebuf.h>

#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/kept_answers.hpp"
#include "talmeq_ostrel/store/kept_file.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/tools/answer_cache.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::answer_files {

namespace {

using answer_cache::AnswerCache;

constexpr std::size_t kMaxFiles = 8;
constexpr std::size_t kMaxBytes = 64 * 1024 * 1024;
constexpr long long kMaxAgeSeconds = 60;
constexpr std::size_t kReadBuffer = 256 * 1024;

using plovet::base::UniqueFd;

long long now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Whether `head` holds every member a kept answer's first line is written with, each of its
// type (a damaged line may be JSON of another shape).
bool is_head(const Value& head) {
  auto has = [&](const char* name, bool (Value::*is_type)() const noexcept) {
    auto it = head.find(name);
    return it != head.end() && ((*it).*is_type)();
  };
  return head.is_object() && has("key", &Value::is_string) &&
         has("generation", &Value::is_string) && has("made", &Value::is_number_integer) &&
         has("items", &Value::is_number_unsigned) && has("bytes", &Value::is_number_unsigned) &&
         has("rest", &Value::is_object) &&
         (!head.contains("total") || head["total"].is_number_unsigned());
}

// The page of `args` cut from the kept answer of `key` at `generation` in the file `name` of the
// open answers folder `folder`, when the file holds one young enough, whole and readable (a damaged
// line makes it absent). Only the page's items are parsed; the lines before it are skipped as they
// are read, so a late page of a long answer costs a read of the file, no more. A link or anything
// but a regular file is not read.
std::optional<Value> read_kept_page(int folder, const std::string& name, const std::string& key,
                                    const std::string& generation, const std::string& item_key,
                                    const Value& args) {
  int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) return std::nullopt;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  // The buffer owns the descriptor and closes it.
  __gnu_cxx::stdio_filebuf<char> file(fd, std::ios::in | std::ios::binary, kReadBuffer);
  std::istream in(&file);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  Value head = Value::parse(line, nullptr, false);
  if (!is_head(head) || head["key"] != key || head["generation"] != generation) return std::nullopt;
  long long age = now_seconds() - head.value("made", 0LL);
  if (age < 0 || age >= kMaxAgeSeconds) return std::nullopt;
  // A whole file is its head, then each item and its line end.
  auto items = head.value("items", std::uintmax_t{0});
  if (static_cast<std::uintmax_t>(st.st_size) !=
      line.size() + 1 + head.value("bytes", std::uintmax_t{0}) + items)
    return std::nullopt;
  // A file of the first items of a longer answer serves only the pages among them.
  auto total = head.value("total", items);
  toolkit::Range range = toolkit::page_range(static_cast<long long>(total), args);
  if (range.end > items) return std::nullopt;
  for (std::size_t i = 0; i < range.first; ++i)
    in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  Value page = Value::array();
  for (std::size_t i = range.first; i < range.end && std::getline(in, line); ++i) {
    Value item = Value::parse(line, nullptr, false);
    if (item.is_discarded()) return std::nullopt;
    page.push_back(std::move(item));
  }
  if (!in) return std::nullopt;
  return toolkit::page_answer(item_key, std::move(page), static_cast<long long>(total), args,
                              head["rest"]);
}

// Forgets the oldest kept answers of the open answers folder `folder` until fewer than kMaxFiles
// remain. Only the tool's own names are counted and removed.
void make_room(int folder) {
  std::vector<std::pair<std::int64_t, std::string>> files;
  for (std::string& name : kept_answers::own_names(folder)) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      files.emplace_back(st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec, std::move(name));
  }
  std::sort(files.begin(), files.end());
  for (std::size_t i = 0; i + kMaxFiles <= files.size(); ++i)
    ::unlinkat(folder, files[i].second.c_str(), 0);
}

// Keeps the answer in compact form: the whole answer, or its first items when `total` (the whole
// answer's count) is larger. A failure to write leaves nothing behind.
void write_kept(const fs::path& root, const std::string& key, const std::string& generation,
                const AnswerCache::Kept& kept, std::size_t total) {
  if (kept.bytes > kMaxBytes) return;
  UniqueFd folder = kept_answers::open_dir(root, true);
  if (!folder) return;
  make_room(folder.get());
  kept_file::replace_at(folder.get(), kept_answers::file_name(key), [&](std::ostream& out) {
    Value head = {{"key", key},
                  {"generation", generation},
                  {"made", now_seconds()},
                  {"items", kept.items.size()},
                  {"bytes", kept.bytes},
                  {"rest", kept.rest}};
    if (total > kept.items.size()) head["total"] = total;
    out << engine::to_json(head) << '\n';
    for (const auto& item : kept.items) out << item << '\n';
  });
}

// The page of `args` of a tool that answers each page itself (in SQL, or searching anew), cut
// from its first answer_cache::MOST_KEPT_ITEMS items, which are worked out in one go and kept for
// the later pages.
Value page_of_first_items(const engine::Tool& tool, const engine::Context& context,
                          const Value& args, const std::string& key,
                          const std::string& generation) {
  Value answer = engine::call(tool, context, *answer_cache::first_items_args(args));
  write_kept(context.root, key, generation, *answer_cache::kept_of(tool.item_key, answer),
             static_cast<std::size_t>(toolkit::total_of(tool.item_key, answer)));
  return toolkit::page_of(tool.item_key, answer, args);
}

}  // namespace

Value call(const engine::Tool& tool, const engine::Context& context, const Value& args) {
  answer_cache::Keeping keeping = answer_cache::keeping_of(tool, args);
  if (keeping == answer_cache::Keeping::none) return engine::call(tool, context, args);
  // The generation is read before the answer is worked out, as the daemon's cache does.
  std::string key = answer_cache::key_of(tool, context, args);
  std::string generation = indexer::index_version(context.db, context.root);
  if (UniqueFd folder = kept_answers::open_dir(context.root, false))
    if (auto page = read_kept_page(folder.get(), kept_answers::file_name(key), key, generation,
                                   tool.item_key, args))
      return *page;
  if (keeping == answer_cache::Keeping::first_items)
    return page_of_first_items(tool, context, args, key, generation);
  Value whole = engine::call_whole(tool, context, args);
  Value page = toolkit::page_of(tool.item_key, whole, args);
  // Only a whole answer that more pages will be cut from is worth its file.
  if (page.value("has_more", false) || args.value("offset", 0LL) > 0) {
    auto kept = answer_cache::kept_of(tool.item_key, whole);
    write_kept(context.root, key, generation, *kept, kept->items.size());
  }
  return page;
}

}  // namespace talmeq_ostrel::answer_files
