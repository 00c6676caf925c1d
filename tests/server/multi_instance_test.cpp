// Two server instances on one PostgreSQL database, requests spread over
// both as a proxy in front of them would: the game's rules hold across
// processes (one hatch, no lost update, one allowance, one action per id,
// one visit per claim, friend and mailbox caps), and kill -9 of one instance
// under load loses no acknowledged write; an instance whose clock is wrong
// locks no client out on the others.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <set>
#include <thread>

#include "clock_shift.h"
#include "game_server_process.h"
#include "raw_http.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

// Runs `task(i)` on `count` threads that start together.
void at_once(int count, const std::function<void(int)>& task) {
  std::latch ready(count);
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      ready.arrive_and_wait();
      task(i);
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
}

struct Pet {
  std::string id;
  std::string token;
  std::string friend_code;
  std::string pub_code;
};

class TwoInstances : public ::testing::Test {
 protected:
  // Request i goes to instance i % 2.
  const GameServerProcess& instance(int i) const { return i % 2 == 0 ? first : second; }

  // A hatched run, made from its own address (new runs are limited per address).
  Pet hatched_pet(const std::string& address) {
    const RawReply made = raw_exchange(first.port(), http_request("POST", "/api/runs"), address);
    if (made.status != 200) {
      throw std::runtime_error("createRun from " + address + ": " + made.body);
    }
    Pet pet{made.json()["run_id"], made.json()["run_token"], "", ""};
    second.call("POST", "/api/runs/heartbeat", "", pet.token);
    const json me = first.call("GET", "/api/runs/me", "", pet.token).body;
    pet.friend_code = me["privacy"]["friend_code"];
    pet.pub_code = me["privacy"]["pub_code"];
    return pet;
  }

  json me(const Pet& pet) const { return second.call("GET", "/api/runs/me", "", pet.token).body; }

  int connect(int i, const Pet& from, const Pet& to) const {
    return instance(i)
        .call("POST", "/api/friends/connect", json{{"friend_code", to.friend_code}}, from.token)
        .status;
  }

  GameServerProcess first{{"--hatch-seconds", "0"}};
  GameServerProcess second{
      {"--hatch-seconds", "0"}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, first.db()};
};

TEST_F(TwoInstances, an_egg_hatches_once_however_many_heartbeats_race) {
  for (int round = 0; round < 4; ++round) {
    const std::string token = create_run(first)["run_token"];
    std::atomic<int> hatched{0};
    std::atomic<int> failed{0};
    at_once(12, [&](int i) {
      const auto reply = instance(i).call("POST", "/api/runs/heartbeat", "", token);
      if (reply.status != 200) {
        ++failed;
      } else if (reply.body["hatched_now"] == true) {
        ++hatched;
      }
    });
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(hatched.load(), 1) << "round " << round;
  }
}

TEST_F(TwoInstances, actions_on_one_run_lose_no_update_and_share_one_allowance) {
  const std::string token = create_run(first)["run_token"];
  std::atomic<int> credited{0};
  std::atomic<int> limited{0};
  const auto start = std::chrono::steady_clock::now();
  at_once(16, [&](int i) {
    for (int n = 0; n < 6; ++n) {
      const int status =
          instance(i + n).call("POST", "/api/runs/action", json{{"type", "pat"}}, token).status;
      credited += status == 200;
      limited += status == 429;
    }
  });
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  EXPECT_EQ(credited + limited, 96);
  // 30 at once and one more per 200 ms, for both instances together. Each
  // keeping its own would credit at least 60, twice the refills more.
  EXPECT_GE(credited.load(), 30);
  EXPECT_LE(credited.load(), 30 + elapsed_ms / 200 + 1) << elapsed_ms << " ms";
  EXPECT_EQ(first.call("GET", "/api/runs/me", "", token).body["xp"], credited * 10);
}

// A page sends an action again while the first send is still under way,
// and a proxy hands the two to different instances.
TEST_F(TwoInstances, the_same_action_id_through_both_instances_at_once_counts_once) {
  const std::string token = create_run(first)["run_token"];
  constexpr int kRounds = 6;
  constexpr int kSenders = 8;
  for (int round = 0; round < kRounds; ++round) {
    const std::string body =
        json{{"type", "pat"}, {"id", "1767225600000-twin" + std::to_string(round)}}.dump();
    std::atomic<int> failed{0};
    std::atomic<int> wrong_xp{0};
    at_once(kSenders, [&](int i) {
      const auto reply = instance(i).call("POST", "/api/runs/action", body, token);
      failed += reply.status != 200;
      wrong_xp += reply.status == 200 && reply.body["xp"] != 10 * (round + 1);
    });
    EXPECT_EQ(failed.load(), 0) << "round " << round;
    EXPECT_EQ(wrong_xp.load(), 0) << "round " << round;
  }
  const json run = me(Pet{"", token, "", ""});
  EXPECT_EQ(run["pats_given"], kRounds);
  EXPECT_EQ(run["xp"], 10 * kRounds);
}

TEST_F(TwoInstances, visits_sent_at_once_are_each_handed_out_once_and_greetings_stop_at_the_cap) {
  const Pet host = hatched_pet("127.0.4.1");
  std::vector<Pet> guests;
  for (int i = 0; i < 6; ++i) {
    guests.push_back(hatched_pet("127.0.4." + std::to_string(i + 2)));
    ASSERT_EQ(connect(i, guests.back(), host), 200);
  }
  first.exec_sql(
      "INSERT INTO mailbox(run_id, kind, sender_label, payload, xp_boost, likes, subs, created_at) "
      "SELECT '" +
      host.id + "', 'greeting', 'Fan', 'Hallo', 0, 0, 0, 0 FROM generate_series(1, 197)");

  std::atomic<int> sent{0};
  at_once(6, [&](int i) {
    sent += instance(i)
                .call("POST", "/api/friends/send-visit",
                      json{{"friend_run_id", host.id}, {"message", "Hallo!"}}, guests[i].token)
                .status == 200;
  });
  ASSERT_EQ(sent.load(), 6);
  // Three greetings found room, three did not; none went past 200.
  EXPECT_EQ(first.call("GET", "/api/mailbox", "", host.token).body["items"].size(), 200u);

  std::mutex mutex;
  std::multiset<std::string> handed_out;
  int64_t xp_gained = 0;
  at_once(12, [&](int i) {
    const auto reply = instance(i).call("POST", "/api/friends/visit/claim", "", host.token);
    ASSERT_EQ(reply.status, 200);
    if (reply.body["visit"].is_object()) {
      std::lock_guard lock(mutex);
      handed_out.insert(reply.body["visit"]["guest"]["run_id"].get<std::string>());
      xp_gained += reply.body["visit"]["xp_gained"].get<int64_t>();
    }
  });
  std::multiset<std::string> expected;
  for (const Pet& guest : guests) {
    expected.insert(guest.id);
  }
  EXPECT_EQ(handed_out, expected);
  EXPECT_EQ(me(host)["xp"], xp_gained);
}

TEST_F(TwoInstances, friends_connecting_from_both_sides_at_once_are_friends_once) {
  std::vector<Pet> pets;
  for (int i = 0; i < 8; ++i) {
    pets.push_back(hatched_pet("127.0.5." + std::to_string(i + 1)));
  }
  std::atomic<int> failed{0};
  // Pairs 0-1, 2-3, ...: each side asks on another instance at the same time.
  at_once(8, [&](int i) {
    const Pet& other = pets[i ^ 1];
    failed += connect(i, pets[i], other) != 200;
  });
  EXPECT_EQ(failed.load(), 0);
  for (int i = 0; i < 8; ++i) {
    const auto guests =
        first.call("GET", "/api/friends/snapshots", "", pets[i].token).body["guests"];
    ASSERT_EQ(guests.size(), 1u) << i;
    EXPECT_EQ(guests[0]["run_id"], pets[i ^ 1].id);
  }
}

TEST_F(TwoInstances, the_last_friend_slot_goes_to_one_of_those_racing_for_it) {
  const Pet popular = hatched_pet("127.0.6.1");
  for (int i = 0; i < 49; ++i) {
    const Pet fan = hatched_pet("127.0.6." + std::to_string(i + 2));
    ASSERT_EQ(connect(i, fan, popular), 200);
  }
  std::vector<Pet> racers;
  for (int i = 0; i < 4; ++i) {
    racers.push_back(hatched_pet("127.0.7." + std::to_string(i + 1)));
  }
  std::atomic<int> accepted{0};
  std::atomic<int> full{0};
  at_once(4, [&](int i) {
    const int status = connect(i, racers[i], popular);
    accepted += status == 200;
    full += status == 409;
  });
  EXPECT_EQ(accepted.load(), 1);
  EXPECT_EQ(full.load(), 3);
  EXPECT_EQ(first.call("GET", "/api/friends/snapshots", "", popular.token).body["guests"].size(),
            50u);
}

TEST_F(TwoInstances, one_mailbox_written_through_both_instances_stops_at_its_cap) {
  const Pet target = hatched_pet("127.0.8.1");
  first.exec_sql(
      "INSERT INTO mailbox(run_id, kind, sender_label, payload, xp_boost, likes, subs, created_at) "
      "SELECT '" +
      target.id + "', 'greeting', 'Fan', 'Hallo', 0, 0, 0, 0 FROM generate_series(1, 185)");
  std::atomic<int> stored{0};
  std::atomic<int> full{0};
  at_once(30, [&](int i) {
    const RawReply reply =
        raw_exchange(instance(i).port(),
                     http_request("POST", "/api/mailbox/" + target.pub_code, R"({"kind":"like"})"),
                     "127.0.9." + std::to_string(i + 1));
    stored += reply.status == 200;
    full += reply.status == 409;
  });
  EXPECT_EQ(stored.load(), 15);
  EXPECT_EQ(full.load(), 15);
  EXPECT_EQ(first.call("GET", "/api/mailbox", "", target.token).body["items"].size(), 200u);
}

TEST_F(TwoInstances, kill_minus_9_of_one_instance_under_load_loses_no_acknowledged_write) {
  constexpr int kClients = 8;
  std::vector<std::string> tokens;
  for (int i = 0; i < kClients; ++i) {
    tokens.push_back(create_run(first)["run_token"]);
  }
  std::vector<std::atomic<int>> acknowledged(kClients);
  std::vector<std::atomic<int>> unanswered(kClients);  // may or may not have been kept
  std::atomic<bool> stopping{false};
  std::latch busy(kClients);
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      // Within the run's allowance: 30 at once, then one every 200 ms.
      for (int n = 0; !stopping; ++n) {
        const auto reply =
            instance(n).call("POST", "/api/runs/action", json{{"type", "pat"}}, tokens[c]);
        if (reply.status == 200) {
          ++acknowledged[c];
        } else if (reply.status != 429) {
          ++unanswered[c];
        }
        if (n == 10) {
          busy.count_down();
        }
        if (n >= 25) {
          std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
      }
    });
  }
  busy.wait();
  first.kill_hard();
  // The clients go on until each has had writes acknowledged after the kill.
  std::vector<int> at_kill(kClients);
  for (int c = 0; c < kClients; ++c) {
    at_kill[c] = acknowledged[c];
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  for (int c = 0; c < kClients && std::chrono::steady_clock::now() < deadline; ++c) {
    while (acknowledged[c] < at_kill[c] + 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  stopping = true;
  for (auto& client : clients) {
    client.join();
  }
  first.start();
  for (int c = 0; c < kClients; ++c) {
    EXPECT_GE(acknowledged[c], at_kill[c] + 5) << c << ": writes after the kill";
    for (const GameServerProcess* server : {&first, &second}) {
      const int64_t xp = server->call("GET", "/api/runs/me", "", tokens[c]).body["xp"];
      EXPECT_GE(xp, acknowledged[c] * 10) << c;
      EXPECT_LE(xp, (acknowledged[c] + unanswered[c]) * 10) << c;
    }
  }
}

// The allowances count by the database's clock, which all instances share:
// requests through an instance a year ahead leave the others' count as it is.
TEST(InstancesOnOneDatabase, an_instance_with_a_wrong_clock_locks_no_client_out_of_the_others) {
  ClockShift ahead;
  ahead.set_shift_ms(365LL * 24 * 3'600'000);
  GameServerProcess right;
  GameServerProcess wrong({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, right.db(), ahead.environment());
  const std::string token = create_run(right)["run_token"];
  for (const GameServerProcess* instance : {&wrong, &right, &wrong, &right}) {
    for (int i = 0; i < 5; ++i) {
      const auto patted = instance->call("POST", "/api/runs/action", json{{"type", "pat"}}, token);
      ASSERT_EQ(patted.status, 200)
          << (instance == &wrong ? "wrong clock: " : "right clock: ") << patted.body;
    }
  }
  for (const GameServerProcess* instance : {&wrong, &right}) {
    const auto created = instance->call("POST", "/api/runs");
    EXPECT_EQ(created.status, 200) << created.body;
  }
}

}  // namespace
}  // namespace vesk::testing
