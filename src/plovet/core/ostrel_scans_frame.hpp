#pragma once
// What the discovery scans share: the failure record of an unusable code index, the check that
// opens every scan, the report writer, the merge of report sections across runs, and the lock
// file that serialises the deep-dive scan's read-merge-write between processes.
//
// Report file format (every report of the scans): the JSON text of the record with two spaces of
// indentation per level, each member or element of a non-empty object or list on its own line,
// "key": value members in the order the record was built, empty containers as {} and [], pure
// ASCII (DEL and every non-ASCII character as \uXXXX in lower-case hex, a surrogate pair above
// U+FFFF; "/" not escaped), lines ending in "\n" and no line ending after the last bracket.
//
// Lock file: holds the wall-clock time of its creation as decimal seconds since the epoch with a
// fraction and no line ending; nothing reads it back. Whether it is stale is judged by the
// modification time of the entry itself (a link is not followed).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plovet/base/errors.hpp"
#include "plovet/base/value.hpp"
#include "plovet/core/constants.hpp"
#include "plovet/core/ostrel_discovery.hpp"

namespace plovet::core::ostrel_scans {

namespace fs = std::filesystem;
using plovet::base::Value;

// The error text of ScanFailure.
inline constexpr std::string_view SCAN_FAILURE_ERROR =
    "talmeq-ostrel not available or index not ready";

// A new record {"success": false, "error": SCAN_FAILURE_ERROR}, returned by the scans when the
// code index cannot be used.
Value ScanFailure();

// Whether the code index can be used: calls `discovery.check_availability()` and answers true
// only when its "success" and then its "ready" are true. Every scan calls it before any other
// query. Throws only what the discovery object throws.
bool _index_usable(ostrel_discovery::IDiscovery& discovery);

// Writes `data` to the file `path` in the report format. Missing parent folders are created. The
// text is streamed into a temporary of this call's own beside it (utils::atomic_write_stream),
// forced to stable storage and renamed over `path`, so an interrupted write never leaves a
// truncated report and concurrent writers of one report never disturb each other. Throws the
// OSError kind of a failure (creating a folder, writing, renaming; FileExistsError or
// NotADirectoryError when a file stands where a folder is needed), TypeError for a value with no
// JSON form, ValueError for containers nested deeper than the writer allows; `path` is then
// unchanged.
void _write_json(const Value& data, const fs::path& path);

// Writes each report (its data and its path) as _write_json does, but replaces none of them before
// all are written (utils::atomic_write_streams): a scan that fails while writing leaves every
// earlier report as it was. Throws as _write_json.
void _write_json_together(const std::vector<std::pair<const Value*, fs::path>>& reports);

// A new object: the members of `base` in their order, with each member of `updates` applied in
// its order. When both the old and the new value of a key are objects they are merged by these
// same rules; otherwise the new value replaces the old one. A key keeps its position; new keys
// are appended. So lists are replaced, never joined. When `base` or `updates` is not an object
// the result is `updates`. `base` is left unchanged.
Value _deep_merge(const Value& base, const Value& updates);

struct SectionMerge {
  Value merged;                   // the merged section (an object)
  std::int64_t merged_count = 0;  // keys of the new section that the earlier one already held
};

// Merges the section `section_key` of the new report `new_data` into that of the earlier report
// `existing`. When `existing` has no such section (or is not an object): the new section (an
// empty object when `new_data` has none) and 0. Otherwise the earlier section's entries in their
// order, each key that the new section also has replaced by _deep_merge(earlier, new) and
// counted, then the new keys in the new section's order. Throws TypeError when a section that is
// present is not an object.
SectionMerge _merge_dict_section(const Value& existing, const Value& new_data,
                                 std::string_view section_key);

// The lock was not taken in time. Not an OSError, so callers tell it from file-system errors.
struct LockTimeoutError : plovet::base::Error {
  using plovet::base::Error::Error;
};

// Runs `body` while holding the lock file `lock_path`, and releases the lock after `body` has
// ended, normally or by an error.
//
// Acquisition: creates the missing parent folders of `lock_path`, then the lock file exclusively
// with the current time as content. When a file (or a link) already stands there: one older than
// STALE_LOCK_THRESHOLD_SECONDS is removed and the next attempt follows at once, as it does when
// the entry vanished before it could be examined; the time-out is not tested then, so even a
// time-out of 0 takes a lock that was stale. A fresh entry, or one that cannot be examined or
// removed, is met with the time-out test: once more than `timeout` seconds (wall clock) have
// passed since the start, LockTimeoutError is thrown with the message "Could not acquire lock on
// <lock_path> within <timeout>s. Another process may be running deep_dive_scan." (<timeout> in
// float_repr form, "30.0"); else the waiter pauses LOCK_RETRY_INTERVAL_SECONDS before the next
// attempt. After 100 immediate attempts in a row the waiter treats the entry as fresh, so a race
// cannot make it spin for ever. A failure to create the parent folders or the lock file (other than
// an existing one), or to write its content, throws its OSError kind at once; a lock file
// whose content could not be written is removed first.
//
// Release: removes the lock file only while it is still the one this holder created (same device,
// inode and modification time), so a holder that lost its lock to a waiter never removes the new
// holder's file. A lock file already gone is no error; any other failure to remove it throws its
// OSError kind, which then takes the place of an error of `body`. An error of `body` passes on
// otherwise.
void _file_lock(const fs::path& lock_path, double timeout, const std::function<void()>& body);

// _file_lock with the default time-out LOCK_TIMEOUT_SECONDS.
inline void _file_lock(const fs::path& lock_path, const std::function<void()>& body) {
  _file_lock(lock_path, constants::LOCK_TIMEOUT_SECONDS, body);
}

// What an attempt that met an existing lock entry finds when it examines the entry.
enum class LockSeen {
  kFresh,         // younger than the stale age: held by someone
  kStaleRemoved,  // older than the stale age, and now removed
  kVanished,      // gone before it could be examined
  kUnexaminable,  // its age could not be read, or the stale entry could not be removed
};

// One examination step of the acquisition, at the wall-clock time `now` (seconds since the
// epoch): reads the age of the entry at `lock_path` (lstat) and removes it when it is older than
// STALE_LOCK_THRESHOLD_SECONDS. Throws nothing.
LockSeen _examine_lock(const fs::path& lock_path, double now);

// The wall-clock time in seconds since the epoch, with fractions.
double _wall_clock_now();

}  // namespace plovet::core::ostrel_scans
