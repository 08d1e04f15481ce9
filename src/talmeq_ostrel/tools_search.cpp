// search-code: reads the indexed text files at query time, line by line.

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

#include "plovet/base/unicode.hpp"
#include "plovet/base/unique_fd.hpp"
#include "talmeq_ostrel/filetext.hpp"
#include "talmeq_ostrel/glob.hpp"
#include "talmeq_ostrel/languages.hpp"
#include "talmeq_ostrel/regex.hpp"
#include "talmeq_ostrel/toolkit.hpp"
#include "talmeq_ostrel/tools.hpp"

namespace talmeq_ostrel::tools {

namespace fs = std::filesystem;

namespace {

// Caps the "text" and "match" fields, counted in code points by cp_cut.
constexpr size_t kMaxLineText = 300;
// Wall-clock bound on one search, checked before each file is read.
constexpr auto kSearchBudget = std::chrono::seconds(20);

// Finds the first match on one line: [begin, end) byte offsets.
class Matcher {
 public:
  // A regex is compiled once per search; an invalid pattern becomes a tool error before any file
  // is read.
  Matcher(const std::string& query, bool is_regex) : query_(query) {
    if (is_regex) {
      try {
        regex_ = std::make_unique<regex::Regex>(query);
      } catch (const regex::RegexError& e) {
        throw engine::ToolError(std::string("Invalid regular expression: ") + e.what());
      }
    }
  }
  // Returns only the first match on the line, so a line with several matches gives one record.
  std::optional<std::pair<size_t, size_t>> find(std::string_view line) {
    if (regex_) {
      try {
        return regex_->find(line);
      } catch (const regex::RegexLimitError& e) {
        throw engine::ToolError(std::string("Search stopped: ") + e.what());
      }
    }
    // A plain query is an exact byte substring, so it is case-sensitive.
    size_t at = line.find(query_);
    if (at == std::string_view::npos) return std::nullopt;
    return std::make_pair(at, at + query_.size());
  }

 private:
  std::string query_;
  std::unique_ptr<regex::Regex> regex_;
};

Value match_record(const std::string& path, int line_no, std::string_view line,
                   std::pair<size_t, size_t> m) {
  Value record = Value::object();
  record["file"] = path;
  record["line"] = line_no;
  // Column is 1-based and counted in code points. In "é = x", x starts at byte 5 after 4 code
  // points, so its column is 5.
  record["column"] = plovet::base::cp_length(line.substr(0, m.first)) + 1;
  record["text"] = plovet::base::cp_cut(line, kMaxLineText);
  record["match"] = plovet::base::cp_cut(line.substr(m.first, m.second - m.first), kMaxLineText);
  return record;
}

}  // namespace

Value search_code(const Context& ctx, const Value& args) {
  std::string query = args.at("query").get<std::string>();
  if (query.empty()) throw engine::ToolError("The search query is empty");
  Matcher matcher(query, args.value("is_regex", false));
  bool source_only = args.value("source_only", true);
  std::optional<glob::Glob> pattern;
  // An empty file_pattern is treated like no pattern.
  if (auto p = toolkit::text_arg(args, "file_pattern"); p && !p->empty()) pattern.emplace(*p);

  // Every match is counted, in path and line order; only those of the page become records, so
  // any page can be asked for and the count is the whole count.
  long long first = args.value("offset", 0LL);
  // The min keeps first + limit from going past NO_LIMIT. With offset 20 and limit 10, matches 20
  // to 29 become records.
  long long end =
      first + std::min(args.value("limit", toolkit::DEFAULT_PAGE_SIZE), toolkit::NO_LIMIT - first);
  long long total = 0, too_large = 0;
  auto deadline = std::chrono::steady_clock::now() + kSearchBudget;
  Value page = Value::array();
  // Path order makes the counted sequence stable, so pages asked for separately fit together.
  store::Stmt q = ctx.db.prepare("SELECT path, size FROM files WHERE is_binary = 0 ORDER BY path");
  while (q.step()) {
    std::string path = q.text_at(0);
    if (source_only && languages::is_documentation(path)) continue;
    if (pattern && !pattern->matches(path)) continue;
    // Size comes from the index, not from the file on disk; such files are skipped unread and
    // counted under files_skipped_for_size.
    if (q.int_at(1) > filetext::MAX_FILE_SIZE) {
      ++too_large;
      continue;
    }
    // Checked only between files, so the search can run past the budget while it is still inside
    // one file.
    if (std::chrono::steady_clock::now() > deadline)
      throw engine::ToolError("Search stopped: it took longer than " +
                              std::to_string(kSearchBudget.count()) + " s");
    auto data = filetext::read_indexed(ctx.root / path);
    // A file that cannot be read is passed over silently, and its matches are absent from the
    // total.
    if (!data) continue;
    int line_no = 0;
    for (std::string_view line : filetext::lines_of(*data)) {
      ++line_no;
      auto m = matcher.find(line);
      if (!m) continue;
      // Every match adds to total, but only those in [first, end) are turned into records.
      if (total >= first && total < end) page.push_back(match_record(path, line_no, line, *m));
      ++total;
    }
  }
  return toolkit::page_answer("matches", std::move(page), total, args,
                              {{"files_skipped_for_size", too_large}});
}

}  // namespace talmeq_ostrel::tools
