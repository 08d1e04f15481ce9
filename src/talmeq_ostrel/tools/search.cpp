// search-code: reads the indexed text files at query time, a piece of whole lines at a time.

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "plovet/base/unicode.hpp"
#include "plovet/base/unique_fd.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"
#include "talmeq_ostrel/text/glob.hpp"
#include "talmeq_ostrel/text/regex.hpp"
#include "talmeq_ostrel/tools/table.hpp"
#include "talmeq_ostrel/tools/toolkit.hpp"

namespace talmeq_ostrel::tools {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxLineText = 300;
constexpr auto kSearchBudget = std::chrono::seconds(20);
// Threads that search, at most; files searched before their matches are numbered.
constexpr unsigned kMaxJobs = 8;
constexpr std::size_t kBatchFiles = 4096;

// Finds the first match on one line: [begin, end) byte offsets.
class Matcher {
 public:
  Matcher(const std::string& query, bool is_regex) : query_(query) {
    if (is_regex) {
      try {
        regex_ = std::make_unique<regex::Regex>(query);
      } catch (const regex::RegexError& e) {
        throw engine::ToolError(std::string("Invalid regular expression: ") + e.what());
      }
    }
  }
  std::optional<std::pair<size_t, size_t>> find(std::string_view line) {
    if (regex_) {
      try {
        return regex_->find(line);
      } catch (const regex::RegexLimitError& e) {
        throw engine::ToolError(std::string("Search stopped: ") + e.what());
      }
    }
    size_t at = line.find(query_);
    if (at == std::string_view::npos) return std::nullopt;
    return std::make_pair(at, at + query_.size());
  }
  // The fixed text looked for, when it can be looked for in a whole file at once: a text with
  // no line break lies inside one line wherever it is found.
  std::optional<std::string_view> whole_text_query() const {
    if (regex_ || query_.find_first_of("\r\n") != std::string::npos) return std::nullopt;
    return query_;
  }

 private:
  std::string query_;
  std::unique_ptr<regex::Regex> regex_;
};

Value match_record(const std::string& path, int line_no, std::string_view line,
                   std::pair<size_t, size_t> m) {
  Value record = toolkit::record(5);
  record["file"] = path;
  record["line"] = line_no;
  record["column"] = plovet::base::cp_length(line.substr(0, m.first)) + 1;
  record["text"] = plovet::base::cp_cut(line, kMaxLineText);
  record["match"] = plovet::base::cp_cut(line.substr(m.first, m.second - m.first), kMaxLineText);
  return record;
}

// A match found in a file: its line (1-based), where the line lies in the file's text (then in
// the kept lines) and where the match lies in the line.
struct Found {
  int line_no = 0;
  std::size_t line_at = 0, line_length = 0;
  std::pair<std::size_t, std::size_t> match;
};

// A file's matches, with the lines they are on, one after another.
struct FileMatches {
  std::string lines;
  std::vector<Found> found;
};

// The number of "\n" in `text`.
int line_breaks(std::string_view text) {
  int count = 0;
  std::size_t at = text.find('\n');
  while (at != std::string_view::npos) {
    ++count;
    at = text.find('\n', at + 1);
  }
  return count;
}

// The first match of `query` on each line of `text`, the lines as for_each_line gives them: the
// text is searched whole, and the lines are counted only up to each match.
std::vector<Found> find_fixed(std::string_view text, std::string_view query) {
  std::vector<Found> found;
  int line_no = 1;
  std::size_t counted = 0;  // the line breaks before this offset are in line_no
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t at = text.find(query, from);
    if (at == std::string_view::npos) break;
    std::size_t line_start = text.rfind('\n', at);
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    line_no += line_breaks(text.substr(counted, line_start - counted));
    counted = line_start;
    std::size_t line_end = std::min(text.find('\n', at + query.size()), text.size());
    std::size_t content_end = line_end;
    if (text[content_end - 1] == '\r') --content_end;
    found.push_back({line_no,
                     line_start,
                     content_end - line_start,
                     {at - line_start, at - line_start + query.size()}});
    from = line_end + 1;
  }
  return found;
}

// The matches in `piece`, whole lines of a file after its first `lines_before` lines, added to
// `result` with their lines.
void find_in_piece(std::string_view piece, int lines_before, Matcher& matcher,
                   FileMatches& result) {
  std::size_t first_new = result.found.size();
  if (auto query = matcher.whole_text_query()) {
    for (Found f : find_fixed(piece, *query)) {
      f.line_no += lines_before;
      result.found.push_back(f);
    }
  } else {
    int line_no = lines_before;
    filetext::for_each_line(piece, [&](std::string_view line) {
      ++line_no;
      if (auto m = matcher.find(line))
        result.found.push_back(
            {line_no, static_cast<std::size_t>(line.data() - piece.data()), line.size(), *m});
    });
  }
  for (std::size_t i = first_new; i < result.found.size(); ++i) {
    Found& f = result.found[i];
    std::size_t kept_at = result.lines.size();
    result.lines.append(piece, f.line_at, f.line_length);
    f.line_at = kept_at;
  }
}

// The matches of the file `path` below the open folder `root_fd`, read a piece at a time through
// `reader`; only the lines with matches are kept.
FileMatches find_in_file(int root_fd, const std::string& path, Matcher& matcher,
                         filetext::PieceReader& reader) {
  FileMatches result;
  int lines_before = 0;
  reader.read_at(root_fd, path.c_str(), [&](std::string_view piece, bool last) {
    find_in_piece(piece, lines_before, matcher, result);
    if (!last) lines_before += line_breaks(piece);
  });
  return result;
}

// One matcher per thread: a compiled pattern serves one search at a time.
unsigned search_jobs() { return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs); }

// The search of the listed files, a batch at a time, on threads that serve every batch (starting a
// thread is a large part of a search's time on a virtual machine). Every match is counted, in path
// and line order; only those of the page, [first, end) in that order, become records, so any page
// can be asked for and the count is the whole count. Each batch goes in two steps, every thread
// taking part in both: its files are searched (only the lines with matches are held), then the
// records of its matches in the page are made. Between the steps, the thread that ends a step last
// counts the batch's matches, or puts its records in the page and moves to the next batch.
class BatchedSearch {
 public:
  BatchedSearch(const std::vector<std::string>& paths, int root_fd, std::vector<Matcher>& matchers,
                long long first, long long end)
      : paths_(paths),
        root_fd_(root_fd),
        matchers_(matchers),
        readers_(matchers.size()),
        first_(first),
        end_(end),
        deadline_(std::chrono::steady_clock::now() + kSearchBudget),
        steps_(static_cast<std::ptrdiff_t>(matchers.size()), Between{this}) {
    start_batch();
  }

  // Searches every file; throws the first error of any step (ToolError when the search took too
  // long or a pattern hit its limits).
  void run() {
    std::vector<std::thread> threads;
    try {
      for (std::size_t job = 1; job < matchers_.size(); ++job)
        threads.emplace_back([this, job] { work(job); });
    } catch (...) {
      // The threads that did not start never arrive: the steps go on without them.
      for (std::size_t missing = threads.size() + 1; missing < matchers_.size(); ++missing)
        steps_.arrive_and_drop();
    }
    work(0);
    for (std::thread& thread : threads) thread.join();
    if (failure_) std::rethrow_exception(failure_);
  }

  long long total() const { return total_; }
  Value& page() { return page_; }

 private:
  enum class Step { search, records, done };

  // What the last thread to end a step runs before any thread starts the next.
  struct Between {
    BatchedSearch* search;
    void operator()() noexcept { search->between_steps(); }
  };

  void work(std::size_t job) {
    while (step_ != Step::done) {
      try {
        if (step_ == Step::search)
          search_files(job);
        else
          make_records();
      } catch (...) {
        fail(std::current_exception());
      }
      steps_.arrive_and_wait();
    }
  }

  void search_files(std::size_t job) {
    for (std::size_t i = next_++; i < batch_end_ && !failed_; i = next_++) {
      if (std::chrono::steady_clock::now() > deadline_)
        throw engine::ToolError("Search stopped: it took longer than " +
                                std::to_string(kSearchBudget.count()) + " s");
      results_[i - batch_] = find_in_file(root_fd_, paths_[i], matchers_[job], readers_[job]);
    }
  }

  void make_records() {
    for (std::size_t k = next_++; k < wanted_.size() && !failed_; k = next_++) {
      auto [i, f] = wanted_[k];
      std::string_view line(results_[i - batch_].lines.data() + f->line_at, f->line_length);
      records_[k] = match_record(paths_[i], f->line_no, line, f->match);
    }
  }

  void between_steps() noexcept {
    try {
      if (failed_) {
        step_ = Step::done;
      } else if (step_ == Step::search) {
        count_matches();
        step_ = Step::records;
      } else {
        auto& items = page_.get_ref<Value::array_t&>();
        items.insert(items.end(), std::make_move_iterator(records_.begin()),
                     std::make_move_iterator(records_.end()));
        batch_ = batch_end_;
        start_batch();
      }
    } catch (...) {
      fail(std::current_exception());
      step_ = Step::done;
    }
  }

  void start_batch() {
    batch_end_ = std::min(paths_.size(), batch_ + kBatchFiles);
    results_.assign(batch_end_ - batch_, FileMatches());
    next_ = batch_;
    step_ = batch_ < paths_.size() ? Step::search : Step::done;
  }

  // The batch's matches in the page, and the count of every match so far.
  void count_matches() {
    wanted_.clear();
    for (std::size_t i = batch_; i < batch_end_; ++i)
      for (const Found& f : results_[i - batch_].found) {
        if (total_ >= first_ && total_ < end_) wanted_.emplace_back(i, &f);
        ++total_;
      }
    records_.assign(wanted_.size(), Value());
    next_ = 0;
  }

  void fail(std::exception_ptr failure) {
    std::lock_guard<std::mutex> lock(failure_mutex_);
    if (!failure_) failure_ = failure;
    failed_ = true;
  }

  const std::vector<std::string>& paths_;
  int root_fd_;
  std::vector<Matcher>& matchers_;
  std::vector<filetext::PieceReader> readers_;
  long long first_, end_;
  std::chrono::steady_clock::time_point deadline_;
  std::barrier<Between> steps_;
  // Changed only between steps, while every thread waits.
  Step step_ = Step::search;
  std::size_t batch_ = 0, batch_end_ = 0;
  std::vector<FileMatches> results_;
  std::vector<std::pair<std::size_t, const Found*>> wanted_;
  std::vector<Value> records_;
  long long total_ = 0;
  Value page_ = Value::array();
  // Taken by the threads in a step: the next file, or the next record.
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
};

}  // namespace

Value search_code(const Context& ctx, const Value& args) {
  std::string query = args.at("query").get<std::string>();
  if (query.empty()) throw engine::ToolError("The search query is empty");
  std::vector<Matcher> matchers;
  for (unsigned j = search_jobs(); j > 0; --j)
    matchers.emplace_back(query, args.value("is_regex", false));
  bool source_only = args.value("source_only", true);
  std::optional<glob::Glob> pattern;
  if (auto p = toolkit::text_arg(args, "file_pattern"); p && !p->empty()) pattern.emplace(*p);

  std::vector<std::string> paths;
  long long too_large = 0;
  store::Stmt q = ctx.db.prepare("SELECT path, size FROM files WHERE is_binary = 0 ORDER BY path");
  while (q.step()) {
    std::string path = q.text_at(0);
    if (source_only && languages::is_documentation(path)) continue;
    if (pattern && !pattern->matches(path)) continue;
    if (q.int_at(1) > filetext::MAX_FILE_SIZE) {
      ++too_large;
      continue;
    }
    paths.push_back(std::move(path));
  }

  long long first = args.value("offset", 0LL);
  long long end =
      first + std::min(args.value("limit", toolkit::DEFAULT_PAGE_SIZE), toolkit::NO_LIMIT - first);
  plovet::base::UniqueFd root_fd(::open(ctx.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd) throw engine::ToolError("cannot open " + ctx.root.string());
  BatchedSearch search(paths, root_fd.get(), matchers, first, end);
  search.run();
  long long total = search.total();
  Value page = std::move(search.page());
  return toolkit::page_answer("matches", std::move(page), total, args,
                              {{"files_skipped_for_size", too_large}});
}

}  // namespace talmeq_ostrel::tools
