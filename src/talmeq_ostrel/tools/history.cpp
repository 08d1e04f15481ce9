// get-hotspots: change frequency from `git log --numstat`, run as one argv without a shell; a
// history git cannot read fails the query.

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <unordered_map>

#include "plovet/base/errors.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/sys/git.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::tools {

namespace fs = std::filesystem;

namespace {

struct Churn {
  std::set<std::string> commits;
  std::set<std::string> authors;
  std::set<std::string> files;
  long long added = 0;
  long long deleted = 0;
  long long last = 0;  // commit time, seconds since the epoch
};

// "30d" -> "--since=30.days.ago" (the value was checked against [0-9]+[dwmy] already).
std::string since_argument(const std::string& since) {
  static const std::map<char, std::string> units{
      {'d', "days"}, {'w', "weeks"}, {'m', "months"}, {'y', "years"}};
  return "--since=" + since.substr(0, since.size() - 1) + "." + units.at(since.back()) + ".ago";
}

// The log since `since`, nullopt when there is no history to read: git is missing, `root` is not
// in a git work tree, or its branch has no commit yet. A history git cannot read (a missing object
// of a partial clone, a damaged repository) throws engine::ToolError with git's first error line.
std::optional<std::string> git_log(const fs::path& root, const std::string& since) {
  std::vector<std::string> args{"log",
                                "--no-merges",
                                "--no-ext-diff",
                                "--no-textconv",
                                "--no-renames",
                                "--relative",
                                "--numstat",
                                "-z",
                                "--format=%x1e%H%x1f%an%x1f%ct",
                                since_argument(since)};
  try {
    return git::output(root, args, std::chrono::minutes(2));
  } catch (const git::Failed& e) {
    if (!git::has_head(root)) return std::nullopt;
    throw engine::ToolError(std::string("git log failed: ") + e.what());
  } catch (const plovet::base::OSError&) {
    return std::nullopt;  // no git: no history
  }
}

long long number(std::string_view text) {
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;  // "-" for a binary file
    n = n * 10 + (c - '0');
  }
  return n;
}

// Per file: the commits, authors and lines that touched it. Records are "\x1e" hash "\x1f"
// author "\x1f" time "\0", then "added\tdeleted\tpath\0" per file.
std::unordered_map<std::string, Churn> parse_log(const std::string& log) {
  std::unordered_map<std::string, Churn> files;
  size_t pos = 0;
  while ((pos = log.find('\x1e', pos)) != std::string::npos) {
    size_t header_end = log.find('\0', pos);
    if (header_end == std::string::npos) break;
    std::string header = log.substr(pos + 1, header_end - pos - 1);
    size_t a = header.find('\x1f'), b = header.rfind('\x1f');
    std::string hash = header.substr(0, a);
    std::string author = a == std::string::npos ? "" : header.substr(a + 1, b - a - 1);
    long long when = b == std::string::npos ? 0 : number(header.substr(b + 1));
    size_t next = log.find('\x1e', header_end);
    if (next == std::string::npos) next = log.size();
    size_t entry = header_end + 1;
    while (entry < next) {
      while (entry < next && log[entry] == '\n') ++entry;
      size_t end = log.find('\0', entry);
      if (end == std::string::npos || end > next) end = next;
      std::string_view item(log.data() + entry, end - entry);
      size_t t1 = item.find('\t'), t2 = item.find('\t', t1 + 1);
      if (t1 != std::string_view::npos && t2 != std::string_view::npos) {
        Churn& c = files[std::string(item.substr(t2 + 1))];
        c.commits.insert(hash);
        c.authors.insert(author);
        c.added += number(item.substr(0, t1));
        c.deleted += number(item.substr(t1 + 1, t2 - t1 - 1));
        c.last = std::max(c.last, when);
      }
      entry = end + 1;
    }
    pos = next;
  }
  return files;
}

struct Ranked {
  std::string name;
  Churn churn;
};

// Most commits first, then most churn, then by name.
void rank(std::vector<Ranked>& list) {
  std::sort(list.begin(), list.end(), [](const Ranked& x, const Ranked& y) {
    long long cx = x.churn.added + x.churn.deleted, cy = y.churn.added + y.churn.deleted;
    if (x.churn.commits.size() != y.churn.commits.size())
      return x.churn.commits.size() > y.churn.commits.size();
    if (cx != cy) return cx > cy;
    return x.name < y.name;
  });
}

// The whole numbers of `text`, one a line (commit times); lines that are none are skipped.
std::vector<long long> times_of(const std::string& text) {
  std::vector<long long> times;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    try {
      times.push_back(std::stoll(text.substr(start, end - start)));
    } catch (const std::exception&) {
    }
    start = end + 1;
  }
  return times;
}

// When the window `since` held no commit but the history holds some: a note that says so and
// names the days of the first and the last commit, so an empty list is not taken for a history
// without changes. nullopt when git cannot tell.
std::optional<std::string> empty_window_note(const fs::path& root, const std::string& since) {
  std::vector<long long> first, last;
  try {
    const auto timeout = std::chrono::minutes(1);
    last = times_of(git::output(root, {"log", "-1", "--format=%ct"}, timeout));
    first = times_of(git::output(root, {"log", "--max-parents=0", "--format=%ct"}, timeout));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (first.empty() || last.empty()) return std::nullopt;
  const auto day = [](long long time) { return indexer::iso_utc(time).substr(0, 10); };
  return "No commit in the window --since=" + since + "; the history holds commits from " +
         day(*std::min_element(first.begin(), first.end())) + " to " + day(last.front()) +
         ": name a window that reaches them (--since=<N>d, w, m or y)";
}

}  // namespace

Value get_hotspots(const Context& ctx, const Value& args) {
  std::string group_by = args.value("group_by", std::string("file"));
  const std::string since = args.value("since", std::string("30d"));
  auto log = git_log(ctx.root, since);
  auto per_file = log ? parse_log(*log) : std::unordered_map<std::string, Churn>{};

  // Only files that are still indexed count, each under its component when grouped.
  std::unordered_map<std::string, std::string> component_of;
  store::Stmt q = ctx.db.prepare("SELECT path, component FROM files");
  while (q.step()) component_of.emplace(q.text_at(0), q.text_at(1));
  std::vector<Ranked> ranked;
  if (group_by == "component") {
    std::map<std::string, Churn> groups;
    for (auto& [path, c] : per_file) {
      auto it = component_of.find(path);
      if (it == component_of.end()) continue;
      Churn& g = groups[it->second];
      g.commits.insert(c.commits.begin(), c.commits.end());
      g.authors.insert(c.authors.begin(), c.authors.end());
      g.files.insert(path);
      g.added += c.added;
      g.deleted += c.deleted;
      g.last = std::max(g.last, c.last);
    }
    for (auto& [name, c] : groups) ranked.push_back({name, std::move(c)});
  } else {
    for (auto& [path, c] : per_file)
      if (component_of.count(path)) ranked.push_back({path, std::move(c)});
  }
  rank(ranked);

  Value items = Value::array();
  for (const auto& r : ranked) {
    Value item = Value::object();
    item[group_by == "component" ? "component" : "path"] = r.name;
    item["commits"] = r.churn.commits.size();
    if (group_by == "component") item["files_changed"] = r.churn.files.size();
    item["authors"] = r.churn.authors.size();
    item["lines_added"] = r.churn.added;
    item["lines_deleted"] = r.churn.deleted;
    item["churn"] = r.churn.added + r.churn.deleted;
    item["last_modified"] = indexer::iso_utc(r.churn.last);
    items.push_back(std::move(item));
  }
  Value answer = Value::object();
  answer["hotspots"] = std::move(items);
  if (log && log->empty())
    if (auto note = empty_window_note(ctx.root, since)) answer["note"] = *note;
  return answer;
}

}  // namespace talmeq_ostrel::tools
