// The command line of talmeq-ostrel: its commands parsed and run, answers printed as JSON.

#include "talmeq_ostrel/cli.hpp"

#include <malloc.h>

#include <ctime>
#include <iostream>
#include <optional>

#include "plovet/core/toolwire.hpp"
#include "talmeq_ostrel/daemon/control.hpp"
#include "talmeq_ostrel/index/filelist.hpp"
#include "talmeq_ostrel/index/indexer.hpp"
#include "talmeq_ostrel/store/store.hpp"
#include "talmeq_ostrel/tools/answer_files.hpp"
#include "talmeq_ostrel/tools/engine.hpp"
#include "talmeq_ostrel/tools/table.hpp"

namespace talmeq_ostrel::cli {

namespace {

namespace fs = std::filesystem;
using engine::Value;

// The repository the command runs in, as the daemon finds it: the nearest folder upwards that
// holds ".git", else the current folder. Paths in arguments and answers are relative to it.
// Throws filelist::NotAWorkTree, before anything is made there, for a folder of git's own (a bare
// repository).
fs::path repository_root() {
  fs::path root = plovet::core::toolwire::Toolwire::_find_repo_root();
  std::error_code error;
  if (!fs::exists(root / ".git", error)) filelist::refuse_git_folder(root);
  return root;
}

constexpr const char* kUsage =
    "usage: talmeq-ostrel <command> [arguments]\n"
    "\n"
    "commands:\n"
    "  index [--full]                  build or refresh the index of the repository\n"
    "  query <tool> [--flag value]...  answer one query as one JSON document (or --flag=value)\n"
    "  daemon start|stop|status|run    the daemon of the repository (run: in the foreground)\n"
    "  --version                       print the version\n"
    "\n"
    "Add --help after a command or a tool for its details.\n";

constexpr const char* kDaemonUsage =
    "usage: talmeq-ostrel daemon start|stop|status|run\n"
    "\n"
    "The daemon serves the repository the command runs in (the nearest folder upwards holding\n"
    ".git) over a Unix socket under /tmp, and keeps its index fresh.\n"
    "  start   start it detached; returns once it accepts connections\n"
    "  stop    stop it and remove its socket\n"
    "  status  say whether it runs (exit 0) or not (exit 1)\n"
    "  run     serve in the foreground until interrupted\n";

struct Usage {
  std::string message;
};

bool wants_help(const std::vector<std::string>& args, size_t from) {
  for (size_t i = from; i < args.size(); ++i)
    if (args[i] == "--help" || args[i] == "-h") return true;
  return false;
}

// What a command that waits for the writers' lock says meanwhile, on standard error.
void say_waiting(const std::string& line) { std::cerr << "Waiting: " << line << "\n"; }

// The time `seconds_ago` seconds before now, as index-status gives times.
std::string time_before(long long seconds_ago) {
  return indexer::iso_utc(static_cast<long long>(std::time(nullptr)) - seconds_ago);
}

// How long another writer may hold the writers' lock before a query that answers meanwhile says
// so: a refresh of the daemon or a query's own takes far less.
constexpr long long kStuckWriterSeconds = 5;

int index(const std::vector<std::string>& args) {
  if (wants_help(args, 1)) {
    std::cout
        << "usage: talmeq-ostrel index [--full]\n\nBuilds or refreshes the index of the repository "
           "the current folder is in\n(the nearest folder upwards holding .git, else the current "
           "folder) in .talmeq-ostrel/;\n--full indexes every file again.\n";
    return 0;
  }
  bool full = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] != "--full") throw Usage{"unknown argument " + args[i] + " for index"};
    full = true;
  }
  fs::path root = repository_root();
  auto report = indexer::refresh_locked(root, {.full = full}, {.say = say_waiting});
  std::cout << "indexed " << report.files << " files, " << report.symbols << " symbols ("
            << report.added << " added, " << report.changed << " changed, " << report.removed
            << " removed)" << (report.ctags_available ? "" : "; ctags not found, no symbols")
            << "\n";
  if (!report.ctags_failure.empty()) {
    std::cerr << "Error: " << report.ctags_failure << "\n";
    return 1;
  }
  return 0;
}

// After `failure` to refresh the index: when an index is there, the query is answered from it as
// it is, with a warning, and `stale` says why for index-status; else `failure` is thrown. An index
// folder that git tracks is never answered from.
void keep_as_is(const fs::path& root, const store::StoreError& failure,
                std::optional<engine::Staleness>& stale) {
  try {
    store::Db::open(root, false);
  } catch (const store::TrackedIndexError&) {
    throw;
  } catch (const store::StoreError&) {
    throw failure;
  }
  stale = engine::Staleness{failure.what(), time_before(0)};
  std::cerr << "Warning: " << engine::stale_warning(*stale) << "\n";
}

// Refreshes the index; when that fails (a full disk) and an index is there, the query is
// answered from it as it is, with a warning. An index folder that git tracks is never answered
// from. `reader` takes the connection of a refresh that found nothing changed.
void refresh_or_keep(const fs::path& root, std::optional<store::Db>& reader,
                     std::optional<engine::Staleness>& stale) {
  try {
    indexer::refresh_for_reading(root, reader);
  } catch (const store::TrackedIndexError&) {
    throw;
  } catch (const store::StoreError& e) {
    keep_as_is(root, e, stale);
  }
}

// The index is fresh before a query: built when missing, refreshed otherwise. While another
// process writes it, an existing index answers as it is, with a warning once that process has
// held it for kStuckWriterSeconds; index-status says "indexing" when there is none yet. Where the
// writers' lock cannot even be opened (a read-only file system), an existing index answers as it
// is, with a warning. Returns false when there is no index to answer from; `reader` takes the
// connection of a refresh that found nothing changed, to answer with; `stale` says why the index
// answers as it stood, when it does.
bool prepare_index(const fs::path& root, const engine::Tool& tool, std::optional<store::Db>& reader,
                   std::optional<engine::Staleness>& stale) {
  std::optional<indexer::WriterLock> lock;
  try {
    lock = indexer::WriterLock::try_acquire(root);
  } catch (const store::StoreError& e) {
    keep_as_is(root, e, stale);
    return true;
  }
  if (lock) {
    refresh_or_keep(root, reader, stale);
    return true;
  }
  try {
    store::Db::open(root, false);
    std::optional<indexer::LockHolder> holder = indexer::lock_holder(root);
    if (holder && holder->seconds >= kStuckWriterSeconds) {
      stale = engine::Staleness{holder->text, time_before(holder->seconds)};
      std::cerr << "Warning: " << engine::stale_warning(*stale) << "\n";
    }
    return true;
  } catch (const store::TrackedIndexError&) {
    throw;
  } catch (const store::StoreError&) {
  }
  if (tool.name == "index-status") return false;
  indexer::refresh_locked(root, {}, {.say = say_waiting});
  return true;
}

// The usage error for a tool name that is not one of the tools: the name and the list of tools.
std::string unknown_tool(const std::string& name) {
  std::string tools = engine::tools_help();
  if (!tools.empty() && tools.back() == '\n') tools.pop_back();
  return "unknown tool '" + name + "'\ntools:\n" + tools;
}

// Keeps `answer` until the next query of the process replaces it, and the last one for good. The
// process ends once its answer is printed, and the kernel takes the memory back whole, where
// freeing a large answer block by block (10,000 search matches are some 70,000 blocks, made on
// several threads) cost more than writing it out. It stays reachable from a static, so a leak
// checker does not count it.
void keep_until_exit(Value answer) {
  static auto* kept = new Value();
  *kept = std::move(answer);
}

// Lets the heaps of this process grow 4 MiB at a time instead of 128 KiB. Each step of a
// thread's heap is a call that holds up the page faults of every other thread; 10,000 search
// matches, made on eight threads, took some 500 of them. A query's process ends after its answer,
// and room a heap never touches costs no memory.
void grow_heaps_in_large_steps() { ::mallopt(M_TOP_PAD, 4 << 20); }

// The flags of a query with each "--flag=value" given as "--flag" and "value", as the other
// programs of the project take them; a value in its place after its flag stays as it is, "=" and
// all.
std::vector<std::string> with_values_apart(const std::vector<std::string>& flags) {
  std::vector<std::string> apart;
  bool value_next = false;
  for (const std::string& arg : flags) {
    const size_t equals = arg.find('=');
    if (!value_next && arg.starts_with("--") && equals != std::string::npos) {
      apart.push_back(arg.substr(0, equals));
      apart.push_back(arg.substr(equals + 1));
      continue;
    }
    apart.push_back(arg);
    value_next = !value_next;
  }
  return apart;
}

int query(const std::vector<std::string>& args) {
  if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") {
    std::cout << "usage: talmeq-ostrel query <tool> [--flag value]...\n\ntools:\n"
              << engine::tools_help();
    return args.size() < 2 ? 2 : 0;
  }
  const engine::Tool* tool = engine::find_tool(args[1]);
  if (!tool || args[1].find('_') != std::string::npos) throw Usage{unknown_tool(args[1])};
  const std::vector<std::string> flags =
      with_values_apart(std::vector<std::string>(args.begin() + 2, args.end()));
  if (flags.size() == 1 && (flags[0] == "--help" || flags[0] == "-h")) {
    std::cout << engine::tool_help(*tool);
    return 0;
  }
  Value checked;
  try {
    checked = engine::args_from_flags(*tool, flags);
  } catch (const engine::UsageError& e) {
    throw Usage{e.what()};
  }
  grow_heaps_in_large_steps();
  fs::path root = repository_root();
  Value answer;
  std::optional<store::Db> db;
  std::optional<engine::Staleness> stale;
  if (!prepare_index(root, *tool, db, stale)) {
    answer = tools::indexing_status();
  } else {
    if (!db) db = store::Db::open(root, false);
    answer = answer_files::call(*tool, {*db, root, {}, stale ? &*stale : nullptr}, checked);
  }
  engine::write_json(answer, std::cout);
  std::cout << "\n";
  keep_until_exit(std::move(answer));
  return 0;
}

int daemon(const std::vector<std::string>& args) {
  if (args.size() != 2 || wants_help(args, 1)) {
    std::cout << kDaemonUsage;
    return wants_help(args, 1) ? 0 : 2;
  }
  const std::string& action = args[1];
  if (action == "start" || action == "run") repository_root();  // refuses a folder of git's own
  if (action == "start") return daemon_control::start();
  if (action == "stop") return daemon_control::stop();
  if (action == "status") return daemon_control::status();
  if (action == "run") return daemon_control::run();
  throw Usage{"unknown daemon action " + action};
}

}  // namespace

int main(const std::vector<std::string>& args) {
  try {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
      std::cout << kUsage;
      return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
      std::cout << "talmeq-ostrel " << PLOVET_VERSION << "\n";
      return 0;
    }
    if (args[0] == "index") return index(args);
    if (args[0] == "query") return query(args);
    if (args[0] == "daemon") return daemon(args);
    throw Usage{"unknown command " + args[0]};
  } catch (const Usage& u) {
    std::cerr << "Error: " << u.message << "\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "Error: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace talmeq_ostrel::cli
