// The game server out of memory: the real server with an address-space
// limit just above what it holds idle, a burst of bodies built to take all
// it has, and the server still there to answer once the burst is over.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "game_server_process.h"
#include "raw_http.h"
#include "wait_until.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

// Room above the idle peak: the least the server was seen to die at.
constexpr rlim_t kHeadroomBytes = 2 * 1024 * 1024;
constexpr int kBurstRequests = 200;
constexpr size_t kNesting = 32000;  // 64,000 bytes, just under the body cap

// The most address space the process has held (VmPeak), in bytes.
rlim_t peak_address_space(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmPeak:", 0) == 0) {
      return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    }
  }
  throw std::runtime_error("no VmPeak for " + std::to_string(pid));
}

std::string deep_body() {
  return std::string(kNesting, '[') + std::string(kNesting, ']');
}

std::string wide_body() {
  std::string body = "[1";
  for (size_t i = 1; i < kNesting; ++i) {
    body += ",1";
  }
  return body + "]";
}

// Whether the process has not ended; it stays the caller's to reap.
bool still_running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

TEST(GameServerMemory, a_burst_of_deep_and_wide_bodies_out_of_memory_leaves_the_server_serving) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token).status, 200);
  }
  const rlim_t limit = peak_address_space(server.pid()) + kHeadroomBytes;
  const rlimit address_space{limit, limit};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_AS, &address_space, nullptr), 0);

  const std::string deep = deep_body();
  const std::string wide = wide_body();
  std::vector<int> statuses(kBurstRequests);
  std::vector<std::thread> clients;
  for (int i = 0; i < kBurstRequests; ++i) {
    clients.emplace_back([&, i] {
      const std::string& body = i % 2 == 0 ? deep : wide;
      try {
        statuses[i] =
            raw_exchange(server.port(), http_request("POST", "/api/runs/action", body, token))
                .status;
      } catch (const std::runtime_error&) {
        statuses[i] = -1;  // nobody listens any more
      }
    });
  }
  for (auto& client : clients) {
    client.join();
  }
  // Each one refused for its shape (400), refused for want of memory (503)
  // or its connection closed (0): none taken, none answered as a fault.
  std::map<int, int> tally;
  for (const int status : statuses) {
    ++tally[status];
  }
  const int expected = tally[0] + tally[400] + tally[503];
  EXPECT_EQ(expected, kBurstRequests) << ::testing::PrintToString(tally);
  ASSERT_TRUE(still_running(server.pid())) << server.error_log();
  // Memory comes back as the burst ends; the run is served as before.
  int status = 0;
  const bool served = wait_until([&] {
    status = server.call("GET", "/api/runs/me", "", token).status;
    return status == 200;
  });
  EXPECT_TRUE(served) << "last status " << status;
  EXPECT_TRUE(still_running(server.pid())) << server.error_log();
  EXPECT_EQ(server.error_log().find("terminate"), std::string::npos) << server.error_log();
}

}  // namespace
}  // namespace vesk::testing
