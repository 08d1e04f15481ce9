// Round trips of index_status to a running daemon, through the system's own client: one
// connection per request, as the client makes them. Prints the latency percentiles and the
// daemon's peak memory. Usage: bench_daemon_roundtrip ROOT [COUNT]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "plovet/core/toolwire.hpp"
#include "plovet/core/toolwire_connect.hpp"
#include "plovet/core/toolwire_endpoint.hpp"

namespace wire = plovet::core::toolwire;

// The peak resident memory of the process serving `endpoint`, from /proc ("?" when unknown).
std::string daemon_peak_memory(const std::string& endpoint) {
  auto fd = wire::connect_unix(endpoint, wire::deadline_after(std::chrono::seconds(5)));
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return "?";
  std::ifstream status("/proc/" + std::to_string(cred.pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmHWM:")) return line.substr(6);
  return "?";
}

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s ROOT [COUNT]\n", argv[0]);
    return 2;
  }
  int count = argc > 2 ? std::stoi(argv[2]) : 2000;
  wire::Toolwire client{std::filesystem::path(argv[1])};
  for (int i = 0; i < 50; ++i) client.call_tool("index_status");  // warm-up
  std::vector<double> micros;
  for (int i = 0; i < count; ++i) {
    auto start = std::chrono::steady_clock::now();
    auto answer = client.call_tool("index_status");
    auto end = std::chrono::steady_clock::now();
    if (answer.value("status", "") != "ready") {
      std::fprintf(stderr, "unexpected answer: %s\n", answer.dump().c_str());
      return 1;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) { return micros[static_cast<size_t>(q * (micros.size() - 1))]; };
  std::printf("index_status round trips: %d\n", count);
  std::printf("p50 %.0f us, p90 %.0f us, p99 %.0f us, max %.0f us\n", at(0.5), at(0.9), at(0.99),
              micros.back());
  std::printf("daemon peak memory:%s\n", daemon_peak_memory(client._socket_path).c_str());
  return 0;
}
