// Privacy, codes, public visits, the mailbox in its three modes, friends,
// ranking and visit texts over real HTTP.
#include <gtest/gtest.h>

#include "game_server_process.h"
#include "raw_http.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

json me(const GameServerProcess& server, const std::string& token) {
  return server.call("GET", "/api/runs/me", "", token).body;
}

TEST(GameServerSocial, privacy_is_stored_and_checked) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  auto changed = server.call(
      "PATCH", "/api/runs/privacy",
      json{{"ranking_visibility", "anon"}, {"mailbox_mode", "paused"}, {"max_guests", 0}}, token);
  ASSERT_EQ(changed.status, 200);
  const auto privacy = me(server, token)["privacy"];
  EXPECT_EQ(privacy["ranking_visibility"], "anon");
  EXPECT_EQ(privacy["mailbox_mode"], "paused");
  EXPECT_EQ(privacy["max_guests"], 0);

  for (const json& bad :
       {json{{"max_guests", 6}}, json{{"max_guests", -1}}, json{{"max_guests", "2"}},
        json{{"ranking_visibility", "secret"}}, json{{"mailbox_mode", true}}}) {
    auto reply = server.call("PATCH", "/api/runs/privacy", bad, token);
    EXPECT_EQ(reply.status, 400) << bad.dump();
    EXPECT_TRUE(reply.body["error"].is_string());
  }
  EXPECT_EQ(me(server, token)["privacy"], privacy);
}

TEST(GameServerSocial, codes_rotate_and_the_old_code_stops_working) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const auto before = me(server, token)["privacy"];
  const std::string old_pub = before["pub_code"];

  auto pub = server.call("POST", "/api/runs/codes/rotate", json{{"target", "pub"}}, token);
  ASSERT_EQ(pub.status, 200);
  const std::string new_pub = pub.body["new_code"];
  EXPECT_NE(new_pub, old_pub);
  EXPECT_EQ(new_pub.rfind("PUB-", 0), 0u);
  EXPECT_EQ(me(server, token)["privacy"]["pub_code"], new_pub);
  EXPECT_EQ(server.call("GET", "/api/visit/" + old_pub).status, 404);
  EXPECT_EQ(server.call("GET", "/api/visit/" + new_pub).status, 200);

  auto frd = server.call("POST", "/api/runs/codes/rotate", json{{"target", "friend"}}, token);
  EXPECT_EQ(frd.body["new_code"].get<std::string>().rfind("FRD-", 0), 0u);
  EXPECT_NE(frd.body["new_code"], before["friend_code"]);
  EXPECT_EQ(server.call("POST", "/api/runs/codes/rotate", json{{"target", "x"}}, token).status,
            400);
}

TEST(GameServerSocial, visit_pub_shows_the_public_record) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  server.call("PATCH", "/api/runs/name", json{{"pet_name", "Nori"}}, token);
  const std::string code = me(server, token)["privacy"]["pub_code"];
  std::string lower = code;
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(c));
  }
  for (const std::string& asked : {code, lower}) {
    auto visit = server.call("GET", "/api/visit/" + asked);
    ASSERT_EQ(visit.status, 200) << asked;
    EXPECT_EQ(visit.body["pub_code"], code);
    EXPECT_EQ(visit.body["pet_name"], "Nori");
    EXPECT_EQ(visit.body["pack_id"], "alpha-chibi");
    EXPECT_EQ(visit.body["color_variant"], "alpha-violet");
    EXPECT_EQ(visit.body["level"], 1);
    EXPECT_EQ(visit.body["status"], "egg");
  }
  auto missing = server.call("GET", "/api/visit/PUB-0000-0000");
  EXPECT_EQ(missing.status, 404);
  EXPECT_TRUE(missing.body["error"].is_string());
  // An encoded "/" stays inside the code.
  EXPECT_EQ(server.call("GET", "/api/visit/PUB%2F0000").status, 404);
}

struct MailboxModeCase {
  const char* mode;
  int like_status;
  int greeting_status;
};

void PrintTo(const MailboxModeCase& c, std::ostream* out) {
  *out << c.mode;
}

class GameServerMailboxModes : public ::testing::TestWithParam<MailboxModeCase> {};

TEST_P(GameServerMailboxModes, mode_decides_what_is_accepted_and_collect_credits_xp_boost) {
  const auto& param = GetParam();
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  server.call("PATCH", "/api/runs/privacy", json{{"mailbox_mode", param.mode}}, token);
  const std::string code = me(server, token)["privacy"]["pub_code"];

  auto like = server.call("POST", "/api/mailbox/" + code,
                          json{{"kind", "like"}, {"payload", ""}, {"sender_label", "Kiki"}});
  EXPECT_EQ(like.status, param.like_status);
  auto greeting =
      server.call("POST", "/api/mailbox/" + code,
                  json{{"kind", "greeting"}, {"payload", "Hallo!"}, {"sender_label", ""}});
  EXPECT_EQ(greeting.status, param.greeting_status);
  if (greeting.status != 200) {
    EXPECT_TRUE(greeting.body["error"].is_string());
  }

  const auto items = server.call("GET", "/api/mailbox", "", token).body["items"];
  const size_t expected = (param.like_status == 200) + (param.greeting_status == 200);
  ASSERT_EQ(items.size(), expected);
  if (param.like_status == 200) {
    EXPECT_EQ(items[0]["kind"], "like");
    EXPECT_EQ(items[0]["sender_label"], "Kiki");
    EXPECT_EQ(items[0]["xp_boost"], 25);
  }
  if (param.greeting_status == 200) {
    EXPECT_EQ(items.back()["kind"], "greeting");
    EXPECT_EQ(items.back()["payload"], "Hallo!");
    EXPECT_EQ(items.back()["sender_label"], "Anonym");
    EXPECT_EQ(items.back()["xp_boost"], 0);
  }
  // Ids are stable across polls.
  EXPECT_EQ(server.call("GET", "/api/mailbox", "", token).body["items"], items);

  auto collected = server.call("POST", "/api/mailbox/collect", "", token);
  ASSERT_EQ(collected.status, 200);
  EXPECT_EQ(collected.body["collected"], expected);
  const int xp = param.like_status == 200 ? 25 : 0;
  EXPECT_EQ(collected.body["xp_gained"], xp);
  EXPECT_EQ(collected.body["likes_gained"], param.like_status == 200 ? 1 : 0);
  EXPECT_EQ(collected.body["xp"], xp);
  EXPECT_EQ(collected.body["level"], 1);
  EXPECT_EQ(server.call("GET", "/api/mailbox", "", token).body["items"], json::array());
  EXPECT_EQ(me(server, token)["xp"], xp);
}

INSTANTIATE_TEST_SUITE_P(Modes, GameServerMailboxModes,
                         ::testing::Values(MailboxModeCase{"all", 200, 200},
                                           MailboxModeCase{"likes_only", 200, 403},
                                           MailboxModeCase{"paused", 403, 403}));

TEST(GameServerSocial, send_mailbox_checks_its_input_and_is_rate_limited) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const std::string code = me(server, token)["privacy"]["pub_code"];
  EXPECT_EQ(server.call("POST", "/api/mailbox/PUB-0000-0000", json{{"kind", "like"}}).status, 404);
  for (const json& bad : {json{{"kind", "gift"}}, json{{"kind", 3}}, json::object(),
                          json{{"kind", "greeting"}, {"payload", std::string(281, 'a')}},
                          json{{"kind", "like"}, {"sender_label", 5}}}) {
    EXPECT_EQ(server.call("POST", "/api/mailbox/" + code, bad).status, 400) << bad.dump();
  }
  int refused = 0;
  for (int i = 0; i < 30; ++i) {
    auto reply = server.call("POST", "/api/mailbox/" + code, json{{"kind", "like"}});
    if (reply.status == 429) {
      ++refused;
      EXPECT_GE(reply.body["retry_after_seconds"].get<int>(), 1);
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(GameServerSocial, friends_connect_both_ways_show_snapshots_and_can_be_removed) {
  GameServerProcess server;
  const json a = create_run(server);
  const json b = create_run(server);
  const std::string ta = a["run_token"], tb = b["run_token"];
  server.call("PATCH", "/api/runs/name", json{{"pet_name", "Bo"}}, tb);
  const std::string b_code = me(server, tb)["privacy"]["friend_code"];
  std::string lower_b = b_code;
  for (char& c : lower_b) {
    c = static_cast<char>(std::tolower(c));
  }

  ASSERT_EQ(
      server.call("POST", "/api/friends/connect", json{{"friend_code", " " + lower_b + " "}}, ta)
          .status,
      200);
  const auto of_a = server.call("GET", "/api/friends/snapshots", "", ta).body["guests"];
  ASSERT_EQ(of_a.size(), 1u);
  EXPECT_EQ(of_a[0]["run_id"], b["run_id"]);
  EXPECT_EQ(of_a[0]["pet_name"], "Bo");
  EXPECT_EQ(of_a[0]["level"], 1);
  EXPECT_EQ(of_a[0]["status"], "egg");
  EXPECT_EQ(of_a[0]["pack_id"], "alpha-chibi");
  EXPECT_EQ(of_a[0]["equipped_items"], json::array());
  const auto of_b = server.call("GET", "/api/friends/snapshots", "", tb).body["guests"];
  ASSERT_EQ(of_b.size(), 1u);
  EXPECT_EQ(of_b[0]["run_id"], a["run_id"]);
  EXPECT_TRUE(of_b[0]["pet_name"].is_null());

  // Connecting twice changes nothing; wrong codes are refused.
  EXPECT_EQ(server.call("POST", "/api/friends/connect", json{{"friend_code", b_code}}, ta).status,
            200);
  EXPECT_EQ(server.call("GET", "/api/friends/snapshots", "", ta).body["guests"].size(), 1u);
  const std::string pub = me(server, tb)["privacy"]["pub_code"];
  EXPECT_EQ(server.call("POST", "/api/friends/connect", json{{"friend_code", pub}}, ta).status,
            400);
  EXPECT_EQ(server.call("POST", "/api/friends/connect", json{{"friend_code", "FRD-0000-0000"}}, ta)
                .status,
            404);
  const std::string own = me(server, ta)["privacy"]["friend_code"];
  EXPECT_EQ(server.call("POST", "/api/friends/connect", json{{"friend_code", own}}, ta).status,
            400);

  ASSERT_EQ(server.call("DELETE", "/api/friends/" + b["run_id"].get<std::string>(), "", ta).status,
            200);
  EXPECT_EQ(server.call("GET", "/api/friends/snapshots", "", ta).body["guests"], json::array());
  EXPECT_EQ(server.call("GET", "/api/friends/snapshots", "", tb).body["guests"], json::array());
  EXPECT_EQ(server.call("DELETE", "/api/friends/" + b["run_id"].get<std::string>(), "", ta).status,
            404);
}

TEST(GameServerSocial, ended_friends_free_their_slots_and_leave_the_list) {
  GameServerProcess server;
  const std::string hub = create_run(server)["run_token"];
  const std::string hub_code = me(server, hub)["privacy"]["friend_code"];
  auto connect = [&](const std::string& token) {
    return server.call("POST", "/api/friends/connect", json{{"friend_code", hub_code}}, token);
  };
  std::vector<json> friends;
  for (int i = 0; i < 50; ++i) {
    // Fifty users, each at its own address (new runs are limited per address).
    auto made = raw_exchange(server.port(), http_request("POST", "/api/runs"),
                             "127.0.1." + std::to_string(i + 1));
    ASSERT_EQ(made.status, 200);
    friends.push_back(made.json());
    ASSERT_EQ(connect(friends.back()["run_token"]).status, 200);
  }
  const std::string newcomer = create_run(server)["run_token"];
  EXPECT_EQ(connect(newcomer).status, 409);

  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(server.call("POST", "/api/runs/kill", "", friends[i]["run_token"]).status, 200);
  }
  EXPECT_EQ(server.call("GET", "/api/friends/snapshots", "", hub).body["guests"].size(), 40u);
  EXPECT_EQ(connect(newcomer).status, 200);
  EXPECT_EQ(server.call("GET", "/api/friends/snapshots", "", hub).body["guests"].size(), 41u);
  // Nothing of an ended friend is left for the hub to remove.
  EXPECT_EQ(
      server.call("DELETE", "/api/friends/" + friends[0]["run_id"].get<std::string>(), "", hub)
          .status,
      404);
}

TEST(GameServerSocial, ranking_follows_visibility) {
  GameServerProcess server;
  const std::string pub = create_run(server)["run_token"];
  const std::string anon = create_run(server)["run_token"];
  const std::string hidden = create_run(server)["run_token"];
  server.call("PATCH", "/api/runs/name", json{{"pet_name", "Star"}}, pub);
  server.call("POST", "/api/runs/action", json{{"type", "sub"}}, pub);
  server.call("POST", "/api/runs/action", json{{"type", "like"}}, anon);
  server.call("POST", "/api/runs/action", json{{"type", "sub"}}, hidden);
  server.call("POST", "/api/runs/action", json{{"type", "sub"}}, hidden);
  server.call("PATCH", "/api/runs/privacy", json{{"ranking_visibility", "anon"}}, anon);
  server.call("PATCH", "/api/runs/privacy", json{{"ranking_visibility", "hidden"}}, hidden);

  const auto entries = server.call("GET", "/api/ranking").body["entries"];
  ASSERT_EQ(entries.size(), 2u);
  const std::string pub_code = me(server, pub)["privacy"]["pub_code"];
  EXPECT_EQ(entries[0]["display_name"], "Star (" + pub_code + ")");
  EXPECT_EQ(entries[0]["xp"], 150);
  EXPECT_EQ(entries[0]["level"], 2);
  EXPECT_EQ(entries[0]["color_variant"], "alpha-violet");
  EXPECT_EQ(entries[1]["display_name"], "Anonymes Pet");
  EXPECT_EQ(entries[1]["xp"], 25);
  EXPECT_EQ(entries.dump().find(me(server, anon)["privacy"]["pub_code"].get<std::string>()),
            std::string::npos);
}

TEST(GameServerSocial, visit_texts_come_with_a_version_and_are_unchanged_for_it) {
  GameServerProcess server;
  auto first = server.call("GET", "/api/texts/visit");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.body["changed"], true);
  const std::string version = first.body["version"];
  EXPECT_FALSE(version.empty());
  for (const char* category :
       {"arrivals", "host_greetings", "guest_custom_message", "guest_smalltalk", "guest_likes",
        "guest_subs", "host_subs", "guest_no_subs_bye", "host_no_subs_bye", "departures",
        "guest_pat_reactions", "outbound_departures", "outbound_returns"}) {
    ASSERT_TRUE(first.body["texts"][category].is_array()) << category;
    EXPECT_FALSE(first.body["texts"][category].empty()) << category;
  }
  EXPECT_EQ(first.body["texts"].size(), 13u);
  auto same = server.call("GET", "/api/texts/visit?version=" + version);
  EXPECT_EQ(same.body["changed"], false);
  EXPECT_EQ(same.body["version"], version);
  EXPECT_EQ(server.call("GET", "/api/texts/visit?version=old").body["changed"], true);
}

}  // namespace
}  // namespace vesk::testing
