// Durability and parallel service: data survives a restart and a kill -9
// right after an acknowledged write; parallel clients never see a failure.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game_server_process.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

TEST(GameServerDurability, restart_keeps_runs_friends_mailbox_and_codes) {
  GameServerProcess server;
  const json a = create_run(server);
  const json b = create_run(server);
  const std::string ta = a["run_token"], tb = b["run_token"];
  server.call("PATCH", "/api/runs/name", json{{"pet_name", "Bleib"}}, ta);
  server.call("POST", "/api/runs/action", json{{"type", "sub"}}, ta);
  const auto a_before = server.call("GET", "/api/runs/me", "", ta).body;
  const std::string b_friend =
      server.call("GET", "/api/runs/me", "", tb).body["privacy"]["friend_code"];
  server.call("POST", "/api/friends/connect", json{{"friend_code", b_friend}}, ta);
  server.call("POST", "/api/mailbox/" + a_before["privacy"]["pub_code"].get<std::string>(),
              json{{"kind", "greeting"}, {"payload", "Bis gleich"}});
  const auto mail_before = server.call("GET", "/api/mailbox", "", ta).body;

  server.stop();
  server.start();

  EXPECT_EQ(server.call("GET", "/api/runs/me", "", ta).body, a_before);
  EXPECT_EQ(server.call("GET", "/api/mailbox", "", ta).body, mail_before);
  EXPECT_EQ(server.call("GET", "/api/friends/snapshots", "", tb).body["guests"][0]["pet_name"],
            "Bleib");
  auto recovered =
      server.call("POST", "/api/runs/recover", json{{"recovery_secret", a["recovery_secret"]}});
  EXPECT_EQ(recovered.status, 200);
}

TEST(GameServerDurability, acknowledged_writes_survive_kill_minus_9) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token).status, 200);
  }
  server.kill_hard();
  server.start();
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["xp"], 200);
}

TEST(GameServerDurability, parallel_clients_are_served_without_failures) {
  GameServerProcess server;
  // Within a run's allowance of actions: every thread pats the shared run
  // once, its own run the other times.
  constexpr int kThreads = 16;
  constexpr int kActionsPerThread = 25;
  const std::string shared = create_run(server)["run_token"];
  std::vector<std::string> own;
  for (int i = 0; i < kThreads; ++i) {
    own.push_back(create_run(server)["run_token"]);
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kActionsPerThread; ++i) {
        const auto& token = i == 0 ? shared : own[t];
        if (server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token).status != 200 ||
            server.call("GET", "/api/mailbox", "", token).status != 200) {
          ++failures;
        }
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", shared).body["xp"], kThreads * 10);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", own[0]).body["xp"],
            (kActionsPerThread - 1) * 10);
}

}  // namespace
}  // namespace vesk::testing
