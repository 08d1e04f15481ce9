#include "plovet/core/ostrel_scans_frame.hpp"

#include <cerrno>
#include <chrono>
#include <optional>
#include <thread>
#include <unordered_map>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plovet/base/fsx.hpp"
#include "plovet/base/pyjson.hpp"
#include "plovet/core/utils.hpp"

namespace plovet::core::ostrel_scans {

namespace fsx = plovet::base::fsx;
namespace pyjson = plovet::base::pyjson;
using plovet::base::raise_os_error;

Value ScanFailure() {
  Value failure = Value::object();
  failure["success"] = false;
  failure["error"] = SCAN_FAILURE_ERROR;
  return failure;
}

bool _index_usable(ostrel_discovery::IDiscovery& discovery) {
  const Value availability = discovery.check_availability();
  return plovet::base::truthy(plovet::base::member_or(availability, "success", false)) &&
         plovet::base::truthy(plovet::base::member_or(availability, "ready", false));
}

void _write_json(const Value& data, const fs::path& path) {
  utils::ensure_dir(fsx::parent(path));
  utils::atomic_write_stream(path, [&](std::ostream& out) { pyjson::dump(data, out, 2); });
}

void _write_json_together(const std::vector<std::pair<const Value*, fs::path>>& reports) {
  std::vector<utils::StreamedFile> files;
  for (const auto& [data, path] : reports) {
    utils::ensure_dir(fsx::parent(path));
    files.push_back({path, [report = data](std::ostream& out) { pyjson::dump(*report, out, 2); }});
  }
  utils::atomic_write_streams(files);
}

// ---------------------------------------------------------------------------------------------
// Merges
// ---------------------------------------------------------------------------------------------

namespace {

// Applies the members of the object `updates` to the object `target` by the deep-merge rule and
// returns how many of their keys `target` already had. Keys are looked up through an index, as
// sections may hold thousands of entries and the object's own lookup is a linear scan.
std::int64_t merge_members(Value& target, const Value& updates) {
  auto& members = target.get_ref<Value::object_t&>();
  std::unordered_map<std::string, size_t> position;
  position.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) position.emplace((members.begin() + i)->first, i);
  std::int64_t count = 0;
  for (const auto& [key, value] : updates.items()) {
    const auto found = position.find(key);
    if (found == position.end()) {
      members.emplace_back(key, value);
      continue;
    }
    ++count;
    Value& old = (members.begin() + found->second)->second;
    if (old.is_object() && value.is_object()) {
      merge_members(old, value);
    } else {
      old = value;
    }
  }
  return count;
}

void require_object_section(const Value& section, std::string_view section_key) {
  if (!section.is_object()) {
    throw plovet::base::TypeError(fmt::format("section '{}' is not an object", section_key));
  }
}

}  // namespace

Value _deep_merge(const Value& base, const Value& updates) {
  if (!base.is_object() || !updates.is_object()) return updates;
  Value merged = base;
  merge_members(merged, updates);
  return merged;
}

SectionMerge _merge_dict_section(const Value& existing, const Value& new_data,
                                 std::string_view section_key) {
  const Value* earlier = plovet::base::lookup(existing, section_key);
  const Value* fresh = plovet::base::lookup(new_data, section_key);
  if (fresh) require_object_section(*fresh, section_key);
  // 1.
  if (!earlier) return {fresh ? *fresh : Value::object(), 0};
  // 2.-4.
  require_object_section(*earlier, section_key);
  SectionMerge result{*earlier, 0};
  if (fresh) result.merged_count = merge_members(result.merged, *fresh);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Lock file
// ---------------------------------------------------------------------------------------------

double _wall_clock_now() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

LockSeen _examine_lock(const fs::path& lock_path, double now) {
  struct stat st {};
  // lstat: the age of the entry itself, so a dangling link ages out like a file.
  if (::lstat(lock_path.c_str(), &st) != 0) {
    return errno == ENOENT ? LockSeen::kVanished : LockSeen::kUnexaminable;
  }
  const double modified =
      static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9;
  if (now - modified <= constants::STALE_LOCK_THRESHOLD_SECONDS) return LockSeen::kFresh;
  if (::unlink(lock_path.c_str()) == 0 || errno == ENOENT) return LockSeen::kStaleRemoved;
  return LockSeen::kUnexaminable;
}

namespace {

// The lock file a holder created, told apart from a later one at the same path by its identity.
// An inode number is reused at once after a removal, so the modification time is part of it.
struct HeldLock {
  fs::path path;
  dev_t device;
  ino_t inode;
  timespec modified;
};

bool is_held_file(const HeldLock& lock, const struct stat& st) {
  return st.st_dev == lock.device && st.st_ino == lock.inode &&
         st.st_mtim.tv_sec == lock.modified.tv_sec && st.st_mtim.tv_nsec == lock.modified.tv_nsec;
}

// Removes the lock file just created and throws the OSError kind of `error_number`.
[[noreturn]] void abandon_new_lock(const fs::path& lock_path, int error_number) {
  ::unlink(lock_path.c_str());
  raise_os_error(error_number, lock_path.string());
}

// Writes `content` to the lock file `fd`; returns 0 or the errno value of the failure.
int write_lock_content(int fd, const std::string& content) {
  for (;;) {
    const ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    // A short write on a regular file means the device is full.
    return static_cast<size_t>(n) == content.size() ? 0 : ENOSPC;
  }
}

// 2. One attempt: the held lock, or nullopt when an entry already stands at `lock_path`.
std::optional<HeldLock> try_create_lock(const fs::path& lock_path) {
  utils::ensure_dir(fsx::parent(lock_path));
  const int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return std::nullopt;
    raise_os_error(errno, lock_path.string());
  }
  // The identity is taken after the content is written, which sets the modification time.
  struct stat st {};
  int error_number = write_lock_content(fd, fmt::format("{:.6f}", _wall_clock_now()));
  if (error_number == 0 && ::fstat(fd, &st) != 0) error_number = errno;
  if (::close(fd) != 0 && error_number == 0) error_number = errno;
  if (error_number != 0) abandon_new_lock(lock_path, error_number);
  return HeldLock{lock_path, st.st_dev, st.st_ino, st.st_mtim};
}

// Immediate new attempts in a row (each after a stale lock was removed or the entry vanished)
// after which the waiter pauses and tests its time-out as for a fresh lock, so that a race which
// keeps putting a new entry in place cannot make it spin for ever.
constexpr int kMaxImmediateAttempts = 100;

HeldLock acquire_lock(const fs::path& lock_path, double timeout) {
  // 1.
  const double start_time = _wall_clock_now();
  int immediate_attempts = 0;
  for (;;) {
    // 2.
    if (auto held = try_create_lock(lock_path)) return *held;
    // 3.1-3.2 The lock is free now: the next attempt follows at once, whatever the time-out.
    const LockSeen seen = _examine_lock(lock_path, _wall_clock_now());
    const bool freed = seen == LockSeen::kStaleRemoved || seen == LockSeen::kVanished;
    if (freed && ++immediate_attempts < kMaxImmediateAttempts) continue;
    immediate_attempts = 0;
    // 3.3 A fresh lock (or an entry that cannot be examined or removed).
    if (_wall_clock_now() - start_time > timeout) {
      throw LockTimeoutError(fmt::format(
          "Could not acquire lock on {} within {}s. Another process may be running deep_dive_scan.",
          lock_path.string(), plovet::base::float_repr(timeout)));
    }
    std::this_thread::sleep_for(
        std::chrono::duration<double>(constants::LOCK_RETRY_INTERVAL_SECONDS));
  }
}

void release_lock(const HeldLock& lock) {
  struct stat st {};
  if (::lstat(lock.path.c_str(), &st) != 0) {
    if (errno == ENOENT) return;
    raise_os_error(errno, lock.path.string());
  }
  // Another holder's file: ours was removed as stale meanwhile.
  if (!is_held_file(lock, st)) return;
  if (::unlink(lock.path.c_str()) != 0 && errno != ENOENT) {
    raise_os_error(errno, lock.path.string());
  }
}

}  // namespace

void _file_lock(const fs::path& lock_path, double timeout, const std::function<void()>& body) {
  const HeldLock lock = acquire_lock(lock_path, timeout);
  try {
    body();
  } catch (...) {
    release_lock(lock);
    throw;
  }
  release_lock(lock);
}

}  // namespace plovet::core::ostrel_scans
