// Allowances per client over real HTTP: actions per run, code lookups,
// friend connects and new runs, mailboxes filled from many addresses,
// which address counts behind a proxy, and a server clock that jumps.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "clock_shift.h"
#include "game_server_process.h"
#include "raw_http.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

struct Tally {
  int served = 0;   // any status but 429
  int limited = 0;  // 429
  json last_refusal;
};

Tally send_times(int count, const std::function<RawReply()>& send) {
  Tally tally;
  for (int i = 0; i < count; ++i) {
    const RawReply reply = send();
    if (reply.status == 429) {
      ++tally.limited;
      tally.last_refusal = reply.json();
    } else if (reply.status != 0) {
      ++tally.served;
    }
  }
  return tally;
}

void expect_retry_hint(const Tally& tally) {
  ASSERT_TRUE(tally.last_refusal.is_object());
  EXPECT_GE(tally.last_refusal["retry_after_seconds"].get<int>(), 1);
  EXPECT_EQ(tally.last_refusal["error"], "Zu viele Anfragen – bitte kurz warten.");
}

TEST(GameServerLimits, actions_per_run_stop_at_what_a_person_can_click) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const std::string neighbour = create_run(server)["run_token"];  // same address
  // Clicks as fast as the connection allows until the server refuses one.
  const auto start = std::chrono::steady_clock::now();
  Tally tally;
  while (tally.limited == 0 && tally.served < 200) {
    const RawReply reply = raw_exchange(
        server.port(), http_request("POST", "/api/runs/action", R"({"type":"sub"})", token));
    if (reply.status == 429) {
      ++tally.limited;
      tally.last_refusal = reply.json();
    } else {
      ASSERT_EQ(reply.status, 200) << reply.body;
      ++tally.served;
    }
  }
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  // 30 at once, then one every 200 ms of however long that took (longer on a
  // busy machine), plus one for a refill at the edge.
  EXPECT_GE(tally.served, 30);
  EXPECT_LE(tally.served, 30 + elapsed_ms / 200 + 1) << "in " << elapsed_ms << " ms";
  expect_retry_hint(tally);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["xp"], tally.served * 150);
  // The allowance is the run's, not the address's.
  EXPECT_EQ(server.call("POST", "/api/runs/action", json{{"type", "pat"}}, neighbour).status, 200);
}

// A write that fails is undone whole, its share of the allowance too: the
// client is not told to wait because of requests that did nothing.
TEST(GameServerLimits, actions_undone_by_a_full_disk_leave_the_allowance_as_it_was) {
  // The database may grow to 256 KiB: a few dozen writes fill it.
  GameServerProcess server({}, 256 * 1024);
  const std::string token = create_run(server)["run_token"];
  int status = 200;
  for (int i = 0; i < 300 && status != 500; ++i)
    status = server.call("PATCH", "/api/runs/items", large_item_layout(i), token).status;
  ASSERT_EQ(status, 500) << "the disk never filled";
  auto pat = [&] { return server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token); };
  int kept = 0;  // smaller than the item writes, a few may still fit
  while (pat().status == 200 && kept < 30) {
    ++kept;
  }
  ASSERT_LT(kept, 30) << "pats are not failing";
  // More failed pats than the allowance holds, with its refills for however
  // long they take.
  const auto start = std::chrono::steady_clock::now();
  auto elapsed_ms = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  int failed = 0;
  while (failed < 30 + elapsed_ms() / 200 + 5) {
    const auto reply = pat();
    ASSERT_EQ(reply.status, 500) << "after " << failed << " failed pats: " << reply.body;
    ++failed;
  }
}

struct AllowanceCase {
  const char* what;
  int allowance;
  // Sends one request for the client: a run's token and an address.
  std::function<RawReply(int port, const std::string& token, const std::string& address)> send;
  enum class Key { Address = 1, Run } key;
};

void PrintTo(const AllowanceCase& c, std::ostream* out) {
  *out << c.what;
}

class GameServerAllowances : public ::testing::TestWithParam<AllowanceCase> {};

TEST_P(GameServerAllowances, past_the_allowance_a_client_waits_and_others_go_on) {
  const auto& param = GetParam();
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const Tally tally = send_times(param.allowance + 8,
                                 [&] { return param.send(server.port(), token, "127.0.0.1"); });
  EXPECT_GE(tally.served, param.allowance);
  EXPECT_LE(tally.served, param.allowance + 2);
  EXPECT_GE(tally.limited, 6);
  expect_retry_hint(tally);
  if (param.key == AllowanceCase::Key::Address) {
    EXPECT_NE(param.send(server.port(), token, "127.0.0.2").status, 429);
  } else {
    const std::string other = create_run(server)["run_token"];
    EXPECT_NE(param.send(server.port(), other, "127.0.0.1").status, 429);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, GameServerAllowances,
    ::testing::Values(
        AllowanceCase{"public code lookups", 20,
                      [](int port, const std::string&, const std::string& address) {
                        return raw_exchange(port, http_request("GET", "/api/visit/PUB-0000-0000"),
                                            address);
                      },
                      AllowanceCase::Key::Address},
        AllowanceCase{"friend connects", 10,
                      [](int port, const std::string& token, const std::string& address) {
                        return raw_exchange(
                            port,
                            http_request("POST", "/api/friends/connect",
                                         R"({"friend_code":"FRD-0000-0000"})", token),
                            address);
                      },
                      AllowanceCase::Key::Run},
        AllowanceCase{"new runs", 19,  // one made by the fixture
                      [](int port, const std::string&, const std::string& address) {
                        return raw_exchange(port, http_request("POST", "/api/runs"), address);
                      },
                      AllowanceCase::Key::Address}));

TEST(GameServerLimits, one_mailbox_fills_only_so_fast_however_many_addresses_send) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const std::string code =
      server.call("GET", "/api/runs/me", "", token).body["privacy"]["pub_code"];
  int accepted = 0;
  for (const char* address : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    const Tally tally = send_times(20, [&] {
      return raw_exchange(server.port(),
                          http_request("POST", "/api/mailbox/" + code, R"({"kind":"like"})"),
                          address);
    });
    accepted += tally.served;
  }
  EXPECT_GE(accepted, 40);
  EXPECT_LE(accepted, 43);
  EXPECT_EQ(server.call("GET", "/api/mailbox", "", token).body["items"].size(),
            static_cast<size_t>(accepted));
}

// Lookups from 127.0.0.1, each claiming another client address.
Tally lookups_claiming_addresses(const GameServerProcess& server, const std::string& from) {
  int next = 0;
  return send_times(28, [&] {
    const std::string claimed = "203.0.113." + std::to_string(++next);
    return raw_exchange(server.port(),
                        http_request("GET", "/api/visit/PUB-0000-0000", "", "",
                                     {{"X-Forwarded-For", "198.51.100.7, " + claimed}}),
                        from);
  });
}

// One subscriber gets a whole IPv6 /64 and picks addresses from it at will:
// the limits count the network, not the address.
TEST(GameServerLimits, an_ipv6_client_counts_by_its_64_network) {
  struct Rotation {
    const char* what;
    std::function<std::string(int)> address;
    enum class Counted { Together = 1, Apart } counted;
  };
  const Rotation rotations[] = {
      {"addresses of one /64", [](int i) { return "2001:db8:7:8:" + std::to_string(i) + "::1"; },
       Rotation::Counted::Together},
      {"neighbouring /64 networks",
       [](int i) { return "2001:db8:7:" + std::to_string(100 + i) + "::1"; },
       Rotation::Counted::Apart},
      {"IPv4 addresses mapped into IPv6",
       [](int i) { return "::ffff:203.0.113." + std::to_string(i); }, Rotation::Counted::Apart},
  };
  GameServerProcess proxied({"--trusted-proxy", "127.0.0.1"});
  for (const auto& rotation : rotations) {
    SCOPED_TRACE(rotation.what);
    int next = 0;
    const Tally tally = send_times(28, [&] {
      return raw_exchange(proxied.port(),
                          http_request("GET", "/api/visit/PUB-0000-0000", "", "",
                                       {{"X-Forwarded-For", rotation.address(++next)}}));
    });
    if (rotation.counted == Rotation::Counted::Together) {
      EXPECT_GE(tally.limited, 6);
      expect_retry_hint(tally);
    } else {
      EXPECT_EQ(tally.limited, 0);
    }
  }
}

TEST(GameServerLimits, a_forwarded_address_counts_only_from_a_trusted_proxy) {
  GameServerProcess direct;
  EXPECT_GE(lookups_claiming_addresses(direct, "127.0.0.1").limited, 6);

  GameServerProcess proxied({"--trusted-proxy", "127.0.0.1"});
  EXPECT_EQ(lookups_claiming_addresses(proxied, "127.0.0.1").limited, 0);
  EXPECT_GE(lookups_claiming_addresses(proxied, "127.0.0.9").limited, 6);
}

// The tester's case: a run that used 10 of its 30 pats and an address that
// made 3 of its 20 runs, then the server's clock set back an hour, a year
// ahead and back again. The clients go on within what they have left.
TEST(GameServerLimits, a_server_clock_set_back_or_far_ahead_locks_no_client_out) {
  constexpr int64_t kHatchMs = 180'000;
  ClockShift clock;
  GameServerProcess server({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, {}, clock.environment());
  const std::string token = create_run(server)["run_token"];
  create_run(server);
  create_run(server);
  auto pat = [&] { return server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token); };
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(pat().status, 200);
  }
  const std::pair<const char*, int64_t> shifts[] = {
      {"an hour back", -3'600'000},
      {"a year ahead", 365LL * 24 * 3'600'000},
      {"back to the right time", 0},
  };
  for (const auto& [what, shift_ms] : shifts) {
    SCOPED_TRACE(what);
    clock.set_shift_ms(shift_ms);
    const auto created = server.call("POST", "/api/runs");
    ASSERT_EQ(created.status, 200) << created.body;
    // The server's clock moved: the new egg hatches by it.
    const json egg = server.call("GET", "/api/runs/me", "", created.body["run_token"]).body;
    EXPECT_NEAR(static_cast<double>(epoch_ms_of(egg["hatch_at"])),
                static_cast<double>(wall_clock_ms() + shift_ms + kHatchMs), 60'000.0);
    const auto patted = pat();
    EXPECT_EQ(patted.status, 200) << patted.body;
  }
}

}  // namespace
}  // namespace vesk::testing
