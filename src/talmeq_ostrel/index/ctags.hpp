#pragma once
// Symbols from universal-ctags: ctags runs over batches of files in parallel, with
// `--options=NONE` (no option file of the repository or the home folder is read) and the file
// names on its standard input (never in argv); its JSON lines become symbols with a kind (the
// tool's small vocabulary where one fits, else ctags' own) and a fully qualified name.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "plovet/base/value.hpp"
#include "talmeq_ostrel/lang/common/symbols.hpp"

namespace talmeq_ostrel::ctags {

namespace fs = std::filesystem;
using plovet::base::Value;

// The symbols of one batch of files, by path, each file's in line order.
struct Batch {
  // False when ctags failed twice over the batch: it could not run, exited non-zero, was killed,
  // timed out or stopped in the middle of a line. `files` is then empty, `names` lists the files
  // of the batch and `error` says what happened.
  bool ok = true;
  std::vector<std::pair<std::string, std::vector<Symbol>>> files;
  std::vector<std::string> names;
  std::string error;
};

// The ctags program on PATH, nullopt when there is none.
std::optional<std::string> find_ctags();

// How long a ctags run over a batch of files of `bytes` in all may take before it is killed: a
// minute, and a second more for each 256 KiB. A run that hangs holds the writers' lock that long,
// and is not run again.
std::chrono::milliseconds batch_timeout(std::uintmax_t bytes);

// Runs ctags in `root` over `files` ("/"-separated relative paths, each with its language from
// the language table in `languages`), in batches on `jobs` threads, and hands over each batch as
// soon as it is parsed, so the caller can store symbols while ctags still runs. Files with a line
// break in their name go to ctags as a copy (the list on standard input is line-based). A batch
// whose run fails is run once more, unless it ran out of its time (batch_timeout); never throws for
// a failing ctags: a batch that failed twice comes back with ok false. Once `stop` is set, no
// further batch is started, and next() hands over only the batches already done.
class Runner {
 public:
  // Starts the runs; none when there is no ctags or no file to tag.
  Runner(const fs::path& root, const std::vector<std::string>& files,
         std::unordered_map<std::string, std::string> languages, unsigned jobs,
         const std::atomic<bool>* stop = nullptr);
  // The same, with the size in bytes of each file (`sizes[i]` of `files[i]`) as the caller found
  // it, which shares the files out among the batches without looking at each file again.
  Runner(const fs::path& root, const std::vector<std::string>& files,
         const std::vector<std::uintmax_t>& sizes,
         std::unordered_map<std::string, std::string> languages, unsigned jobs,
         const std::atomic<bool>* stop = nullptr);
  // Waits for the runs still going.
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // False when no ctags program was found.
  bool available() const { return available_; }
  // The next finished batch, waiting for one; nullopt once every batch has been handed over.
  std::optional<Batch> next();
  // Whether next() would return at once: a batch is finished, every batch has been handed over,
  // or the runs were stopped.
  bool ready();

 private:
  void work();

  bool available_ = true;
  fs::path root_;
  std::string program_;
  std::unordered_map<std::string, std::string> languages_;
  std::vector<std::vector<std::string>> batches_;
  std::vector<std::uintmax_t> batch_bytes_;  // the size of each batch's files, for its time-out
  std::mutex mutex_;
  std::condition_variable ready_cv_;
  std::size_t started_ = 0;  // batches taken by a thread
  std::size_t handed_ = 0;   // batches returned by next()
  const std::atomic<bool>* stop_;
  bool stopped_ = false;  // a thread saw `stop` and started no further batch
  std::deque<Batch> ready_;
  std::vector<std::thread> threads_;
};

// The tag on one line of ctags' JSON output; nullopt for a line that is not a tag (a pseudo-tag,
// a message, text that is not one JSON object).
std::optional<Tag> parse_tag_line(std::string_view line);

// The symbols of one file from its tags (in output order), with kinds normalised, fully
// qualified names built by the symbol rules of `language` (the language table's name; by the
// file's dotted path when it has none) and the rules' corrections applied. A tag without a name
// or line is left out, and so is a tag with one of ctags' placeholder names for anonymous
// functions and types (what it holds is scoped to the enclosing named symbol); no kind is. The
// result is in line order.
std::vector<Symbol> symbols_from_tags(const std::vector<Tag>& tags, std::string_view path,
                                      std::string_view language);

// The tool's kind for a ctags kind, given ctags' language name and the kind of the enclosing
// scope ("member" is a method for a parser whose row's symbol rules say so, a field elsewhere):
// a known kind in the tool's vocabulary (class, interface, type, function, method, field,
// variable, constant, enum, namespace, module, package), any other under ctags' own name.
std::string normalise_kind(std::string_view kind, std::string_view ctags_language,
                           std::string_view scope_kind);

// The name of ctags' parser for `language` (a programming language of the language table):
// "C++", "Sh", ...; "" when universal-ctags has none (swift, vue, svelte, ...), and such files
// are never handed to ctags.
std::string_view parser_of(std::string_view language);

// The --map-<parser>=+<ext> options that make ctags parse every extension the language table
// gives a parsed language, those its parser claims only in later versions of ctags included
// (Language::ctags_maps); and the --kinds-<parser>=+<letters> options of the kinds a row keeps
// that its parser leaves out by default (Language::ctags_extra_kinds).
std::vector<std::string> extension_maps();

}  // namespace talmeq_ostrel::ctags
