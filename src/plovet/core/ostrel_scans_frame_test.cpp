/*
 * Tests the scan helpers: the failure record, the index availability check, the JSON report
 * writer, the merges of earlier and new report data, and the lock file that guards a run. Each
 * test calls the functions directly against a temporary folder, with FakeDiscovery in place of the
 * discovery tool, and reads back what ended up on disk, byte for byte where layout matters. Write
 * failures are caused in a forked child whose file-size limit makes writes fail with EFBIG, so the
 * limit never applies to the test process itself. Entry ages are set with utimensat so fresh and
 * stale locks can be told apart without waiting.
 */
#include "plovet/core/ostrel_scans_frame.hpp"

#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fakes/fake_discovery.hpp"
#include "plovet/base/pyjson.hpp"
#include "support/test_support.hpp"

namespace plovet::core::ostrel_scans {
namespace {

using plovet::base::OSError;
using plovet::base::TypeError;
using plovet::testing::CwdGuard;
using plovet::testing::entry_exists;
using plovet::testing::entry_names;
using plovet::testing::FakeDiscovery;
using plovet::testing::read_file;
using plovet::testing::TempDir;
using plovet::testing::write_file;

// Parses with the project's pyjson reader, which keeps members in the order written; the writer
// and merge cases depend on that order coming back unchanged.
Value parse_value(const std::string& text) { return plovet::base::pyjson::loads(text); }

// Sets the modification time of the entry at `p` itself (a link is not followed) to `age`
// seconds ago.
void age_entry(const fs::path& p, double age) {
  // Counts back from the same wall clock that the lock code compares against, so an age of
  // STALE_LOCK_THRESHOLD_SECONDS + 60 puts the entry one minute past the threshold.
  const double when = _wall_clock_now() - age;
  timespec times[2];
  // Access and modification times are both set in whole seconds; dropping the fraction makes the
  // entry up to a second older, which the one-minute margins in the tests absorb.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(when);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  // AT_SYMLINK_NOFOLLOW lets the dangling-link tests age the link itself; following the link would
  // fail because its target does not exist.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// ---------------------------------------------------------------------------------------------
// Failure record and the availability check
// ---------------------------------------------------------------------------------------------

TEST(ScanFailure, IsANewRecordEachTime) {
  // The test edits the returned record and then checks that a second call is unaffected, so each
  // caller gets a record of its own to change.
  Value first = ScanFailure();
  EXPECT_EQ(plovet::base::pyjson::dumps(first),
            R"({"success": false, "error": "talmeq-ostrel not available or index not ready"})");
  first["error"] = "changed by a caller";
  EXPECT_EQ(ScanFailure()["error"], "talmeq-ostrel not available or index not ready");
}

TEST(IndexUsable, NeedsSuccessAndReady) {
  struct Case {
    Value availability;
    bool usable;
  };
  // The last case shows that "success" alone is not enough: a missing "ready" member counts as not
  // ready.
  const Case cases[] = {
      {FakeDiscovery::ready(), true},
      {FakeDiscovery::ready(false), false},
      {FakeDiscovery::unavailable(), false},
      {Value{{"success", true}}, false},  // no "ready" member
  };
  for (const auto& c : cases) {
    FakeDiscovery discovery;
    discovery.answer("check_availability", c.availability);
    EXPECT_EQ(_index_usable(discovery), c.usable) << c.availability.dump();
    // Exactly one query per check, so the check can be called before a scan without asking the
    // tool anything else.
    EXPECT_EQ(discovery.methods(), std::vector<std::string>{"check_availability"});
  }
}

// ---------------------------------------------------------------------------------------------
// Report writer
// ---------------------------------------------------------------------------------------------

TEST(WriteJson, WritesTheReportLayoutByteForByte) {
  struct Case {
    Value data;
    std::string bytes;
  };
  // Expected layout: two-space indent, one member or item per line, empty containers written as []
  // or {} on one line, and no trailing newline.
  const Case cases[] = {
      {Value{{"k", Value::array()}}, "{\n  \"k\": []\n}"},
      {Value::array(), "[]"},
      {Value::object(), "{}"},
      {parse_value(R"({"a": {"b": [1, {"c": null}], "e": {}}, "t": true})"),
       "{\n  \"a\": {\n    \"b\": [\n      1,\n      {\n        \"c\": null\n      }\n    ],\n"
       "    \"e\": {}\n  },\n  \"t\": true\n}"},
      // Insertion order, floats as written, integers in decimal.
      {parse_value(R"({"b": 87.5, "a": 90.0, "i": -3, "f": false})"),
       "{\n  \"b\": 87.5,\n  \"a\": 90.0,\n  \"i\": -3,\n  \"f\": false\n}"},
      // Escapes in values and keys: é, an emoji, DEL, U+0001, quote, backslash, controls; not "/".
      {Value{{"caf\xC3\xA9", "\xC3\xA9 \xF0\x9F\x98\x80 \x7F \x01 \" \\ \n\r\t\b\f a/b"}},
       "{\n  \"caf\\u00e9\": \"\\u00e9 \\ud83d\\ude00 \\u007f \\u0001 \\\" \\\\ \\n\\r\\t\\b\\f "
       "a/b\"\n}"},
  };
  TempDir tmp;
  for (const auto& c : cases) {
    // Every case is written to the same path, so each write must replace the previous file
    // completely; a leftover tail from an earlier, longer case would fail the comparison.
    _write_json(c.data, tmp / "report.json");
    EXPECT_EQ(read_file(tmp / "report.json"), c.bytes) << c.data.dump();
  }
}

TEST(WriteJson, CreatesMissingFoldersAndReplacesTheFileWhole) {
  TempDir tmp;
  const fs::path report = tmp / "a/b/data/report.json";
  // The first report is far longer than the second, so a write that only overwrote bytes in place
  // would leave part of it behind.
  _write_json(Value{{"run", 1}, {"long", std::string(1000, 'x')}}, report);
  _write_json(Value{{"run", 2}}, report);
  EXPECT_EQ(read_file(report), "{\n  \"run\": 2\n}");
  // Only report.json remains, so replacing the file leaves no temporary file in the folder.
  EXPECT_EQ(entry_names(tmp / "a/b/data"), std::set<std::string>{"report.json"});

  // A bare file name is written into the current directory.
  CwdGuard cwd(tmp.path());
  _write_json(Value{{"here", true}}, "bare.json");
  EXPECT_EQ(read_file(tmp / "bare.json"), "{\n  \"here\": true\n}");
}

TEST(WriteJson, FailuresReachTheCallerAndLeaveTheEarlierReport) {
  TempDir tmp;
  // A regular file where the data folder should be.
  write_file(tmp / "data", "not a folder");
  EXPECT_THROW(_write_json(Value{{"k", 1}}, tmp / "data/report.json"), OSError);
  EXPECT_EQ(read_file(tmp / "data"), "not a folder");

  // A value with no JSON form fails part-way through: the earlier report stays whole.
  const fs::path report = tmp / "out/report.json";
  _write_json(Value{{"kept", true}}, report);
  // The long first member means a lot of output is produced before the binary value, which has no
  // JSON form, is reached; a writer that streamed straight into report.json would already have cut
  // the earlier report short.
  const Value unwritable =
      Value{{"first", std::string(100000, 'x')}, {"bad", Value::binary({1, 2})}};
  EXPECT_THROW(_write_json(unwritable, report), TypeError);
  EXPECT_EQ(read_file(report), "{\n  \"kept\": true\n}");
  EXPECT_EQ(entry_names(tmp / "out"), std::set<std::string>{"report.json"});
}

// Runs `child` in a forked process whose file-size limit is `limit` bytes (writes past it fail
// with EFBIG) and returns its exit status.
int exit_status_with_file_size_limit(rlim_t limit, int (*child)(const fs::path&),
                                     const fs::path& dir) {
  // In the child, SIGXFSZ is ignored so that going over the limit makes write return EFBIG instead
  // of killing the process; exit code 10 means the limit could not be set.
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit cap{limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) ::_exit(10);
    ::_exit(child(dir));
  }
  int status = 0;
  // Returns -1 if fork or waitpid fails, or if the child ended by a signal, so a crash can never
  // look like exit status 0.
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(WriteJson, ARefusedWriteIsRaisedAndLeavesTheEarlierReport) {
  TempDir tmp;
  _write_json(Value{{"kept", true}}, tmp / "report.json");
  // Child exit codes: 0 when OSError carries EFBIG, 11 when nothing was raised, 12 for another
  // errno, 13 for another exception type; 300000 bytes is three times the 100000-byte limit.
  const int status = exit_status_with_file_size_limit(
      100000,
      [](const fs::path& dir) {
        try {
          _write_json(Value{{"big", std::string(300000, 'x')}}, dir / "report.json");
        } catch (const OSError& e) {
          return e.error_number == EFBIG ? 0 : 12;
        } catch (...) {
          return 13;
        }
        return 11;
      },
      tmp.path());
  EXPECT_EQ(status, 0);
  // Back in the parent, the refused write has left the earlier report intact and no partial or
  // temporary file beside it.
  EXPECT_EQ(read_file(tmp / "report.json"), "{\n  \"kept\": true\n}");
  EXPECT_EQ(entry_names(tmp.path()), std::set<std::string>{"report.json"});
}

// ---------------------------------------------------------------------------------------------
// Merges
// ---------------------------------------------------------------------------------------------

TEST(DeepMerge, MergesObjectsKeyByKeyAndReplacesEverythingElse) {
  struct Case {
    std::string base, updates, merged;
  };
  const Case cases[] = {
      {R"({"a": {"x": 1, "y": 2}, "l": [1, 2], "k": {"z": 1}})",
       R"({"a": {"y": 3}, "l": [3], "k": null, "n": 4})",
       R"({"a": {"x": 1, "y": 3}, "l": [3], "k": null, "n": 4})"},
      {R"({"s": 1, "o": {"p": {"q": 1, "r": 2}}})",
       R"({"o": {"p": {"r": 3, "t": 4}}, "s": {"new": 1}})",
       R"({"s": {"new": 1}, "o": {"p": {"q": 1, "r": 3, "t": 4}}})"},
      {R"({})", R"({"b": 1, "a": 2})", R"({"b": 1, "a": 2})"},
      {R"({"b": 1, "a": 2})", R"({})", R"({"b": 1, "a": 2})"},
      // Not objects at the top: the update wins.
      {R"([1, 2])", R"({"a": 1})", R"({"a": 1})"},
      {R"({"a": 1})", R"(null)", R"(null)"},
  };
  for (const auto& c : cases) {
    const Value base = parse_value(c.base);
    const Value merged = _deep_merge(base, parse_value(c.updates));
    EXPECT_EQ(plovet::base::pyjson::dumps(merged), c.merged) << c.base << " + " << c.updates;
    // The base is compared after the merge, so _deep_merge builds a new value and leaves its first
    // argument as it was.
    EXPECT_EQ(plovet::base::pyjson::dumps(base), c.base);  // unchanged
  }
}

TEST(MergeDictSection, KeepsEarlierEntriesFirstAndCountsTheMergedOnes) {
  struct Case {
    std::string existing, new_data, merged;
    std::int64_t count;
  };
  // The count is the number of keys present in both sections; p, q merged with q, r gives p, q, r
  // and a count of 1. In the last case both shared entries are replaced rather than merged, yet
  // both are still counted.
  const Case cases[] = {
      // No earlier section: the new one, count 0.
      {R"({"other": {}})", R"({"files": {"q": {"v": 1}}})", R"({"q": {"v": 1}})", 0},
      {R"({})", R"({})", R"({})", 0},
      {R"([1])", R"({"files": {"q": 1}})", R"({"q": 1})", 0},
      // No new section: a copy of the earlier one, count 0.
      {R"({"files": {"p": 1, "q": 2}})", R"({"symbols": {}})", R"({"p": 1, "q": 2})", 0},
      // p, q + q, r -> p, q (merged), r.
      {R"({"files": {"p": {"a": 1}, "q": {"a": 1, "l": [1]}}})",
       R"({"files": {"q": {"b": 2, "l": [2]}, "r": {"c": 3}}})",
       R"({"p": {"a": 1}, "q": {"a": 1, "l": [2], "b": 2}, "r": {"c": 3}})", 1},
      // An entry that is not an object is replaced.
      {R"({"files": {"p": null, "q": {"a": 1}}})", R"({"files": {"p": {"a": 2}, "q": 7}})",
       R"({"p": {"a": 2}, "q": 7})", 2},
  };
  for (const auto& c : cases) {
    const SectionMerge result =
        _merge_dict_section(parse_value(c.existing), parse_value(c.new_data), "files");
    EXPECT_EQ(plovet::base::pyjson::dumps(result.merged), c.merged) << c.existing;
    EXPECT_EQ(result.merged_count, c.count) << c.existing;
  }
  // A section that is present but not an object raises TypeError on either side, while a missing
  // section or a top level that is not an object counts as absent (the [1] case).
  EXPECT_THROW(_merge_dict_section(parse_value(R"({"files": []})"), parse_value("{}"), "files"),
               TypeError);
  EXPECT_THROW(_merge_dict_section(parse_value("{}"), parse_value(R"({"files": 1})"), "files"),
               TypeError);
}

TEST(MergeDictSection, HandlesLargeSectionsInOrder) {
  Value existing = Value{{"files", Value::object()}};
  Value fresh = Value{{"files", Value::object()}};
  // Existing keys are f0..f4999 and new keys are f2500..f7499, so 2500 keys overlap and the union
  // has 7500.
  for (int i = 0; i < 5000; ++i) existing["files"]["f" + std::to_string(i)] = Value{{"old", i}};
  for (int i = 2500; i < 7500; ++i) fresh["files"]["f" + std::to_string(i)] = Value{{"new", i}};
  const SectionMerge result = _merge_dict_section(existing, fresh, "files");
  EXPECT_EQ(result.merged_count, 2500);
  ASSERT_EQ(result.merged.size(), 7500u);
  int i = 0;
  // The names f0, f1, ..., f10 do not sort lexically in this order, so the loop checks insertion
  // order: existing keys first, then keys only in the new section, with overlapping entries
  // holding both "old" and "new".
  for (const auto& [key, value] : result.merged.items()) {
    EXPECT_EQ(key, "f" + std::to_string(i));
    EXPECT_EQ(value.contains("old"), i < 5000);
    EXPECT_EQ(value.contains("new"), i >= 2500);
    ++i;
  }
}

// ---------------------------------------------------------------------------------------------
// Lock file
// ---------------------------------------------------------------------------------------------

TEST(FileLock, HoldsATimestampFileWhileTheBodyRunsAndRemovesItAfter) {
  TempDir tmp;
  const fs::path lock = tmp / "new/folder/report.lock";
  bool ran = false;
  // The lock sits in folders that do not exist yet, so _file_lock has to create them before it can
  // create the file.
  _file_lock(lock, 5.0, [&] {
    ran = true;
    const std::string content = read_file(lock);
    const auto dot = content.find('.');
    ASSERT_NE(dot, std::string::npos) << content;
    // The content is digits, a dot, then exactly six digits: the time the lock was taken, in
    // wall-clock seconds.
    EXPECT_EQ(content.size() - dot - 1, 6u) << content;
    EXPECT_EQ(content.find_first_not_of("0123456789."), std::string::npos) << content;
    EXPECT_NEAR(std::stod(content), _wall_clock_now(), 60.0);
  });
  EXPECT_TRUE(ran);
  EXPECT_FALSE(entry_exists(lock));
}

TEST(FileLock, AFreshLockTimesOutWithTheLockPathInTheMessage) {
  TempDir tmp;
  CwdGuard cwd(tmp.path());
  // The content "12.5" would be very old if read as a timestamp, yet the lock is still treated as
  // held, so freshness is judged by the file's modification time and not by what it contains.
  write_file("data/report.lock", "12.5");
  bool ran = false;
  try {
    _file_lock(fs::path("data") / "report.lock", 0.25, [&] { ran = true; });
    ADD_FAILURE() << "expected a time-out";
  } catch (const LockTimeoutError& e) {
    // The message shows the path as it was passed in (relative here) and the time-out as given,
    // 0.25.
    EXPECT_EQ(std::string(e.what()),
              "Could not acquire lock on data/report.lock within 0.25s. Another process may be "
              "running deep_dive_scan.");
  }
  EXPECT_FALSE(ran);
  EXPECT_EQ(read_file("data/report.lock"), "12.5");  // someone else's lock is left alone
}

TEST(FileLock, AStaleLockOrAStaleDanglingLinkIsRemovedAndTaken) {
  // The lock is free once the stale entry is gone, so the attempt that follows takes it even
  // with a time-out of 0.
  TempDir tmp;
  const fs::path lock = tmp / "report.lock";
  // With a time-out of 0 there is no retry, so removing the stale entry and creating the new lock
  // must both happen within the first attempt.
  for (const double timeout : {10.0, 0.0}) {
    for (const bool as_link : {false, true}) {
      if (as_link) {
        fs::create_symlink(tmp / "missing-target", lock);
      } else {
        write_file(lock, "left behind");
      }
      age_entry(lock, constants::STALE_LOCK_THRESHOLD_SECONDS + 60);
      bool ran = false;
      EXPECT_NO_THROW(_file_lock(lock, timeout, [&] {
        ran = true;
        // While the body runs, the lock is a regular file of its own, not the old link.
        EXPECT_FALSE(fs::is_symlink(lock));
      })) << timeout;
      EXPECT_TRUE(ran) << as_link << " " << timeout;
      EXPECT_FALSE(entry_exists(lock)) << as_link << " " << timeout;
      // Removing the stale link does not create the target it pointed to.
      EXPECT_FALSE(entry_exists(tmp / "missing-target")) << as_link << " " << timeout;
    }
  }
}

TEST(FileLock, AFreshDanglingLinkCountsAsHeld) {
  TempDir tmp;
  const fs::path lock = tmp / "report.lock";
  fs::create_symlink(tmp / "missing-target", lock);
  // The link's own recent modification time makes it count as held even though its target is
  // missing, so the 0.2 s wait runs out and the link is left in place.
  EXPECT_THROW(_file_lock(lock, 0.2, [] {}), LockTimeoutError);
  EXPECT_TRUE(fs::is_symlink(lock));
  EXPECT_FALSE(entry_exists(tmp / "missing-target"));
}

TEST(FileLock, AFileInPlaceOfTheFolderIsAnErrorNotContention) {
  TempDir tmp;
  write_file(tmp / "data", "a file");
  bool ran = false;
  try {
    // With a 30 s time-out, treating this as a held lock would keep the test waiting and then end
    // in LockTimeoutError instead of the OSError expected here.
    _file_lock(tmp / "data/report.lock", 30.0, [&] { ran = true; });
    ADD_FAILURE() << "expected an error";
  } catch (const LockTimeoutError&) {
    ADD_FAILURE() << "a file in place of the folder is not a held lock";
  } catch (const OSError&) {
  }
  EXPECT_FALSE(ran);
}

TEST(FileLock, ReleasesAfterAFailingBodyAndTheBodysErrorPassesOn) {
  TempDir tmp;
  const fs::path lock = tmp / "report.lock";
  // The lock is released on the way out, and the body's exception reaches the caller with its type
  // unchanged.
  EXPECT_THROW(_file_lock(lock, 5.0, [] { throw std::domain_error("body failed"); }),
               std::domain_error);
  EXPECT_FALSE(entry_exists(lock));
}

TEST(FileLock, ReleaseLeavesAMissingOrForeignLockFileAlone) {
  TempDir tmp;
  const fs::path lock = tmp / "report.lock";
  // Removed by someone else meanwhile: release is silent.
  EXPECT_NO_THROW(_file_lock(lock, 5.0, [&] { fs::remove(lock); }));
  EXPECT_FALSE(entry_exists(lock));
  // Taken over by another holder (ours was judged stale): the other holder's file stays, also
  // when it has the inode number that ours had.
  _file_lock(lock, 5.0, [&] {
    fs::remove(lock);
    write_file(lock, "another holder");
    age_entry(lock, 10);
  });
  EXPECT_EQ(read_file(lock), "another holder");
}

TEST(FileLock, AFailedReleaseTakesThePlaceOfTheBodysError) {
  TempDir tmp;
  const fs::path lock = tmp / "data/report.lock";
  // The body replaces the lock's folder by a file, so the lock file cannot be examined.
  auto body = [&] {
    // Once the folder is replaced by a file, examining data/report.lock fails, and that OSError is
    // what the caller receives instead of the body's domain_error.
    fs::rename(tmp / "data", tmp / "moved");
    write_file(tmp / "data", "a file");
    throw std::domain_error("body failed");
  };
  EXPECT_THROW(_file_lock(lock, 5.0, body), OSError);
}

TEST(FileLock, ALockWhoseContentCannotBeWrittenIsRemovedAtOnce) {
  TempDir tmp;
  // With a file-size limit of 0 the lock file is created but its content is refused.
  const int status = exit_status_with_file_size_limit(
      0,
      [](const fs::path& dir) {
        int code = 11;
        try {
          _file_lock(dir / "report.lock", 5.0, [] {});
        } catch (const OSError& e) {
          code = e.error_number == EFBIG ? 0 : 12;
        } catch (...) {
          code = 13;
        }
        return code == 0 && entry_exists(dir / "report.lock") ? 14 : code;
      },
      tmp.path());
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(entry_exists(tmp / "report.lock"));
}

TEST(ExamineLock, TellsFreshStaleAndVanishedEntriesApart) {
  TempDir tmp;
  const double now = _wall_clock_now();
  const double stale = constants::STALE_LOCK_THRESHOLD_SECONDS;
  // A path with nothing at it is reported as kVanished, without an error.
  EXPECT_EQ(_examine_lock(tmp / "absent.lock", now), LockSeen::kVanished);

  write_file(tmp / "fresh.lock", "");
  EXPECT_EQ(_examine_lock(tmp / "fresh.lock", now), LockSeen::kFresh);
  // One minute short of the threshold still counts as fresh, and the entry is left in place.
  age_entry(tmp / "fresh.lock", stale - 60);
  EXPECT_EQ(_examine_lock(tmp / "fresh.lock", now), LockSeen::kFresh);
  EXPECT_TRUE(entry_exists(tmp / "fresh.lock"));

  write_file(tmp / "old.lock", "");
  age_entry(tmp / "old.lock", stale + 60);
  // Past the threshold, _examine_lock removes the entry itself and reports kStaleRemoved.
  EXPECT_EQ(_examine_lock(tmp / "old.lock", now), LockSeen::kStaleRemoved);
  EXPECT_FALSE(entry_exists(tmp / "old.lock"));

  // A folder cannot be removed as a file: it is never taken over.
  fs::create_directory(tmp / "folder.lock");
  age_entry(tmp / "folder.lock", stale + 60);
  EXPECT_EQ(_examine_lock(tmp / "folder.lock", now), LockSeen::kUnexaminable);
  EXPECT_TRUE(fs::is_directory(tmp / "folder.lock"));
}

}  // namespace
}  // namespace plovet::core::ostrel_scans
