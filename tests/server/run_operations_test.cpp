// Runs over real HTTP: creation, the run record, name, items, hatching,
// actions and experience (an action sent again with its id counting once),
// recovery, the end of a run and the hall of fame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <latch>
#include <limits>
#include <regex>
#include <span>
#include <sstream>
#include <thread>
#include <vector>

#include "clock_shift.h"
#include "game_server_process.h"
#include "game_store.h"
#include "shown_text_cases.h"
#include "wait_until.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

TEST(GameServerRuns, create_run_issues_an_egg_with_codes_and_secrets) {
  GameServerProcess server;
  const json run = create_run(server);
  for (const char* key : {"run_id", "run_token", "recovery_secret", "obs_read_token"}) {
    ASSERT_TRUE(run[key].is_string()) << key;
    EXPECT_GE(run[key].get<std::string>().size(), 32u) << key;
  }
  EXPECT_NE(run["run_token"], run["recovery_secret"]);

  const auto me = server.call("GET", "/api/runs/me", "", run["run_token"]);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["run_id"], run["run_id"]);
  EXPECT_EQ(me.body["status"], "egg");
  EXPECT_EQ(me.body["xp"], 0);
  EXPECT_EQ(me.body["level"], 1);
  EXPECT_EQ(me.body["xp_for_next"], 100);
  EXPECT_TRUE(me.body["pet_name"].is_null());
  EXPECT_TRUE(me.body["hatch_at"].is_string());
  EXPECT_TRUE(me.body["away_until"].is_null());
  EXPECT_EQ(me.body["equipped_items"], json::array());
  const auto& privacy = me.body["privacy"];
  EXPECT_TRUE(std::regex_match(privacy["pub_code"].get<std::string>(),
                               std::regex("PUB-[A-Z0-9]{4}-[A-Z0-9]{4}")));
  EXPECT_TRUE(std::regex_match(privacy["friend_code"].get<std::string>(),
                               std::regex("FRD-[A-Z0-9]{4}-[A-Z0-9]{4}")));
  EXPECT_EQ(privacy["ranking_visibility"], "public");
  EXPECT_EQ(privacy["mailbox_mode"], "all");
  EXPECT_EQ(privacy["max_guests"], 3);
}

TEST(GameServerRuns, token_refusals_are_401_with_a_german_error) {
  GameServerProcess server;
  for (const char* token :
       {"", "not-a-token", "0000000000000000000000000000000000000000000000000000000000000000"}) {
    const auto reply = server.call("GET", "/api/runs/me", "", token);
    EXPECT_EQ(reply.status, 401) << token;
    EXPECT_TRUE(reply.body["error"].is_string()) << token;
  }
  // A recovery secret or read token is no run token.
  const json run = create_run(server);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", run["recovery_secret"]).status, 401);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", run["obs_read_token"]).status, 401);
}

TEST(GameServerRuns, egg_hatches_on_the_first_heartbeat_after_hatch_at_exactly_once) {
  GameServerProcess server({"--hatch-seconds", "2"});
  const auto created = std::chrono::steady_clock::now();
  const json run = create_run(server);
  const std::string token = run["run_token"];

  // Heartbeats until the egg is gone: every one before says egg and no hatch.
  JsonReply hatching;
  const auto deadline = created + std::chrono::seconds(60);
  for (;;) {
    hatching = server.call("POST", "/api/runs/heartbeat", "", token);
    ASSERT_EQ(hatching.status, 200);
    if (hatching.body["status"] != "egg") {
      break;
    }
    EXPECT_EQ(hatching.body["hatched_now"], false);
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the egg never hatched";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_GE(std::chrono::steady_clock::now() - created, std::chrono::seconds(2))
      << "hatched before its hatch time";
  EXPECT_EQ(hatching.body["hatched_now"], true);
  EXPECT_TRUE(hatching.body.contains("away_until"));

  auto after = server.call("POST", "/api/runs/heartbeat", "", token);
  EXPECT_EQ(after.body["hatched_now"], false);
  EXPECT_EQ(after.body["status"], hatching.body["status"]);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["status"], hatching.body["status"]);
}

TEST(GameServerRuns, actions_earn_their_experience_and_name_new_milestones_once) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];

  auto pat = server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token);
  ASSERT_EQ(pat.status, 200);
  EXPECT_EQ(pat.body["xp"], 10);
  EXPECT_EQ(pat.body["new_milestones"], json::array({"Erste Streicheleinheit"}));

  auto pat_again = server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token);
  EXPECT_EQ(pat_again.body["xp"], 20);
  EXPECT_EQ(pat_again.body["new_milestones"], json::array());

  auto like = server.call("POST", "/api/runs/action", json{{"type", "like"}}, token);
  EXPECT_EQ(like.body["xp"], 45);
  auto sub = server.call("POST", "/api/runs/action", json{{"type", "sub"}}, token);
  EXPECT_EQ(sub.body["xp"], 195);
  // Level 1 spans 100 XP, level 2 150 XP.
  EXPECT_EQ(sub.body["level"], 2);
  EXPECT_EQ(sub.body["xp_in_level"], 95);
  EXPECT_EQ(sub.body["xp_for_next"], 150);

  const auto me = server.call("GET", "/api/runs/me", "", token).body;
  EXPECT_EQ(me["pats_given"], 2);
  EXPECT_EQ(me["likes_given"], 1);
  EXPECT_EQ(me["subs_given"], 1);
  EXPECT_EQ(me["milestones"], json::array({"Erste Streicheleinheit", "Erstes Like", "Erstes Abo"}));
}

TEST(GameServerRuns, action_refuses_unknown_types_and_wrong_bodies) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  for (const char* body : {R"({"type":"hug"})", R"({"type":1})", R"({})", R"([])", "", "{"}) {
    const auto reply = server.call("POST", "/api/runs/action", std::string(body), token);
    EXPECT_EQ(reply.status, 400) << body;
    EXPECT_TRUE(reply.body["error"].is_string()) << body;
  }
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["xp"], 0);
}

// The body of a care action with its id, as the pages send it.
std::string action_with_id(const std::string& type, const std::string& id) {
  return json{{"type", type}, {"id", id}}.dump();
}

TEST(GameServerRuns, an_action_sent_again_with_its_id_counts_once) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const std::string first_pat = action_with_id("pat", "1767225600000-k3x9a");

  const auto applied = server.call("POST", "/api/runs/action", first_pat, token);
  ASSERT_EQ(applied.status, 200) << applied.body;
  EXPECT_EQ(applied.body["xp"], 10);
  EXPECT_EQ(applied.body["new_milestones"], json::array({"Erste Streicheleinheit"}));
  // Its answer lost, the page sends it again, maybe more than once: the run
  // as it stands, no experience, no milestone again.
  for (int resend = 0; resend < 3; ++resend) {
    const auto again = server.call("POST", "/api/runs/action", first_pat, token);
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.body, (json{{"xp", 10},
                                {"level", 1},
                                {"xp_in_level", 10},
                                {"xp_for_next", 100},
                                {"new_milestones", json::array()}}));
  }
  // The id is what counts: another type under it is the same action.
  EXPECT_EQ(
      server.call("POST", "/api/runs/action", action_with_id("sub", "1767225600000-k3x9a"), token)
          .body["xp"],
      10);
  // Another id is another action; without an id every request counts, as
  // an older page sends them.
  EXPECT_EQ(
      server.call("POST", "/api/runs/action", action_with_id("pat", "1767225600000-k3x9b"), token)
          .body["xp"],
      20);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(server.call("POST", "/api/runs/action", json{{"type", "pat"}}, token).body["xp"],
              30 + 10 * i);
  }
  const json me = server.call("GET", "/api/runs/me", "", token).body;
  EXPECT_EQ(me["pats_given"], 4);
  EXPECT_EQ(me["subs_given"], 0);
  EXPECT_EQ(me["milestones"], json::array({"Erste Streicheleinheit"}));
}

// What is checked before anything is taken: an action applied already is
// answered even while the pet is away or with the allowance spent, and
// spends none.
TEST(GameServerRuns, an_action_sent_again_is_answered_while_away_and_past_the_allowance) {
  GameServerProcess server;
  const json run = create_run(server);
  const std::string token = run["run_token"];
  const std::string where = " WHERE run_id = '" + run["run_id"].get<std::string>() + "'";
  const std::string first = action_with_id("like", "1767225600000-00000");
  ASSERT_EQ(server.call("POST", "/api/runs/action", first, token).status, 200);

  server.exec_sql("UPDATE runs SET away_until = " + std::to_string(wall_clock_ms() + 600'000) +
                  where);
  const auto while_away = server.call("POST", "/api/runs/action", first, token);
  EXPECT_EQ(while_away.status, 200) << while_away.body;
  EXPECT_EQ(while_away.body["xp"], 25);
  // Refused, it was not applied: sent again once the pet is back, it counts.
  const std::string refused_away = action_with_id("like", "1767225600001-00000");
  const auto new_one = server.call("POST", "/api/runs/action", refused_away, token);
  EXPECT_EQ(new_one.status, 409) << new_one.body;
  server.exec_sql("UPDATE runs SET away_until = 0" + where);
  EXPECT_EQ(server.call("POST", "/api/runs/action", refused_away, token).body["xp"], 50);

  int applied = 2;
  std::string refused_body;
  JsonReply refused;
  for (int n = 1; n < 200 && refused.status != 429; ++n) {
    char id[32];
    std::snprintf(id, sizeof id, "1767225600000-%05d", n);
    refused_body = action_with_id("like", id);
    refused = server.call("POST", "/api/runs/action", refused_body, token);
    applied += refused.status == 200;
  }
  ASSERT_EQ(refused.status, 429) << "the allowance never ran out";
  // Many in a row: were each to take from the allowance, most would be
  // refused before it fills again (one every 200 ms).
  for (int resend = 0; resend < 10; ++resend) {
    const auto again = server.call("POST", "/api/runs/action", first, token);
    EXPECT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.body["xp"], 25 * applied);
  }
  // The one refused for the allowance counts once it is let in.
  JsonReply let_in;
  EXPECT_TRUE(wait_until([&] {
    let_in = server.call("POST", "/api/runs/action", refused_body, token);
    return let_in.status != 429;
  }));
  EXPECT_EQ(let_in.status, 200) << let_in.body;
  EXPECT_EQ(let_in.body["xp"], 25 * (applied + 1));
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["likes_given"], applied + 1);
}

TEST(GameServerRuns, action_ids_not_made_as_the_pages_make_them_are_refused) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const json malformed[] = {
      "",
      "1767225600000",
      "1767225600000-",
      "-k3x9a",
      "1767225600000-k3x9",
      "1767225600000-k3x9ab",
      "1767225600000-K3X9A",
      "1767225600000-k3x9_",
      "1767225600000_k3x9a",
      "17672256000000000-k3x9a",  // 17 digits
      "+1767225600000-k3x9a",
      " 1767225600000-k3x9a",
      "1767225600000-k3x9a ",
      "1767225600000-k3x9a\n",
      "1767225600000-k3\u00e49a",
      1767225600000,
      nullptr,
      json::array({"1767225600000-k3x9a"}),
  };
  for (const json& id : malformed) {
    const auto reply =
        server.call("POST", "/api/runs/action", json{{"type", "pat"}, {"id", id}}, token);
    EXPECT_EQ(reply.status, 400) << id;
    EXPECT_EQ(reply.body["error"],
              "Ungültige Aktions-ID: erwartet werden Ziffern, ein Bindestrich und fünf Zeichen "
              "aus 0-9 und a-z.")
        << id;
  }
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["xp"], 0);
  // The shortest and the longest time the ids may carry.
  for (const char* id : {"0-00000", "9999999999999999-zzzzz"}) {
    EXPECT_EQ(server.call("POST", "/api/runs/action", action_with_id("pat", id), token).status, 200)
        << id;
  }
}

TEST(GameServerRuns, the_same_id_sent_many_times_at_once_counts_once) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  constexpr int kRounds = 4;
  constexpr int kSenders = 12;
  for (int round = 0; round < kRounds; ++round) {
    const std::string body = action_with_id("pat", "1767225600000-rnd0" + std::to_string(round));
    std::latch ready(kSenders);
    std::vector<std::thread> senders;
    std::vector<JsonReply> replies(kSenders);
    for (int i = 0; i < kSenders; ++i) {
      senders.emplace_back([&, i] {
        ready.arrive_and_wait();
        replies[i] = server.call("POST", "/api/runs/action", body, token);
      });
    }
    for (auto& sender : senders) {
      sender.join();
    }
    for (const auto& reply : replies) {
      EXPECT_EQ(reply.status, 200) << reply.body;
      EXPECT_EQ(reply.body["xp"], 10 * (round + 1)) << "round " << round;
    }
  }
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["pats_given"], kRounds);
}

// The store keeps the newest ids of each run, as many as the pages could
// ever send again and more, and forgets the older ones as new ones come.
TEST(GameServerRuns, a_run_keeps_the_ids_of_its_newest_actions_and_forgets_them_when_it_ends) {
  static_assert(game::kAppliedActionIdsKept >= 100);
  constexpr int64_t kKept = game::kAppliedActionIdsKept;
  GameServerProcess server;
  const json run = create_run(server);
  const std::string token = run["run_token"];
  const std::string run_id = run["run_id"];
  auto id_of = [](int64_t n) {
    char id[32];
    std::snprintf(id, sizeof id, "1700000000000-%05lld", static_cast<long long>(n));
    return std::string(id);
  };
  // As if it had applied `kKept` actions, the first the oldest.
  std::string ids;
  for (int64_t n = 1; n <= kKept; ++n) {
    ids += (n == 1 ? "" : " ") + id_of(n);
  }
  server.exec_sql("INSERT INTO applied_actions(run_id, action_ids) VALUES('" + run_id + "', '" +
                  ids + "')");
  const std::string where = " FROM applied_actions WHERE run_id = '" + run_id + "'";
  auto kept = [&] {
    std::istringstream words(server.exec_sql("SELECT action_ids" + where));
    int64_t count = 0;
    for (std::string word; words >> word;) {
      ++count;
    }
    return count;
  };
  auto xp_after = [&](const std::string& id) {
    return server.call("POST", "/api/runs/action", action_with_id("pat", id), token)
        .body["xp"]
        .get<int>();
  };

  EXPECT_EQ(xp_after(id_of(1)), 0) << "the oldest of those kept";
  EXPECT_EQ(xp_after("1700000000001-new01"), 10);
  EXPECT_EQ(kept(), kKept);
  // The oldest went for the new one: it counts again, and pushes out the next.
  EXPECT_EQ(xp_after(id_of(1)), 20);
  EXPECT_EQ(xp_after(id_of(3)), 20);
  EXPECT_EQ(xp_after("1700000000001-new01"), 20);
  EXPECT_EQ(kept(), kKept);

  ASSERT_EQ(server.call("POST", "/api/runs/kill", "", token).status, 200);
  EXPECT_EQ(server.exec_sql("SELECT count(*)" + where), "0\n");
}

TEST(GameServerRuns, pet_name_is_stored_trimmed_and_cleared_by_empty_or_null) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  auto named = server.call("PATCH", "/api/runs/name", json{{"pet_name", "  Lumo  "}}, token);
  ASSERT_EQ(named.status, 200);
  EXPECT_EQ(named.body["pet_name"], "Lumo");
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["pet_name"], "Lumo");

  EXPECT_TRUE(server.call("PATCH", "/api/runs/name", json{{"pet_name", ""}}, token)
                  .body["pet_name"]
                  .is_null());
  EXPECT_TRUE(server.call("PATCH", "/api/runs/name", json{{"pet_name", nullptr}}, token)
                  .body["pet_name"]
                  .is_null());
  EXPECT_EQ(server.call("PATCH", "/api/runs/name", json{{"pet_name", std::string(33, 'x')}}, token)
                .status,
            400);
  EXPECT_EQ(server.call("PATCH", "/api/runs/name", json{{"pet_name", 5}}, token).status, 400);
  // 32 characters of two bytes each are still 32 characters.
  std::string umlauts;
  for (int i = 0; i < 32; ++i) {
    umlauts += "ü";
  }
  EXPECT_EQ(server.call("PATCH", "/api/runs/name", json{{"pet_name", umlauts}}, token).status, 200);
}

struct NameCase {
  const char* what;
  const char* name;
  enum class Verdict { Refused = 1, Kept } verdict;
};

// Names each case in turn: a kept name comes back as sent, a refused one
// gets the refusal's text.
void expect_name_verdicts(const GameServerProcess& server, const std::string& token,
                          std::span<const NameCase> cases, const char* refusal) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto reply = server.call("PATCH", "/api/runs/name", json{{"pet_name", c.name}}, token);
    if (c.verdict == NameCase::Verdict::Kept) {
      ASSERT_EQ(reply.status, 200) << reply.body;
      EXPECT_EQ(reply.body["pet_name"], c.name);
    } else {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.body["error"], refusal);
    }
  }
}

// Others see the name in the ranking, with the public code after it: a name
// that hides characters, or turns the text after it around, is refused;
// names of every script and emoji stay as they are.
TEST(GameServerRuns, pet_names_that_hide_characters_or_turn_the_text_are_refused) {
  using enum NameCase::Verdict;
  const NameCase cases[] = {
      {"right-to-left override", "Lumo\u202E)4321-BUP(", Refused},
      {"left-to-right embedding", "\u202ALumo", Refused},
      {"pop directional formatting", "Lumo\u202C", Refused},
      {"right-to-left isolate", "\u2067Lumo\u2069", Refused},
      {"first strong isolate", "\u2068Lumo", Refused},
      {"right-to-left mark", "Lumo\u200F", Refused},
      {"zero-width space", "Lu\u200Bmo", Refused},
      {"zero-width non-joiner", "Lu\u200Cmo", Refused},
      {"zero-width joiner between letters", "Lu\u200Dmo", Refused},
      {"word joiner", "Lu\u2060mo", Refused},
      {"zero-width no-break space", "\uFEFFLumo", Refused},
      {"soft hyphen", "Lu\u00ADmo", Refused},
      {"Hangul filler as the whole name", "\u3164", Refused},
      {"line separator", "Lu\u2028mo", Refused},
      {"tab inside", "Lu\tmo", Refused},
      {"escape sequence", "\x1b[2JLumo", Refused},
      {"tag letters", "Lumo\U000E0041\U000E0042", Refused},
      {"black flag with made-up tags", "\U0001F3F4\U000E0061\U000E007F", Refused},
      {"umlauts", "Größenwahn Müller", Kept},
      {"Chinese", "小狗", Kept},
      {"Arabic", "قطة صغيرة", Kept},
      {"combining accent", "Lu\u0301mo", Kept},
      {"no-break space inside", "Mr\u00A0Fluffy", Kept},
      {"emoji with its style selector", "\u2764\uFE0F Lumo", Kept},
      {"family emoji", "\U0001F468\u200D\U0001F469\u200D\U0001F467", Kept},
      {"rainbow flag", "\U0001F3F3\uFE0F\u200D\U0001F308", Kept},
      {"handshake with skin tones", "\U0001FAF1\U0001F3FB\u200D\U0001FAF2\U0001F3FC", Kept},
      {"flag of Scotland", "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",
       Kept},
  };
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  expect_name_verdicts(server, token, cases,
                       "Der Name darf keine unsichtbaren Zeichen oder Steuerzeichen enthalten.");
  // The last name kept is the one the ranking shows.
  const std::string code =
      server.call("GET", "/api/runs/me", "", token).body["privacy"]["pub_code"];
  EXPECT_EQ(server.call("GET", "/api/ranking").body["entries"][0]["display_name"],
            std::string(cases[std::size(cases) - 1].name) + " (" + code + ")");
}

// The ranking shows "　　 (PUB-…)" for a name of blanks only: a name needs
// something that shows. Blanks beside something visible stay.
TEST(GameServerRuns, pet_names_of_blanks_alone_are_refused) {
  using enum NameCase::Verdict;
  const NameCase cases[] = {
      {"ideographic spaces", "\u3000\u3000", Refused},
      {"no-break space", "\u00A0", Refused},
      {"en and em spaces", "\u2002\u2003", Refused},
      {"blank Braille pattern", "\u2800\u2800\u2800", Refused},
      {"medium mathematical space", "\u205F", Refused},
      {"ogham space mark", "\u1680", Refused},
      {"narrow no-break space", "\u202F", Refused},
      {"all of them", "\u3000\u00A0\u2002\u2003\u2800\u205F\u1680\u202F", Refused},
      {"ideographic space before a name", "\u3000Lumo", Kept},
      {"a dot between blanks", "\u2800.\u2800", Kept},
  };
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  expect_name_verdicts(server, token, cases, "Der Name braucht mindestens ein sichtbares Zeichen.");
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["pet_name"], "\u2800.\u2800");
}

// The ranking showed "\ufe0f (PUB-…)" for a name of a variation selector:
// what only picks a glyph or sits on a letter shows nothing by itself. On
// a letter or pictograph it stays.
TEST(GameServerRuns, pet_names_of_selectors_or_combining_marks_alone_are_refused) {
  using enum NameCase::Verdict;
  const NameCase cases[] = {
      {"emoji style selector", "\uFE0F", Refused},
      {"text style selector", "\uFE0E", Refused},
      {"variation selectors 1 to 3", "\uFE00\uFE01\uFE02", Refused},
      {"first supplementary selector", "\U000E0100", Refused},
      {"last supplementary selector", "\U000E01EF", Refused},
      {"Mongolian free variation selectors 1 to 3", "\u180B\u180C\u180D", Refused},
      {"Mongolian free variation selector 4", "\u180F", Refused},
      {"combining acute accent", "\u0301", Refused},
      {"combining marks of several kinds", "\u0301\u0308\u20DD\u093E", Refused},
      {"selector and accent after blanks", "\u3000\uFE0F\u0301", Refused},
      {"heart with its style selector", "\u2764\uFE0F", Kept},
      {"Mongolian letter with its free variation selector", "\u1820\u180B", Kept},
      {"letter with a combining accent", "e\u0301", Kept},
  };
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  expect_name_verdicts(server, token, cases, "Der Name braucht mindestens ein sichtbares Zeichen.");
  const std::string code =
      server.call("GET", "/api/runs/me", "", token).body["privacy"]["pub_code"];
  EXPECT_EQ(server.call("GET", "/api/ranking").body["entries"][0]["display_name"],
            "e\u0301 (" + code + ")");
}

// Persian and the Indic scripts write a zero-width non-joiner between two
// letters to keep them from joining; anywhere else it only hides.
TEST(GameServerRuns, pet_names_keep_a_non_joiner_between_letters_that_need_it) {
  using enum NameCase::Verdict;
  const NameCase cases[] = {
      {"Persian", "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645", Kept},
      {"Persian letter with a vowel mark before it", "\u0646\u0650\u200C\u0645", Kept},
      {"Devanagari after a virama", "\u0915\u094D\u200C\u0937", Kept},
      {"Bengali after a virama", "\u0995\u09CD\u200C\u09B7", Kept},
      {"Malayalam after a virama", "\u0D28\u0D4D\u200C\u0D31", Kept},
      {"alone", "\u200C", Refused},
      {"at the start", "\u200C\u0645\u06CC", Refused},
      {"at the end", "\u0645\u06CC\u200C", Refused},
      {"two in a row", "\u0645\u200C\u200C\u06CC", Refused},
      {"between Latin letters", "An\u200Cna", Refused},
      {"between Persian digits", "\u06F1\u200C\u06F2", Refused},
      {"before a comma", "\u0645\u200C\u060C", Refused},
      {"beside a blank", "\u0645 \u200C\u06CC", Refused},
      {"between two scripts", "\u0645\u200C\u0915", Refused},
      {"before a virama", "\u0915\u200C\u094D\u0937", Refused},
  };
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  expect_name_verdicts(server, token, cases,
                       "Der Name darf keine unsichtbaren Zeichen oder Steuerzeichen enthalten.");
}

// Names of many languages keep what their writing needs: a joiner beside
// a virama, the marks their letters carry, emoji sequences.
TEST(GameServerRuns, pet_names_in_every_script_are_kept_as_typed) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  for (const auto& [what, name] : kRealWords) {
    SCOPED_TRACE(what);
    const auto reply = server.call("PATCH", "/api/runs/name", json{{"pet_name", name}}, token);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body["pet_name"], name);
    EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["pet_name"], name);
  }
}

// Noncharacters, private use, unassigned code points and the prepended
// concatenation marks show as a box, as nothing or as whatever the viewer's
// font put there; a letter under a pile of marks spills over the ranking's
// line. A name holding any is refused, and the name before it stays.
TEST(GameServerRuns, pet_names_of_what_is_no_text_or_piled_marks_are_refused) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  ASSERT_EQ(server.call("PATCH", "/api/runs/name", json{{"pet_name", "Lumo"}}, token).status, 200);
  for (const auto& [what, name] : kNoText) {
    SCOPED_TRACE(what);
    const auto reply = server.call("PATCH", "/api/runs/name", json{{"pet_name", name}}, token);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body["error"],
              "Der Name darf keine unsichtbaren Zeichen oder Steuerzeichen enthalten.");
  }
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["pet_name"], "Lumo");
}

TEST(GameServerRuns, items_are_stored_with_known_keys_and_checked) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const json items = json::array({{{"item_id", "hat"},
                                   {"x", 50},
                                   {"y", 12.5},
                                   {"scale", 0.8},
                                   {"rotation", -10},
                                   {"z", 14},
                                   {"flip_x", true},
                                   {"extra", "dropped"}},
                                  {{"item_id", "bow"}, {"x", 30}, {"y", 40}}});
  auto stored = server.call("PATCH", "/api/runs/items", json{{"items", items}}, token);
  ASSERT_EQ(stored.status, 200);
  ASSERT_EQ(stored.body["equipped_items"].size(), 2u);
  EXPECT_FALSE(stored.body["equipped_items"][0].contains("extra"));
  EXPECT_EQ(stored.body["equipped_items"][0]["flip_x"], true);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["equipped_items"],
            stored.body["equipped_items"]);

  for (const json& bad :
       {json{{"items", "hat"}}, json{{"items", json::array({{{"x", 1}, {"y", 2}}})}},
        json{{"items", json::array({{{"item_id", "a"}, {"x", "1"}, {"y", 2}}})}},
        json{{"items", json::array({{{"item_id", "a"}, {"x", 50}, {"y", 20}, {"z", 1.5}}})}},
        json::object()}) {
    EXPECT_EQ(server.call("PATCH", "/api/runs/items", bad, token).status, 400) << bad.dump();
  }
}

// The item studio names an item the catalog does not hold by its id, and
// friends' pages carry it: an id is characters that draw something.
TEST(GameServerRuns, item_ids_are_printable_characters_only) {
  using namespace std::string_literals;
  struct IdCase {
    const char* what;
    std::string id;
  };
  const IdCase kept[] = {
      {"a catalog id", "santa_hat"}, {"digits and punctuation", "hat-2.0"},
      {"umlauts", "Mütze"},          {"a letter with a combining accent", "Mu\u0308tze"},
      {"Chinese", "帽子"},
  };
  const IdCase refused[] = {
      {"right-to-left override and NUL", "\u202E\0hat"s},
      {"NUL", "hat\0"s},
      {"escape", "\x1b[2Jhat"},
      {"line break", "hat\n"},
      {"delete", "hat\x7f"},
      {"next line", "\u0085hat"},
      {"right-to-left mark", "hat\u200F"},
      {"left-to-right isolate", "\u2066hat\u2069"},
      {"zero-width joiner", "h\u200Dat"},
      {"zero-width space", "h\u200Bat"},
      {"byte order mark", "\uFEFFhat"},
      {"tag letters", "hat\U000E0041"},
      {"blank", "santa hat"},
      {"no-break space", "santa\u00A0hat"},
      {"noncharacter U+FFFF", "hat\uFFFF"},
      {"noncharacter U+FDD0", "hat\uFDD0"},
      {"private use", "hat\uE000"},
      {"unassigned", "hat\u0378"},
  };
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  auto wear = [&](const std::string& id) {
    return server.call("PATCH", "/api/runs/items",
                       json{{"items", {{{"item_id", id}, {"x", 50}, {"y", 15}}}}}, token);
  };
  for (const auto& [what, id] : kept) {
    SCOPED_TRACE(what);
    const auto reply = wear(id);
    ASSERT_EQ(reply.status, 200) << reply.body;
    EXPECT_EQ(reply.body["equipped_items"][0]["item_id"], id);
  }
  for (const auto& [what, id] : refused) {
    SCOPED_TRACE(what);
    const auto reply = wear(id);
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body["error"], "Ungültige Item-Liste.");
  }
  // What was worn last stays.
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).body["equipped_items"][0]["item_id"],
            kept[std::size(kept) - 1].id);
}

struct ItemNumberCase {
  const char* what;
  json numbers;       // put on a hat at 50, 15
  const char* error;  // nullptr: kept as sent
};

// Friends' overlays and browser sources draw what is stored: only what the
// item studio writes is, x and y 5 to 95, scale 0.25 to 1.5, rotation
// -180 to 180, z 0 to 25.
TEST(GameServerRuns, worn_items_keep_to_what_the_item_studio_writes) {
  constexpr const char* kPosition =
      "Ungültige Item-Liste: x und y müssen zwischen 5 und 95 liegen.";
  constexpr const char* kScale = "Ungültige Item-Liste: scale muss zwischen 0,25 und 1,5 liegen.";
  constexpr const char* kRotation =
      "Ungültige Item-Liste: rotation muss zwischen -180 und 180 liegen.";
  constexpr const char* kLayer = "Ungültige Item-Liste: z muss eine ganze Zahl von 0 bis 25 sein.";
  const ItemNumberCase cases[] = {
      {"x of 1e308", {{"x", 1e308}}, kPosition},
      {"y of 5e-324", {{"y", 5e-324}}, kPosition},
      {"x just below 5", {{"x", 4.99}}, kPosition},
      {"y just above 95", {{"y", 95.01}}, kPosition},
      {"scale of 1e308", {{"scale", 1e308}}, kScale},
      {"scale of 5e-324", {{"scale", 5e-324}}, kScale},
      {"rotation of 1e308", {{"rotation", 1e308}}, kRotation},
      {"rotation of -1e308", {{"rotation", -1e308}}, kRotation},
      {"z of 2^64 - 1", {{"z", std::numeric_limits<uint64_t>::max()}}, kLayer},
      {"z of -2^63", {{"z", std::numeric_limits<int64_t>::min()}}, kLayer},
      {"z of 26", {{"z", 26}}, kLayer},
      {"z of 1.5", {{"z", 1.5}}, kLayer},
      {"the low edges",
       {{"x", 5}, {"y", 5}, {"scale", 0.25}, {"rotation", -180}, {"z", 0}},
       nullptr},
      {"the high edges",
       {{"x", 95}, {"y", 95}, {"scale", 1.5}, {"rotation", 180}, {"z", 25}},
       nullptr},
  };
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json item = {{"item_id", "santa_hat"}, {"x", 50}, {"y", 15}};
    item.update(c.numbers);
    const auto reply = server.call("PATCH", "/api/runs/items", json{{"items", {item}}}, token);
    if (c.error) {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.body["error"], c.error);
    } else {
      ASSERT_EQ(reply.status, 200) << reply.body;
      EXPECT_EQ(reply.body["equipped_items"][0], item);
    }
  }
  // A negative zero is stored as zero.
  const json negative_zero = {{"item_id", "santa_hat"}, {"x", 50}, {"y", 15}, {"rotation", -0.0}};
  ASSERT_EQ(server.call("PATCH", "/api/runs/items", json{{"items", {negative_zero}}}, token).status,
            200);
  const json stored = server.call("GET", "/api/runs/me", "", token).body["equipped_items"][0];
  EXPECT_EQ(stored["rotation"], 0);
  EXPECT_FALSE(std::signbit(stored["rotation"].get<double>()));
}

TEST(GameServerRuns, recover_issues_a_fresh_token_and_retires_the_old_one) {
  GameServerProcess server;
  const json run = create_run(server);
  server.call("POST", "/api/runs/action", json{{"type", "like"}}, run["run_token"]);

  auto recovered =
      server.call("POST", "/api/runs/recover", json{{"recovery_secret", run["recovery_secret"]}});
  ASSERT_EQ(recovered.status, 200);
  EXPECT_EQ(recovered.body["run_id"], run["run_id"]);
  const std::string fresh = recovered.body["run_token"];
  EXPECT_NE(fresh, run["run_token"].get<std::string>());
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", fresh).body["xp"], 25);
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", run["run_token"]).status, 401);

  EXPECT_EQ(server.call("POST", "/api/runs/recover", json{{"recovery_secret", "wrong"}}).status,
            404);
  EXPECT_EQ(server.call("POST", "/api/runs/recover", json{{"recovery_secret", 7}}).status, 400);
  EXPECT_EQ(server.call("POST", "/api/runs/recover", json::object()).status, 400);
}

TEST(GameServerRuns, recover_is_rate_limited_per_client_address) {
  GameServerProcess server;
  int refused = 0;
  json last;
  for (int i = 0; i < 15; ++i) {
    auto reply = server.call("POST", "/api/runs/recover", json{{"recovery_secret", "guess"}});
    if (reply.status == 429) {
      ++refused;
      last = reply.body;
    }
  }
  EXPECT_GE(refused, 4);
  EXPECT_GE(last["retry_after_seconds"].get<int>(), 1);
  EXPECT_TRUE(last["error"].is_string());
}

TEST(GameServerRuns, killed_run_answers_410_and_enters_the_hall_of_fame) {
  GameServerProcess server;
  const json run = create_run(server);
  const std::string token = run["run_token"];
  server.call("PATCH", "/api/runs/name", json{{"pet_name", "Fips"}}, token);
  server.call("POST", "/api/runs/action", json{{"type", "sub"}}, token);
  EXPECT_EQ(server.call("GET", "/api/hall-of-fame").body["entries"], json::array());

  ASSERT_EQ(server.call("POST", "/api/runs/kill", "", token).status, 200);
  for (auto [method, path] : {std::pair{"GET", "/api/runs/me"},
                              {"POST", "/api/runs/heartbeat"},
                              {"POST", "/api/runs/kill"},
                              {"GET", "/api/mailbox"}}) {
    EXPECT_EQ(server.call(method, path, "", token).status, 410) << path;
  }
  EXPECT_EQ(
      server.call("POST", "/api/runs/recover", json{{"recovery_secret", run["recovery_secret"]}})
          .status,
      410);
  const auto hof = server.call("GET", "/api/hall-of-fame").body["entries"];
  ASSERT_EQ(hof.size(), 1u);
  EXPECT_EQ(hof[0]["pet_name"], "Fips");
  EXPECT_EQ(hof[0]["pack_id"], "alpha-chibi");
  EXPECT_EQ(hof[0]["color_variant"], "alpha-violet");
  EXPECT_EQ(hof[0]["final_xp"], 150);
  EXPECT_EQ(hof[0]["final_level"], 2);
  // Ended runs leave the ranking.
  EXPECT_EQ(server.call("GET", "/api/ranking").body["entries"], json::array());
}

}  // namespace
}  // namespace vesk::testing
