// Running universal-ctags over batches of files and turning its tags into symbols: kinds
// normalised, names qualified by each language's rule.

#include "talmeq_ostrel/index/ctags.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

#include "plovet/base/errors.hpp"
#include "plovet/base/log.hpp"
#include "plovet/base/process.hpp"
#include "plovet/base/unicode.hpp"
#include "talmeq_ostrel/index/ctags_copies.hpp"
#include "talmeq_ostrel/lang/common/backtick_names.hpp"
#include "talmeq_ostrel/lang/common/placeholders.hpp"
#include "talmeq_ostrel/lang/languages.hpp"
#include "talmeq_ostrel/sys/filetext.hpp"

namespace talmeq_ostrel::ctags {

namespace {

namespace process = plovet::base::process;

using Pair = std::pair<std::string_view, std::string_view>;

// ctags kind (long name) -> the tool's kind. A kind not listed keeps ctags' own name (Java's
// annotation, C#'s event, SQL's table, ...): no symbol ctags reports is dropped.
constexpr Pair kKinds[] = {
    {"class", "class"},
    {"struct", "class"},
    {"record", "class"},
    {"object", "class"},
    {"union", "class"},
    {"interface", "interface"},
    {"trait", "interface"},
    {"protocol", "interface"},
    {"typedef", "type"},
    {"alias", "type"},
    {"talias", "type"},
    {"typealias", "type"},
    {"type", "type"},
    {"function", "function"},
    {"func", "function"},
    {"subroutine", "function"},
    {"generator", "function"},
    {"method", "method"},
    {"singletonMethod", "method"},
    {"methodSpec", "method"},
    {"getter", "method"},
    {"setter", "method"},
    {"field", "field"},
    {"property", "field"},
    {"member", "field"},
    {"attribute", "field"},
    {"anonMember", "field"},
    {"variable", "variable"},
    {"var", "variable"},
    {"val", "variable"},
    {"globalVar", "variable"},
    {"functionVar", "variable"},
    {"constant", "constant"},
    {"const", "constant"},
    {"enumerator", "constant"},
    {"enumConstant", "constant"},
    {"macro", "constant"},
    {"define", "constant"},
    {"enum", "enum"},
    {"namespace", "namespace"},
    {"module", "module"},
    {"package", "package"},
};

// Scopes whose functions are methods.
constexpr std::string_view kTypeScopes[] = {"class",  "struct",         "interface", "trait",
                                            "object", "implementation", "record",    "protocol"};

constexpr size_t kFilesPerBatchMax = 2000;
constexpr size_t kFilesPerBatchMin = 20;
constexpr size_t kBatchesPerJob = 3;
// What run_failure says of a run that ran out of its time.
constexpr const char* kTimedOut = "timed out";

std::string_view lookup(std::string_view kind) {
  for (const auto& [from, to] : kKinds)
    if (from == kind) return to;
  return "";
}

std::vector<std::string> split_inherits(const std::string& text) {
  std::vector<std::string> parents;
  if (text.empty()) return parents;
  for (const auto& piece : plovet::base::split(text, ",")) {
    std::string parent = plovet::base::trim(piece);
    if (!parent.empty()) parents.push_back(parent);
  }
  return parents;
}

// The first package (or namespace) a file declares, for the languages that qualify by it.
std::string declared_package(const std::vector<Tag>& tags) {
  for (const auto& tag : tags)
    if (tag.kind == "package" || tag.kind == "namespace") return tag.name;
  return "";
}

// The symbol rules of `row`, nullptr when it has none.
const lang::SymbolRules* rules_of(const languages::Language* row) {
  return row ? row->symbols : nullptr;
}

// The row whose ctags parser is `ctags_language` ("C++"), nullptr when none is.
const languages::Language* row_of_parser(std::string_view ctags_language) {
  if (ctags_language.empty()) return nullptr;
  for (const auto& row : languages::LANGUAGES())
    if (row.ctags_parser == ctags_language) return &row;
  return nullptr;
}

std::string qualified_name(const Symbol& s, const lang::SymbolRules* rules,
                           const lang::NameContext& context) {
  if (rules && rules->qualified_name) return rules->qualified_name(s, context);
  return lang::path_qualified_name(s, s.scope, context.path);
}

}  // namespace

std::string normalise_kind(std::string_view kind, std::string_view ctags_language,
                           std::string_view scope_kind) {
  if (kind == "member") {
    // A member is a method in some parsers and a data member everywhere else.
    const lang::SymbolRules* rules = rules_of(row_of_parser(ctags_language));
    return rules && rules->members_are_methods ? "method" : "field";
  }
  std::string normalised(lookup(kind));
  if (normalised.empty()) return std::string(kind);
  if (normalised == "function" && std::find(std::begin(kTypeScopes), std::end(kTypeScopes),
                                            scope_kind) != std::end(kTypeScopes))
    return "method";
  return normalised;
}

std::vector<Symbol> symbols_from_tags(const std::vector<Tag>& all_tags, std::string_view path,
                                      std::string_view language) {
  bool placeholders = holds_placeholders(all_tags);
  std::vector<Tag> named;
  if (placeholders) named = without_placeholders(all_tags);
  const std::vector<Tag>& tags = placeholders ? named : all_tags;
  std::string package = declared_package(tags);
  const languages::Language* row = languages::find(language);
  const lang::SymbolRules* rules = rules_of(row);
  std::string_view separator = row ? row->namespace_separator : ".";
  std::vector<Symbol> symbols;
  symbols.reserve(tags.size());
  for (const auto& tag : tags) {
    Symbol s;
    s.kind = normalise_kind(tag.kind, tag.language, tag.scope_kind);
    if (s.kind.empty() || tag.name.empty() || !tag.line) continue;
    s.name = tag.name;
    s.line = *tag.line;
    s.end_line = tag.end;
    s.scope = tag.scope;
    s.scope_kind = tag.scope_kind.empty() ? "" : normalise_kind(tag.scope_kind, "", "");
    if (s.scope_kind.empty()) s.scope_kind = tag.scope_kind;
    s.signature = tag.signature;
    s.access = tag.access;
    s.inherits = split_inherits(tag.inherits);
    s.fqn = qualified_name(s, rules, {path, package, tag.scope_kind, separator});
    symbols.push_back(std::move(s));
  }
  if (rules && rules->correct) rules->correct(symbols);
  std::stable_sort(symbols.begin(), symbols.end(),
                   [](const Symbol& a, const Symbol& b) { return a.line < b.line; });
  return symbols;
}

std::string_view parser_of(std::string_view language) {
  const languages::Language* row = languages::find(language);
  return row ? row->ctags_parser : "";
}

std::vector<std::string> extension_maps() {
  std::vector<std::string> options;
  for (const auto& row : languages::LANGUAGES()) {
    for (auto extension : row.ctags_maps)
      options.push_back("--map-" + std::string(row.ctags_parser) + "=+" + std::string(extension));
    if (!row.ctags_extra_kinds.empty())
      options.push_back("--kinds-" + std::string(row.ctags_parser) + "=+" +
                        std::string(row.ctags_extra_kinds));
  }
  return options;
}

std::chrono::milliseconds batch_timeout(std::uintmax_t bytes) {
  // Some ten times what ctags takes on a machine at a load of 30.
  constexpr auto kBase = std::chrono::seconds(60);
  constexpr std::uintmax_t kBytesPerSecond = 256 * 1024;
  return kBase + std::chrono::seconds(bytes / kBytesPerSecond);
}

std::optional<std::string> find_ctags() {
  for (const char* name : {"ctags", "universal-ctags", "ctags-universal"})
    if (auto found = process::find_executable(name)) return found;
  return std::nullopt;
}

namespace {

// Batches of about equal size in bytes: the largest files first, each to the lightest batch.
// Several batches per job, so the first ones finish (and can be stored) while the others run;
// more when batches would grow too large.
std::vector<std::vector<std::string>> make_batches(const std::vector<std::string>& files,
                                                   const std::vector<std::uintmax_t>& sizes,
                                                   unsigned jobs,
                                                   std::vector<std::uintmax_t>& batch_bytes) {
  std::vector<std::pair<std::uintmax_t, std::string>> sized;
  for (size_t i = 0; i < files.size(); ++i) sized.emplace_back(sizes[i], files[i]);
  std::sort(sized.begin(), sized.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  size_t count = std::max<size_t>({1, size_t{jobs} * kBatchesPerJob,
                                   (files.size() + kFilesPerBatchMax - 1) / kFilesPerBatchMax});
  count = std::min(count, std::max<size_t>(files.size() / kFilesPerBatchMin, 1));
  std::vector<std::vector<std::string>> batches(count);
  std::vector<std::uintmax_t> weight(count, 0);
  for (auto& [size, file] : sized) {
    size_t lightest = std::min_element(weight.begin(), weight.end()) - weight.begin();
    weight[lightest] += size + 1;
    batches[lightest].push_back(std::move(file));
  }
  batch_bytes.clear();
  for (size_t i = 0; i < count; ++i)
    if (!batches[i].empty()) batch_bytes.push_back(weight[i]);
  std::erase_if(batches, [](const auto& b) { return b.empty(); });
  return batches;
}

// An in-memory file holding the batch's entries (PlainCopies::entry), one a line, rewound for
// ctags to read; an entry with a line break in it (a file whose copy failed) is left out.
int name_list(const std::vector<std::string>& batch, const PlainCopies& copies) {
  int fd = ::memfd_create("ctags-files", MFD_CLOEXEC);
  if (fd < 0) plovet::base::raise_os_error(errno);
  std::string text;
  for (const auto& f : batch)
    if (std::string entry = copies.entry(f); entry.find_first_of("\n\r") == std::string::npos)
      text += entry + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      plovet::base::raise_os_error(err);
    }
    done += static_cast<size_t>(n);
  }
  ::lseek(fd, 0, SEEK_SET);
  return fd;
}

// Why a finished ctags run cannot be trusted, "" when it can: a run that did not exit 0, or whose
// output stops in the middle of a line, may have left out the tags of any file of its batch.
std::string run_failure(const process::Result& result) {
  if (result.timed_out) return kTimedOut;
  if (result.signal != 0) return "killed by signal " + std::to_string(result.signal);
  if (result.exit_code != 0) {
    // ctags names the cause on its last line of messages, after its notices.
    std::string said = plovet::base::trim(result.err);
    if (size_t line = said.rfind('\n'); line != std::string::npos) said.erase(0, line + 1);
    std::string why = "exit status " + std::to_string(result.exit_code);
    return said.empty() || said.find(": Notice: ") != std::string::npos ? why : why + ": " + said;
  }
  if (!result.out.empty() && result.out.back() != '\n')
    return "output ended in the middle of a line";
  return "";
}

// Runs ctags over one batch and turns its output into symbols, one file at a time (ctags prints
// the tags of each file together), so no more than one file's parsed lines are held at once.
Batch run_batch(const std::string& program, const fs::path& root,
                const std::vector<std::string>& names,
                const std::unordered_map<std::string, std::string>& languages,
                std::chrono::milliseconds timeout) {
  Batch batch;
  PlainCopies copies(root, names, languages);
  int fd = name_list(names, copies);
  process::Result result;
  try {
    std::vector<std::string> argv{program, "--options=NONE", "--output-format=json",
                                  "--fields=+nKiSsael-P-t-f", "--sort=no"};
    for (auto& map : extension_maps()) argv.push_back(std::move(map));
    argv.insert(argv.end(), {"-f", "-", "-L", "-"});
    result = process::run(argv, {.cwd = root, .timeout = timeout, .stdin_fd = fd});
  } catch (const plovet::base::OSError& e) {
    ::close(fd);
    return {false, {}, {}, std::string("could not run: ") + e.what()};
  }
  ::close(fd);
  if (std::string why = run_failure(result); !why.empty()) return {false, {}, {}, why};
  std::string current;
  std::vector<Tag> tags;
  auto flush = [&] {
    if (current.empty()) return;
    auto language = languages.find(current);
    std::string_view lang = language == languages.end() ? "" : std::string_view(language->second);
    if (const std::string* text = copies.original_text(current)) {
      mend_names(tags, current, *text);
    } else if (std::any_of(tags.begin(), tags.end(),
                           [&](const Tag& t) { return garbled(t, current); })) {
      auto read = filetext::read_indexed(root, current);
      mend_names(tags, current, read ? *read : "");
    }
    batch.files.emplace_back(current, symbols_from_tags(tags, current, lang));
    tags.clear();
  };
  const std::string& out = result.out;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    auto tag = parse_tag_line(std::string_view(out).substr(start, end - start));
    start = end + 1;
    if (!tag) continue;
    std::string path = copies.file_of(tag->path);
    if (path.empty()) continue;
    if (path != current) {
      flush();
      current = path;
    }
    tags.push_back(std::move(*tag));
  }
  flush();
  return batch;
}

// run_batch of the batch `names` (`bytes` in all), and once more when it fails: a ctags killed from
// outside or short of memory for a moment usually succeeds the second time; one that ran out of
// its time hung, and is not run again. Once `stop` is set a failed run is not tried again: the
// refresh is ending (and an interrupt may be what killed the run).
Batch tag_batch(const std::string& program, const fs::path& root,
                const std::vector<std::string>& names, std::uintmax_t bytes,
                const std::unordered_map<std::string, std::string>& languages,
                const std::atomic<bool>* stop) {
  auto log = plovet::base::get_logger("talmeq_ostrel.ctags");
  Batch batch;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    if (attempt > 1 && stop && stop->load()) break;
    try {
      batch = run_batch(program, root, names, languages, batch_timeout(bytes));
    } catch (const std::exception& e) {
      batch = {false, {}, {}, e.what()};
    }
    if (batch.ok) return batch;
    log->warn("ctags failed over {} files (attempt {} of 2): {}", names.size(), attempt,
              batch.error);
    if (batch.error == kTimedOut) break;
  }
  batch.names = names;
  return batch;
}

// The size of each of `files` below `root`, 0 for one that cannot be looked at.
std::vector<std::uintmax_t> sizes_of(const fs::path& root, const std::vector<std::string>& files) {
  std::vector<std::uintmax_t> sizes;
  for (const auto& f : files) {
    std::error_code ec;
    auto size = fs::file_size(root / f, ec);
    sizes.push_back(ec ? 0 : size);
  }
  return sizes;
}

}  // namespace

Runner::Runner(const fs::path& root, const std::vector<std::string>& files,
               std::unordered_map<std::string, std::string> languages, unsigned jobs,
               const std::atomic<bool>* stop)
    : Runner(root, files, sizes_of(root, files), std::move(languages), jobs, stop) {}

Runner::Runner(const fs::path& root, const std::vector<std::string>& files,
               const std::vector<std::uintmax_t>& sizes,
               std::unordered_map<std::string, std::string> languages, unsigned jobs,
               const std::atomic<bool>* stop)
    : root_(root), languages_(std::move(languages)), stop_(stop) {
  auto program = find_ctags();
  if (!program) {
    available_ = false;
    return;
  }
  program_ = *program;
  if (files.empty()) return;
  jobs = std::max(1u, jobs);
  batches_ = make_batches(files, sizes, jobs, batch_bytes_);
  size_t count = std::min<size_t>(jobs, batches_.size());
  for (size_t t = 0; t < count; ++t) threads_.emplace_back([this] { work(); });
}

Runner::~Runner() {
  {
    // Batches nobody started yet are not run at all.
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = batches_.size();
  }
  for (auto& t : threads_) t.join();
}

void Runner::work() {
  for (;;) {
    size_t i = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (started_ == batches_.size()) return;
      if (stop_ && stop_->load()) {
        stopped_ = true;
        ready_cv_.notify_all();
        return;
      }
      i = started_++;
    }
    Batch batch = tag_batch(program_, root_, batches_[i], batch_bytes_[i], languages_, stop_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ready_.push_back(std::move(batch));
    }
    ready_cv_.notify_one();
  }
}

bool Runner::ready() {
  std::lock_guard<std::mutex> lock(mutex_);
  return handed_ == batches_.size() || !ready_.empty() || stopped_;
}

std::optional<Batch> Runner::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (handed_ == batches_.size()) return std::nullopt;
  ready_cv_.wait(lock, [this] { return !ready_.empty() || stopped_; });
  if (ready_.empty()) return std::nullopt;
  Batch batch = std::move(ready_.front());
  ready_.pop_front();
  ++handed_;
  return batch;
}

}  // namespace talmeq_ostrel::ctags
