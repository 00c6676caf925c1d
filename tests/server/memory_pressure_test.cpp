// The game server out of memory: the real server held to just above the
// address space and writable memory it holds idle, a burst of requests built
// to take all it has, and the server still there to answer once the burst
// is over, with every write it acknowledged kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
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

constexpr rlim_t kMiB = 1024 * 1024;
// Room above what the server holds idle: the least it was seen to die at.
constexpr rlim_t kHeadroomBytes = 2 * kMiB;
constexpr int kBurstRequests = 200;
constexpr size_t kNesting = 32000;  // 64,000 bytes, just under the body cap
// Writes of one kind at once, each on its connection.
constexpr int kWriteBurst = 300;

// A figure of /proc/<pid>/status ("VmSize", "VmData"), in bytes.
rlim_t status_bytes(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      return static_cast<rlim_t>(std::stoull(line.substr(name.size() + 1))) * 1024;
    }
  }
  throw std::runtime_error("no " + name + " for " + std::to_string(pid));
}

// Holds the server to `headroom` above what it holds now, in address space
// and in writable memory (malloc's arenas grow into address space they
// already hold: only the second limit stops them).
void limit_memory(const GameServerProcess& server, rlim_t headroom) {
  const rlim_t space = status_bytes(server.pid(), "VmSize") + headroom;
  const rlimit address_space{space, space};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_AS, &address_space, nullptr), 0);
  const rlim_t data = status_bytes(server.pid(), "VmData") + headroom;
  const rlimit writable{data, data};
  ASSERT_EQ(prlimit(server.pid(), RLIMIT_DATA, &writable, nullptr), 0);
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

// The replies to `count` requests sent at once, each on a connection of its
// own (from the loopback address `source_of` gives, else 127.0.0.1); status
// 0 for a connection closed without a reply.
std::vector<RawReply> burst(const GameServerProcess& server, int count,
                            const std::function<std::string(int)>& request_of,
                            const std::function<std::string(int)>& source_of = {}) {
  std::vector<RawReply> replies(static_cast<size_t>(count));
  std::vector<std::thread> clients;
  for (int i = 0; i < count; ++i) {
    clients.emplace_back([&, i] {
      try {
        replies[static_cast<size_t>(i)] =
            raw_exchange(server.port(), request_of(i), source_of ? source_of(i) : "127.0.0.1");
      } catch (const std::runtime_error&) {
        // Nobody listens any more: status 0.
      }
    });
  }
  for (auto& client : clients) {
    client.join();
  }
  return replies;
}

std::map<int, int> tally(const std::vector<RawReply>& replies) {
  std::map<int, int> counts;
  for (const auto& reply : replies) {
    ++counts[reply.status];
  }
  return counts;
}

TEST(GameServerMemory, a_burst_of_deep_and_wide_bodies_out_of_memory_leaves_the_server_serving) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token).status, 200);
  }
  limit_memory(server, kHeadroomBytes);

  const std::string deep = http_request("POST", "/api/runs/action", deep_body(), token);
  const std::string wide = http_request("POST", "/api/runs/action", wide_body(), token);
  auto counts =
      tally(burst(server, kBurstRequests, [&](int i) { return i % 2 == 0 ? deep : wide; }));
  // Each one refused for its shape (400), refused for want of memory (503)
  // or its connection closed (0): none taken, none answered as a fault.
  const int expected = counts[0] + counts[400] + counts[503];
  EXPECT_EQ(expected, kBurstRequests) << ::testing::PrintToString(counts);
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

// Every kind of write out of memory.
namespace writes {

struct Pet {
  std::string id;
  std::string token;
  std::string recovery_secret;
};

// A hatched run (the servers here hatch at once).
Pet hatched_pet(const GameServerProcess& server) {
  const json run = create_run(server);
  Pet pet{run["run_id"], run["run_token"], run["recovery_secret"]};
  if (server.call("POST", "/api/runs/heartbeat", "", pet.token).status != 200) {
    throw std::runtime_error("heartbeat failed");
  }
  return pet;
}

// The reply once the server serves the request again (neither closed nor
// 503): memory comes back as a burst ends.
JsonReply served(const GameServerProcess& server, const std::string& method,
                 const std::string& path, const std::string& token, const std::string& body = {}) {
  JsonReply reply;
  wait_until([&] {
    reply = server.call(method, path, body, token);
    return reply.status != 0 && reply.status != 503;
  });
  return reply;
}

json me(const GameServerProcess& server, const Pet& pet) {
  return served(server, "GET", "/api/runs/me", pet.token).body;
}

std::string friend_code(const GameServerProcess& server, const Pet& pet) {
  return me(server, pet)["privacy"]["friend_code"];
}

std::string pub_code(const GameServerProcess& server, const Pet& pet) {
  return me(server, pet)["privacy"]["pub_code"];
}

void befriend(const GameServerProcess& server, const Pet& a, const Pet& b) {
  const json body{{"friend_code", friend_code(server, b)}};
  if (server.call("POST", "/api/friends/connect", body, a.token).status != 200) {
    throw std::runtime_error("befriending failed");
  }
}

json full_item_list() {
  json items = json::array();
  for (int i = 0; i < 24; ++i) {
    items.push_back({{"item_id", "item-" + std::to_string(i)},
                     {"x", 5 + i},
                     {"y", 50},
                     {"scale", 1.25},
                     {"rotation", -10},
                     {"z", 3},
                     {"flip_x", i % 2 == 0}});
  }
  return items;
}

// What a burst of one kind came to.
struct Outcome {
  std::vector<RawReply> replies;
  int acknowledged = 0;  // answered 200
  int closed = 0;        // no reply: the write may or may not have been made
};

// One kind of write, against two hatched pets `a` and `b` made before
// memory runs short: the write `a` sends (the set-up done), the statuses its
// own rules give besides 200 (an allowance used up, a run already ended),
// and a check that what was acknowledged is kept.
struct Prepared {
  std::string request;
  std::set<int> own_refusals;
  std::function<void(const Outcome&)> check_kept;
};

struct WriteKind {
  const char* name;
  std::function<Prepared(const GameServerProcess&, const Pet& a, const Pet& b)> prepare;
};

void PrintTo(const WriteKind& kind, std::ostream* out) {
  *out << kind.name;
}

const WriteKind kWriteKinds[] = {
    {"item list",
     [](const GameServerProcess& server, const Pet& a, const Pet&) {
       return Prepared{http_request("PATCH", "/api/runs/items",
                                    json{{"items", full_item_list()}}.dump(), a.token),
                       {},
                       [&server, a](const Outcome& outcome) {
                         if (outcome.acknowledged > 0) {
                           EXPECT_EQ(me(server, a)["equipped_items"], full_item_list());
                         }
                       }};
     }},
    {"name",
     [](const GameServerProcess& server, const Pet& a, const Pet&) {
       return Prepared{http_request("PATCH", "/api/runs/name", R"({"pet_name":"Lumo"})", a.token),
                       {},
                       [&server, a](const Outcome& outcome) {
                         if (outcome.acknowledged > 0) {
                           EXPECT_EQ(me(server, a)["pet_name"], "Lumo");
                         }
                       }};
     }},
    {"pat",
     [](const GameServerProcess& server, const Pet& a, const Pet&) {
       const int64_t xp_before = me(server, a)["xp"];
       return Prepared{http_request("POST", "/api/runs/action", R"({"type":"pat"})", a.token),
                       {429},
                       [&server, a, xp_before](const Outcome& outcome) {
                         const int64_t gained = me(server, a)["xp"].get<int64_t>() - xp_before;
                         EXPECT_GE(gained, 10 * outcome.acknowledged);
                         EXPECT_LE(gained, 10 * (outcome.acknowledged + outcome.closed));
                       }};
     }},
    {"heartbeat",
     [](const GameServerProcess& server, const Pet&, const Pet&) {
       // A fresh egg: an acknowledged heartbeat hatched it.
       const json egg = create_run(server);
       const Pet pet{egg["run_id"], egg["run_token"], egg["recovery_secret"]};
       return Prepared{http_request("POST", "/api/runs/heartbeat", "{}", pet.token),
                       {},
                       [&server, pet](const Outcome& outcome) {
                         if (outcome.acknowledged > 0) {
                           EXPECT_NE(me(server, pet)["status"], "egg");
                         }
                       }};
     }},
    {"privacy",
     [](const GameServerProcess& server, const Pet& a, const Pet&) {
       return Prepared{
           http_request("PATCH", "/api/runs/privacy",
                        R"({"ranking_visibility":"hidden","mailbox_mode":"likes_only"})", a.token),
           {},
           [&server, a](const Outcome& outcome) {
             if (outcome.acknowledged > 0) {
               const json privacy = me(server, a)["privacy"];
               EXPECT_EQ(privacy["ranking_visibility"], "hidden");
               EXPECT_EQ(privacy["mailbox_mode"], "likes_only");
             }
           }};
     }},
    {"code rotation",
     [](const GameServerProcess& server, const Pet& a, const Pet&) {
       const std::string before = pub_code(server, a);
       return Prepared{
           http_request("POST", "/api/runs/codes/rotate", R"({"target":"pub"})", a.token),
           {},
           [&server, a, before](const Outcome& outcome) {
             const std::string now = pub_code(server, a);
             if (outcome.acknowledged > 0) {
               EXPECT_NE(now, before);
             }
             // Only a code some write made can be the run's.
             bool known = now == before || outcome.closed > 0;
             for (const auto& reply : outcome.replies) {
               known = known || (reply.status == 200 && reply.json()["new_code"] == now);
             }
             EXPECT_TRUE(known) << now;
           }};
     }},
    {"mail",
     [](const GameServerProcess& server, const Pet&, const Pet& b) {
       return Prepared{
           http_request("POST", "/api/mailbox/" + pub_code(server, b),
                        R"({"kind":"like","sender_label":"Fan"})"),
           {429},
           [&server, b](const Outcome& outcome) {
             const auto items = served(server, "GET", "/api/mailbox", b.token).body["items"].size();
             EXPECT_GE(items, static_cast<size_t>(outcome.acknowledged));
             EXPECT_LE(items, static_cast<size_t>(outcome.acknowledged + outcome.closed));
           }};
     }},
    {"mailbox collection",
     [](const GameServerProcess& server, const Pet& a, const Pet&) {
       const std::string code = pub_code(server, a);
       for (int i = 0; i < 5; ++i) {
         server.call("POST", "/api/mailbox/" + code, json{{"kind", "like"}});
       }
       const int64_t xp_before = me(server, a)["xp"];
       return Prepared{http_request("POST", "/api/mailbox/collect", "", a.token),
                       {},
                       [&server, a, xp_before](const Outcome& outcome) {
                         if (outcome.acknowledged > 0) {
                           EXPECT_EQ(served(server, "GET", "/api/mailbox", a.token).body["items"],
                                     json::array());
                           // Credited once, however many collected.
                           EXPECT_EQ(me(server, a)["xp"].get<int64_t>() - xp_before, 5 * 25);
                         }
                       }};
     }},
    {"friend connection",
     [](const GameServerProcess& server, const Pet& a, const Pet& b) {
       return Prepared{
           http_request("POST", "/api/friends/connect",
                        json{{"friend_code", friend_code(server, b)}}.dump(), a.token),
           {429},
           [&server, a, b](const Outcome& outcome) {
             if (outcome.acknowledged > 0) {
               const json guests =
                   served(server, "GET", "/api/friends/snapshots", a.token).body["guests"];
               ASSERT_EQ(guests.size(), 1u);
               EXPECT_EQ(guests[0]["run_id"], b.id);
             }
           }};
     }},
    {"friend removal",
     [](const GameServerProcess& server, const Pet& a, const Pet& b) {
       befriend(server, a, b);
       return Prepared{
           http_request("DELETE", "/api/friends/" + b.id, "", a.token),
           {404},
           [&server, a](const Outcome& outcome) {
             if (outcome.acknowledged > 0) {
               EXPECT_EQ(served(server, "GET", "/api/friends/snapshots", a.token).body["guests"],
                         json::array());
             }
           }};
     }},
    {"visit",
     [](const GameServerProcess& server, const Pet& a, const Pet& b) {
       befriend(server, a, b);
       return Prepared{http_request("POST", "/api/friends/send-visit", "{}", a.token),
                       {409, 429},
                       [&server, b](const Outcome& outcome) {
                         if (outcome.acknowledged > 0) {
                           EXPECT_FALSE(served(server, "POST", "/api/friends/visit/claim", b.token)
                                            .body["visit"]
                                            .is_null());
                         }
                       }};
     }},
    {"visit claim",
     [](const GameServerProcess& server, const Pet& a, const Pet& b) {
       befriend(server, a, b);
       if (server.call("POST", "/api/friends/send-visit", "{}", a.token).status != 200) {
         throw std::runtime_error("no visit sent");
       }
       return Prepared{
           http_request("POST", "/api/friends/visit/claim", "", b.token),
           {},
           [&server, b](const Outcome& outcome) {
             int handed_out = 0;
             for (const auto& reply : outcome.replies) {
               handed_out += reply.status == 200 && !reply.json()["visit"].is_null();
             }
             const int left =
                 served(server, "POST", "/api/friends/visit/claim", b.token).body["visit"].is_null()
                     ? 0
                     : 1;
             // One visit, handed out once: to an acknowledged
             // claim, or still there for the next one; gone
             // otherwise only with a claim whose reply was lost.
             EXPECT_LE(handed_out + left, 1);
             if (outcome.closed == 0) {
               EXPECT_EQ(handed_out + left, 1);
             }
           }};
     }},
    {"run ending",
     [](const GameServerProcess& server, const Pet& a, const Pet&) {
       return Prepared{http_request("POST", "/api/runs/kill", "", a.token),
                       {410},
                       [&server, a](const Outcome& outcome) {
                         if (outcome.acknowledged > 0) {
                           EXPECT_EQ(served(server, "GET", "/api/runs/me", a.token).status, 410);
                         }
                       }};
     }},
    {"recovery",
     [](const GameServerProcess& server, const Pet& a, const Pet&) {
       return Prepared{http_request("POST", "/api/runs/recover",
                                    json{{"recovery_secret", a.recovery_secret}}.dump()),
                       {429},
                       [&server](const Outcome& outcome) {
                         // Each recovery hands out a new token: only the last made can
                         // still work, and when every write answered, it is one of those.
                         int working = 0;
                         for (const auto& reply : outcome.replies) {
                           if (reply.status == 200) {
                             const std::string token = reply.json()["run_token"];
                             working += served(server, "GET", "/api/runs/me", token).status == 200;
                           }
                         }
                         EXPECT_LE(working, 1);
                         if (outcome.closed == 0 && outcome.acknowledged > 0) {
                           EXPECT_EQ(working, 1);
                         }
                       }};
     }},
    {"new run",
     [](const GameServerProcess& server, const Pet&, const Pet&) {
       return Prepared{
           http_request("POST", "/api/runs", ""), {429}, [&server](const Outcome& outcome) {
             for (const auto& reply : outcome.replies) {
               if (reply.status == 200) {
                 const std::string token = reply.json()["run_token"];
                 EXPECT_EQ(served(server, "GET", "/api/runs/me", token).status, 200);
               }
             }
           }};
     }},
};

class GameServerWritesOutOfMemory : public ::testing::TestWithParam<WriteKind> {};

TEST_P(GameServerWritesOutOfMemory,
       each_write_is_answered_or_closed_and_none_acknowledged_is_lost) {
  GameServerProcess server{{"--hatch-seconds", "0"}};
  const Pet a = hatched_pet(server);
  const Pet b = hatched_pet(server);
  const Pet witness = hatched_pet(server);
  const Prepared prepared = GetParam().prepare(server, a, b);
  limit_memory(server, kHeadroomBytes);

  Outcome outcome;
  outcome.replies = burst(server, kWriteBurst, [&](int) { return prepared.request; });
  auto counts = tally(outcome.replies);
  outcome.acknowledged = counts[200];
  outcome.closed = counts[0];
  int expected = counts[200] + counts[503] + counts[0];
  for (const int refusal : prepared.own_refusals) {
    expected += counts[refusal];
  }
  EXPECT_EQ(expected, kWriteBurst) << ::testing::PrintToString(counts) << server.error_log();
  ASSERT_TRUE(still_running(server.pid())) << server.error_log();

  // Memory comes back as the burst ends: a pat is served as ever.
  int status = 0;
  EXPECT_TRUE(wait_until([&] {
    status = server.call("POST", "/api/runs/action", json{{"type", "pat"}}, witness.token).status;
    return status == 200;
  })) << "last status "
      << status;
  prepared.check_kept(outcome);
  EXPECT_TRUE(still_running(server.pid())) << server.error_log();
  // Every failure logged says what failed and why.
  std::istringstream log(server.error_log());
  for (std::string line; std::getline(log, line);) {
    EXPECT_FALSE(line.ends_with(": ")) << line;
    EXPECT_EQ(line.find("terminate"), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, GameServerWritesOutOfMemory, ::testing::ValuesIn(kWriteKinds),
                         [](const auto& kind) {
                           std::string name = kind.param.name;
                           for (char& c : name) {
                             c = c == ' ' ? '_' : c;
                           }
                           return name;
                         });

}  // namespace writes

// Every route once a shortage is over, and what the server answers during
// one: memory runs out under rounds of every kind of request at once (and
// bodies built to take what is left), while clients that keep their
// connections open between requests, as the pages do, hold theirs. No
// connection is closed without a reply, and once the load stops, every
// route is served again.
namespace routes {

// Each client from a loopback address of its own: no allowance by address
// refuses the burst, and the connections of one address do not use up its
// ports.
std::string client_address(int number) {
  return "127.1." + std::to_string(number / 250 % 250 + 1) + "." + std::to_string(number % 250 + 1);
}

struct Runs {
  writes::Pet pet;      // the burst's
  writes::Pet witness;  // the checks' after the burst
  std::string friend_pub_code;
};

struct Route {
  const char* name;
  std::function<std::string(const Runs&, const writes::Pet& pet)> request;
};

// Each read and write kind, and one route that needs no database.
const Route kRoutes[] = {
    {"visit texts",
     [](const Runs&, const writes::Pet&) { return http_request("GET", "/api/texts/visit"); }},
    {"ranking",
     [](const Runs&, const writes::Pet&) { return http_request("GET", "/api/ranking"); }},
    {"hall of fame",
     [](const Runs&, const writes::Pet&) { return http_request("GET", "/api/hall-of-fame"); }},
    {"public page",
     [](const Runs& runs, const writes::Pet&) {
       return http_request("GET", "/api/visit/" + runs.friend_pub_code);
     }},
    {"own run",
     [](const Runs&, const writes::Pet& pet) {
       return http_request("GET", "/api/runs/me", "", pet.token);
     }},
    {"mailbox",
     [](const Runs&, const writes::Pet& pet) {
       return http_request("GET", "/api/mailbox", "", pet.token);
     }},
    {"friend snapshots",
     [](const Runs&, const writes::Pet& pet) {
       return http_request("GET", "/api/friends/snapshots", "", pet.token);
     }},
    {"new run", [](const Runs&, const writes::Pet&) { return http_request("POST", "/api/runs"); }},
    {"pat",
     [](const Runs&, const writes::Pet& pet) {
       return http_request("POST", "/api/runs/action", R"({"type":"pat"})", pet.token);
     }},
    {"heartbeat",
     [](const Runs&, const writes::Pet& pet) {
       return http_request("POST", "/api/runs/heartbeat", "{}", pet.token);
     }},
    {"name",
     [](const Runs&, const writes::Pet& pet) {
       return http_request("PATCH", "/api/runs/name", R"({"pet_name":"Lumo"})", pet.token);
     }},
    {"mail",
     [](const Runs& runs, const writes::Pet&) {
       return http_request("POST", "/api/mailbox/" + runs.friend_pub_code,
                           R"({"kind":"like","sender_label":"Fan"})");
     }},
};

struct Shortage {
  const char* name;
  rlim_t headroom_bytes;  // above what the server holds idle
};

void PrintTo(const Shortage& shortage, std::ostream* out) {
  *out << shortage.name;
}

class EveryRouteAfterAShortage : public ::testing::TestWithParam<Shortage> {};

TEST_P(EveryRouteAfterAShortage, answers_each_request_of_a_burst_and_serves_every_route_after_it) {
  constexpr int kRounds = 8;
  constexpr int kAtOnce = 240;
  constexpr int kKeptConnections = 400;
  // Once the load has stopped, every route serves again within this.
  constexpr auto kServingAgain = std::chrono::seconds(15);
  GameServerProcess server{{"--hatch-seconds", "0"}};
  const writes::Pet friend_pet = writes::hatched_pet(server);
  const Runs runs{writes::hatched_pet(server), writes::hatched_pet(server),
                  writes::pub_code(server, friend_pet)};
  // Clients that read the ranking and keep their connections.
  std::vector<std::unique_ptr<KeptConnection>> kept;
  int number = 0;
  for (int i = 0; i < kKeptConnections; ++i) {
    kept.push_back(std::make_unique<KeptConnection>(server.port(), client_address(++number)));
    ASSERT_EQ(
        kept.back()->exchange(http_request("GET", "/api/ranking", "", "", {}, Keep::Open)).status,
        200);
  }
  limit_memory(server, GetParam().headroom_bytes);

  const std::string deep = http_request("POST", "/api/runs/action", deep_body(), runs.pet.token);
  std::map<std::string, std::map<int, int>> counts;  // by route, by status
  size_t next_route = 0;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::string> names;
    std::vector<std::string> requests;
    for (int i = 0; i < kAtOnce; ++i) {
      if (i % 3 == 2) {
        names.push_back("deep body");
        requests.push_back(deep);
        continue;
      }
      const Route& route = kRoutes[next_route++ % std::size(kRoutes)];
      names.push_back(route.name);
      requests.push_back(route.request(runs, runs.pet));
    }
    const int first = number;
    number += kAtOnce;
    const auto replies = burst(
        server, kAtOnce, [&](int i) { return requests[static_cast<size_t>(i)]; },
        [&](int i) { return client_address(first + i + 1); });
    for (size_t i = 0; i < replies.size(); ++i) {
      ++counts[names[i]][replies[i].status];
    }
  }
  const auto stopped = std::chrono::steady_clock::now();
  ASSERT_TRUE(still_running(server.pid())) << server.error_log();

  for (const Route& route : kRoutes) {
    const auto left = kServingAgain - (std::chrono::steady_clock::now() - stopped);
    int status = 0;
    EXPECT_TRUE(wait_until(
        [&] {
          status = raw_exchange(server.port(), route.request(runs, runs.witness),
                                client_address(++number))
                       .status;
          return status == 200;
        },
        std::chrono::duration_cast<std::chrono::milliseconds>(left)))
        << route.name << ": last status " << status;
  }
  // A reply to every request: one that found no memory got its 503.
  int closed = 0;
  for (const auto& [name, statuses] : counts) {
    closed += statuses.contains(0) ? statuses.at(0) : 0;
  }
  EXPECT_EQ(closed, 0) << ::testing::PrintToString(counts);
  EXPECT_TRUE(still_running(server.pid())) << server.error_log();
  EXPECT_EQ(server.error_log().find("terminate"), std::string::npos) << server.error_log();
}

INSTANTIATE_TEST_SUITE_P(Limits, EveryRouteAfterAShortage,
                         ::testing::Values(Shortage{"half_a_mib_above_idle", kMiB / 2},
                                           Shortage{"one_mib_above_idle", kMiB},
                                           Shortage{"two_mib_above_idle", 2 * kMiB}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace routes
}  // namespace
}  // namespace vesk::testing
