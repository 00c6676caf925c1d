// The run's timers when the server's wall clock jumps: the egg's hatch, the
// pet's return from a visit and the visit cooldown. A moment set while the
// clock was wrong holds nobody longer than its timer can run (the cooldown
// no longer than the one the run started), and stays where it was put once
// the clock is right again.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "clock_shift.h"
#include "game_server_process.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

constexpr int64_t kHourMs = 3'600'000;
constexpr int64_t kYearMs = 365 * 24 * kHourMs;

// How long each timer can run at most: the hatch as the server is started,
// the longest visit ("marathon"); the cooldown as long as the one the run
// started, a quick visit to its one friend (300 s and 150 s for each). A
// cooldown stored without its length (by an older version): that of the
// longest visit to the one friend, as long as the visit.
constexpr int64_t kHatchSeconds = 600;
constexpr int64_t kLongestAwaySeconds = 900;
constexpr int64_t kOwnCooldownSeconds = 300 + 150;
constexpr int64_t kLongestCooldownToOneFriendSeconds = 900;

// What a test run may take between the first reading and the last one; the
// seconds a timer has left are at most that much below what it was given.
constexpr int64_t kTestSlackSeconds = 120;

enum class CooldownLength { Stored = 1, NotStored };

struct ClockJump {
  const char* what;
  int64_t set_ms;   // the server's clock (its shift) while the timers start
  int64_t read_ms;  // and after it jumped
  CooldownLength length;
  // The seconds each timer holds the run from then on.
  int64_t hatch_s;
  int64_t away_s;
  int64_t cooldown_s;
};

// A quick visit (60 s, cooldown 450 s) and a new egg, then the jump.
const ClockJump kJumps[] = {
    // Held a year otherwise: away 31,536,060 s, the egg hatching a year later.
    {"a year ahead, then put right", kYearMs, 0, CooldownLength::Stored, kHatchSeconds,
     kLongestAwaySeconds, kOwnCooldownSeconds},
    // Away 3,660 s otherwise, on cooldown 4,050 s.
    {"an hour back", 0, -kHourMs, CooldownLength::Stored, kHatchSeconds, kLongestAwaySeconds,
     kOwnCooldownSeconds},
    {"a year ahead, then put right, the cooldown stored without its length", kYearMs, 0,
     CooldownLength::NotStored, kHatchSeconds, kLongestAwaySeconds,
     kLongestCooldownToOneFriendSeconds},
};

struct Pets {
  std::string traveller;  // sent on a visit, so away and on cooldown
  std::string host_id;
  std::string egg;  // created while the clock stood at the jump's set_ms
};

std::string friend_code_of(const GameServerProcess& server, const std::string& token) {
  return server.call("GET", "/api/runs/me", "", token).body["privacy"]["friend_code"];
}

// Two pets hatched at `set_ms` (created one hatch earlier), one of them on a
// quick visit to the other, and a new egg.
Pets start_timers(const GameServerProcess& server, ClockShift& clock, int64_t set_ms) {
  clock.set_shift_ms(set_ms - (kHatchSeconds + 1) * 1000);
  const json traveller = create_run(server);
  const json host = create_run(server);
  clock.set_shift_ms(set_ms);
  for (const json& run : {traveller, host}) {
    const auto beat = server.call("POST", "/api/runs/heartbeat", "", run["run_token"]);
    EXPECT_EQ(beat.body["hatched_now"], true) << beat.body;
  }
  EXPECT_EQ(server
                .call("POST", "/api/friends/connect",
                      json{{"friend_code", friend_code_of(server, host["run_token"])}},
                      traveller["run_token"])
                .status,
            200);
  const auto sent = server.call("POST", "/api/friends/send-visit",
                                json{{"friend_run_id", host["run_id"]}}, traveller["run_token"]);
  EXPECT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(sent.body["duration_seconds"], 60);
  EXPECT_EQ(sent.body["cooldown_seconds"], 450);
  return {traveller["run_token"], host["run_id"], create_run(server)["run_token"]};
}

struct Timer {
  const char* what;
  const char* field;  // of the run's record
  std::string Pets::*run;
  int64_t ClockJump::*seconds;
  // Whether the timer holds the run at this moment; a request that
  // succeeds ends it.
  std::function<bool(const GameServerProcess&, const Pets&)> holds;
};

const Timer kTimers[] = {
    {"the egg's hatch", "hatch_at", &Pets::egg, &ClockJump::hatch_s,
     [](const GameServerProcess& server, const Pets& pets) {
       return server.call("POST", "/api/runs/heartbeat", "", pets.egg).body["status"] == "egg";
     }},
    {"the pet away on its visit", "away_until", &Pets::traveller, &ClockJump::away_s,
     [](const GameServerProcess& server, const Pets& pets) {
       const auto pat =
           server.call("POST", "/api/runs/action", json{{"type", "pat"}}, pets.traveller);
       EXPECT_TRUE(pat.status == 200 || pat.status == 409) << pat.body;
       return pat.status == 409;
     }},
    // A cooldown that ended while the pet is still away leaves the visit
    // refused for that (409): the cooldown holds no more.
    {"the visit cooldown", "visit_cooldown_until", &Pets::traveller, &ClockJump::cooldown_s,
     [](const GameServerProcess& server, const Pets& pets) {
       const auto visit = server.call("POST", "/api/friends/send-visit",
                                      json{{"friend_run_id", pets.host_id}}, pets.traveller);
       EXPECT_TRUE(visit.status == 200 || visit.status == 409 || visit.status == 429) << visit.body;
       return visit.status == 429;
     }},
};

// The seconds the refusal of a timer that holds says are left.
struct Refusal {
  const char* what;
  const char* path;
  json body;
  int status;
  const char* seconds_field;
  int64_t ClockJump::*seconds;
};

TEST(GameServerTimers, a_clock_jump_holds_nobody_longer_than_the_timer_runs) {
  for (const ClockJump& jump : kJumps) {
    SCOPED_TRACE(jump.what);
    ClockShift clock;
    GameServerProcess server({"--hatch-seconds", std::to_string(kHatchSeconds)}, RLIM_INFINITY,
                             VESK_GAME_SERVER_BIN, {}, clock.environment());
    const Pets pets = start_timers(server, clock, jump.set_ms);
    if (jump.length == CooldownLength::NotStored) {
      server.exec_sql("UPDATE runs SET visit_cooldown_length_ms = 0");
    }
    clock.set_shift_ms(jump.read_ms);

    // What the runs' records say now, and once more later: the moments stay
    // where they were put, they do not move on with the clock.
    std::vector<int64_t> moments_ms;
    for (const Timer& timer : kTimers) {
      SCOPED_TRACE(timer.what);
      const json run = server.call("GET", "/api/runs/me", "", pets.*timer.run).body;
      ASSERT_TRUE(run[timer.field].is_string()) << run;
      moments_ms.push_back(epoch_ms_of(run[timer.field]));
      const int64_t left_ms = moments_ms.back() - (wall_clock_ms() + jump.read_ms);
      EXPECT_LE(left_ms, jump.*timer.seconds * 1000);
      EXPECT_GE(left_ms, (jump.*timer.seconds - kTestSlackSeconds) * 1000);
    }
    const Refusal refusals[] = {
        {"a pat", "/api/runs/action", json{{"type", "pat"}}, 409, "away_seconds_left",
         &ClockJump::away_s},
        {"the next visit", "/api/friends/send-visit", json{{"friend_run_id", pets.host_id}}, 429,
         "retry_after_seconds", &ClockJump::cooldown_s},
    };
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(refusal.what);
      const auto reply = server.call("POST", refusal.path, refusal.body, pets.traveller);
      ASSERT_EQ(reply.status, refusal.status) << reply.body;
      EXPECT_LE(reply.body[refusal.seconds_field].get<int64_t>(), jump.*refusal.seconds);
      EXPECT_GE(reply.body[refusal.seconds_field].get<int64_t>(),
                jump.*refusal.seconds - kTestSlackSeconds);
    }
    for (size_t i = 0; i < std::size(kTimers); ++i) {
      const Timer& timer = kTimers[i];
      const json run = server.call("GET", "/api/runs/me", "", pets.*timer.run).body;
      EXPECT_EQ(epoch_ms_of(run[timer.field]), moments_ms[i]) << timer.what;
    }

    // The clock goes on: each timer holds the run until its seconds are up,
    // and not past them. The cooldown, when it ends with the pet's return,
    // comes after it: its visit sets the pet off again.
    std::vector<const Timer*> by_length;
    for (const Timer& timer : kTimers) {
      by_length.push_back(&timer);
    }
    std::stable_sort(by_length.begin(), by_length.end(), [&](const Timer* a, const Timer* b) {
      return jump.*a->seconds < jump.*b->seconds;
    });
    for (const Timer* timer : by_length) {
      SCOPED_TRACE(timer->what);
      const int64_t seconds = jump.*timer->seconds;
      clock.set_shift_ms(jump.read_ms + (seconds - kTestSlackSeconds) * 1000);
      EXPECT_TRUE(timer->holds(server, pets)) << "before its end";
      clock.set_shift_ms(jump.read_ms + (seconds + 1) * 1000);
      EXPECT_FALSE(timer->holds(server, pets)) << "after its end";
    }
  }
}

}  // namespace
}  // namespace vesk::testing
