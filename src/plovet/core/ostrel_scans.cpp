/*
 * Wires the public deep-dive scan to a real OstrelDiscovery and hands all the work to the twin
 * that runs on any IDiscovery.
 */
#include "plovet/core/ostrel_scans.hpp"

namespace plovet::core::ostrel_scans {

using ostrel_discovery::OstrelDiscovery;

DeepDiveScanResult deep_dive_scan(const fs::path& project_path, const fs::path& data_dir,
                                  const std::optional<std::vector<std::string>>& files,
                                  const std::optional<std::vector<std::string>>& fqns,
                                  const OstrelMode& mode) {
  OstrelDiscovery discovery(project_path, ostrel_discovery::DEFAULT_TIMEOUT, mode);
  // No lock time-out is passed here, so the twin waits up to LOCK_TIMEOUT_SECONDS.
  return _deep_dive_scan_with(discovery, data_dir, files, fqns);
}

}  // namespace plovet::core::ostrel_scans
