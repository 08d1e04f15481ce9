#pragma once
// Tunables shared by the discovery side: how long a deep-dive run waits for the report lock, how
// often it tries again, and when a lock file counts as abandoned.

namespace plovet::core::constants {

// How long a waiter tries to take a lock file that another holder keeps (seconds, not negative).
inline constexpr double LOCK_TIMEOUT_SECONDS = 30.0;
// The pause between attempts while a fresh lock file is seen (seconds, greater than zero).
inline constexpr double LOCK_RETRY_INTERVAL_SECONDS = 0.1;
// A lock file older than this is taken as left behind by a holder that died and is removed
// (seconds). Holders never renew their file, so this is far longer than any holder keeps it: a
// deep-dive run holds the lock only to read, merge and write its report.
inline constexpr double STALE_LOCK_THRESHOLD_SECONDS = 300.0;

}  // namespace plovet::core::constants
