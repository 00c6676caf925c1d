// A full visit between runs: send, cooldown, claim one per call within
// max_guests, the bonus in the sender's mailbox and the host's credit; and
// what a guest may write into another pet's mailbox and speech bubbles.
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <stdexcept>

#include "game_server_process.h"
#include "raw_http.h"
#include "shown_text_cases.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

struct Pet {
  std::string id;
  std::string token;
};

// A hatched run with a name.
Pet hatched_pet(const GameServerProcess& server, const std::string& name) {
  const json run = create_run(server);
  Pet pet{run["run_id"], run["run_token"]};
  server.call("POST", "/api/runs/heartbeat", "", pet.token);
  server.call("PATCH", "/api/runs/name", json{{"pet_name", name}}, pet.token);
  return pet;
}

// The same, made from a client address of its own: one address makes only
// 20 runs at once.
Pet hatched_pet(const GameServerProcess& server, const std::string& name,
                const std::string& address) {
  const json run = raw_exchange(server.port(), http_request("POST", "/api/runs"), address).json();
  if (!run.contains("run_token")) {
    throw std::runtime_error("createRun failed from " + address);
  }
  Pet pet{run["run_id"], run["run_token"]};
  server.call("POST", "/api/runs/heartbeat", "", pet.token);
  server.call("PATCH", "/api/runs/name", json{{"pet_name", name}}, pet.token);
  return pet;
}

void befriend(const GameServerProcess& server, const Pet& a, const Pet& b) {
  const std::string code =
      server.call("GET", "/api/runs/me", "", b.token).body["privacy"]["friend_code"];
  ASSERT_EQ(
      server.call("POST", "/api/friends/connect", json{{"friend_code", code}}, a.token).status,
      200);
}

// Puts greetings into the run's mailbox straight in the database, as if many
// pets had written; the server keeps running meanwhile.
void fill_mailbox(const GameServerProcess& server, const std::string& run_id, int count) {
  server.exec_sql(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
      std::to_string(count) +
      ") INSERT INTO mailbox(run_id, kind, sender_label, payload, xp_boost, likes, subs, "
      "created_at) SELECT '" +
      run_id + "', 'greeting', 'Fan', 'Hallo', 0, 0, 0, 0 FROM n");
}

// The pet's claim: the visit handed out, or null.
json claim(const GameServerProcess& server, const Pet& host) {
  return server.call("POST", "/api/friends/visit/claim", "", host.token).body["visit"];
}

size_t mailbox_size(const GameServerProcess& server, const Pet& pet) {
  return server.call("GET", "/api/mailbox", "", pet.token).body["items"].size();
}

class GameServerVisits : public ::testing::Test {
 protected:
  GameServerProcess server{{"--hatch-seconds", "0"}};
};

TEST_F(GameServerVisits, full_visit_between_friends) {
  const Pet anna = hatched_pet(server, "Anna");
  const Pet carl = hatched_pet(server, "Carl");
  const Pet host = hatched_pet(server, "Hosti");
  befriend(server, anna, host);
  befriend(server, carl, host);
  server.call("PATCH", "/api/runs/privacy", json{{"max_guests", 1}}, host.token);

  // Nothing waiting yet.
  auto empty = server.call("POST", "/api/friends/visit/claim", "", host.token);
  ASSERT_EQ(empty.status, 200);
  EXPECT_TRUE(empty.body.contains("visit"));
  EXPECT_TRUE(empty.body["visit"].is_null());

  auto sent = server.call(
      "POST", "/api/friends/send-visit",
      json{{"friend_run_id", host.id}, {"message", "Hallo Hosti"}, {"duration_preset", "cozy"}},
      anna.token);
  ASSERT_EQ(sent.status, 200) << sent.body.dump();
  EXPECT_EQ(sent.body["target_name"], "Hosti");
  EXPECT_EQ(sent.body["duration_seconds"], 300);
  EXPECT_EQ(sent.body["message"], "Hallo Hosti");
  EXPECT_EQ(sent.body["cooldown_seconds"], 450);  // 300 + 150 for one friend
  EXPECT_TRUE(sent.body["away_until"].is_string());
  EXPECT_TRUE(sent.body["visit_cooldown_until"].is_string());
  EXPECT_EQ(sent.body["travel_bonus_likes"], 6);
  EXPECT_EQ(sent.body["travel_bonus_subs"], 0);
  EXPECT_EQ(sent.body["travel_bonus_xp"], 150);

  // The sender is away and in cooldown.
  const auto anna_run = server.call("GET", "/api/runs/me", "", anna.token).body;
  EXPECT_EQ(anna_run["away_until"], sent.body["away_until"]);
  EXPECT_EQ(anna_run["visit_cooldown_until"], sent.body["visit_cooldown_until"]);
  auto again =
      server.call("POST", "/api/friends/send-visit", json{{"friend_run_id", host.id}}, anna.token);
  EXPECT_EQ(again.status, 429);
  EXPECT_GE(again.body["retry_after_seconds"].get<int>(), 449);
  EXPECT_TRUE(again.body["error"].is_string());
  auto pat = server.call("POST", "/api/runs/action", json{{"type", "pat"}}, anna.token);
  EXPECT_EQ(pat.status, 409);
  EXPECT_GE(pat.body["away_seconds_left"].get<int>(), 299);
  EXPECT_LE(pat.body["away_seconds_left"].get<int>(), 300);

  // The travel bonus waits in the sender's mailbox.
  const auto anna_mail = server.call("GET", "/api/mailbox", "", anna.token).body["items"];
  ASSERT_EQ(anna_mail.size(), 1u);
  EXPECT_EQ(anna_mail[0]["kind"], "visit_boost");
  EXPECT_EQ(anna_mail[0]["xp_boost"], 150);
  EXPECT_EQ(anna_mail[0]["sender_label"], "Hosti");

  // Carl sends too; the host takes one visit per claim.
  ASSERT_EQ(server
                .call("POST", "/api/friends/send-visit",
                      json{{"friend_run_id", host.id}, {"duration_preset", "long"}}, carl.token)
                .status,
            200);
  auto first = server.call("POST", "/api/friends/visit/claim", "", host.token);
  ASSERT_EQ(first.status, 200);
  const json visit = first.body["visit"];
  ASSERT_TRUE(visit.is_object());
  EXPECT_EQ(visit["guest"]["run_id"], anna.id);
  EXPECT_EQ(visit["guest"]["pet_name"], "Anna");
  EXPECT_EQ(visit["duration_seconds"], 300);
  EXPECT_EQ(visit["message"], "Hallo Hosti");
  EXPECT_EQ(visit["likes_exchanged"], 6);
  EXPECT_EQ(visit["subs_exchanged"], 0);
  EXPECT_EQ(visit["xp_gained"], 150);
  EXPECT_EQ(visit["xp"], 150);
  EXPECT_EQ(visit["level"], 2);

  server.call("PATCH", "/api/runs/privacy", json{{"max_guests", 2}}, host.token);
  auto second = claim(server, host);
  ASSERT_TRUE(second.is_object());
  EXPECT_EQ(second["guest"]["run_id"], carl.id);
  EXPECT_EQ(second["likes_exchanged"], 10);
  EXPECT_EQ(second["subs_exchanged"], 1);
  EXPECT_EQ(second["xp_gained"], 400);
  EXPECT_EQ(second["xp"], 550);
  EXPECT_TRUE(claim(server, host).is_null());

  // Exchanged likes and subs count for the host; the message lies in its mailbox.
  const auto host_run = server.call("GET", "/api/runs/me", "", host.token).body;
  EXPECT_EQ(host_run["likes_given"], 16);
  EXPECT_EQ(host_run["subs_given"], 1);
  const auto host_mail = server.call("GET", "/api/mailbox", "", host.token).body["items"];
  ASSERT_EQ(host_mail.size(), 1u);
  EXPECT_EQ(host_mail[0]["kind"], "visit_greeting");
  EXPECT_EQ(host_mail[0]["payload"], "Hallo Hosti");
  EXPECT_EQ(host_mail[0]["sender_label"], "Anna");

  // Collecting the travel bonus credits the sender.
  auto collected = server.call("POST", "/api/mailbox/collect", "", anna.token);
  EXPECT_EQ(collected.body["xp_gained"], 150);
  EXPECT_EQ(collected.body["likes_gained"], 6);
}

// The overlay claims only while it has room for a guest: a claim while a
// guest's visit is still running means the user sent that guest home.
TEST_F(GameServerVisits, a_guest_sent_home_frees_its_slot_for_the_next_claim) {
  const Pet host = hatched_pet(server, "Hosti");
  const Pet first = hatched_pet(server, "Erste");
  const Pet second = hatched_pet(server, "Zweite");
  befriend(server, first, host);
  befriend(server, second, host);
  server.call("PATCH", "/api/runs/privacy", json{{"max_guests", 1}}, host.token);
  for (const Pet& guest : {first, second}) {
    ASSERT_EQ(server
                  .call("POST", "/api/friends/send-visit",
                        json{{"friend_run_id", host.id}, {"duration_preset", "long"}}, guest.token)
                  .status,
              200);
  }
  EXPECT_EQ(claim(server, host)["guest"]["run_id"], first.id);
  // Not after the first visit's ten minutes: at once.
  EXPECT_EQ(claim(server, host)["guest"]["run_id"], second.id);
  EXPECT_TRUE(claim(server, host).is_null());

  // Closed doors hand out nothing, even with a visit waiting.
  ASSERT_EQ(
      server.call("POST", "/api/friends/send-visit", json{{"friend_run_id", first.id}}, host.token)
          .status,
      200);
  server.call("PATCH", "/api/runs/privacy", json{{"max_guests", 0}}, first.token);
  EXPECT_TRUE(claim(server, first).is_null());
}

TEST_F(GameServerVisits, visit_mail_obeys_the_mailbox_cap) {
  const Pet host = hatched_pet(server, "Voll");
  const Pet guest = hatched_pet(server, "Gast");
  befriend(server, guest, host);
  fill_mailbox(server, host.id, 200);

  // The greeting finds no room; the visit still brings its message.
  ASSERT_EQ(server
                .call("POST", "/api/friends/send-visit",
                      json{{"friend_run_id", host.id}, {"message", "Hallo du"}}, guest.token)
                .status,
            200);
  EXPECT_EQ(mailbox_size(server, host), 200u);
  auto visit = claim(server, host);
  ASSERT_TRUE(visit.is_object());
  EXPECT_EQ(visit["message"], "Hallo du");

  // A sender whose own mailbox is full has no room for the travel bonus.
  auto refused =
      server.call("POST", "/api/friends/send-visit", json{{"friend_run_id", guest.id}}, host.token);
  EXPECT_EQ(refused.status, 409);
  EXPECT_EQ(refused.body["error"], "Dein Briefkasten ist voll – hol zuerst deine Post ab.");
  EXPECT_EQ(mailbox_size(server, host), 200u);
  EXPECT_TRUE(server.call("GET", "/api/runs/me", "", host.token).body["away_until"].is_null());
}

TEST_F(GameServerVisits, tour_to_all_friends_skips_closed_doors_and_scales_cooldown) {
  const Pet sender = hatched_pet(server, "Tourist");
  const Pet open1 = hatched_pet(server, "Eins");
  const Pet open2 = hatched_pet(server, "Zwei");
  const Pet closed = hatched_pet(server, "Zu");
  befriend(server, sender, open1);
  befriend(server, sender, open2);
  befriend(server, sender, closed);
  server.call("PATCH", "/api/runs/privacy", json{{"max_guests", 0}}, closed.token);

  auto sent =
      server.call("POST", "/api/friends/send-visit", json{{"friend_run_id", "all"}}, sender.token);
  ASSERT_EQ(sent.status, 200) << sent.body.dump();
  EXPECT_EQ(sent.body["duration_seconds"], 60);   // quick by default
  EXPECT_EQ(sent.body["cooldown_seconds"], 600);  // 300 + 2 × 150
  EXPECT_EQ(sent.body["travel_bonus_likes"], 4);
  EXPECT_EQ(sent.body["message"], "");
  for (const Pet& host : {open1, open2}) {
    auto visit = claim(server, host);
    ASSERT_TRUE(visit.is_object());
    EXPECT_EQ(visit["guest"]["run_id"], sender.id);
  }
  server.call("PATCH", "/api/runs/privacy", json{{"max_guests", 3}}, closed.token);
  EXPECT_TRUE(claim(server, closed).is_null());
}

TEST_F(GameServerVisits, send_visit_refusals) {
  const Pet sender = hatched_pet(server, "S");
  const Pet stranger = hatched_pet(server, "Fremd");
  // No friends yet.
  EXPECT_EQ(server.call("POST", "/api/friends/send-visit", "", sender.token).status, 409);
  EXPECT_EQ(server
                .call("POST", "/api/friends/send-visit", json{{"friend_run_id", stranger.id}},
                      sender.token)
                .status,
            404);
  befriend(server, sender, stranger);
  for (const json& bad : {json{{"duration_preset", "forever"}}, json{{"message", 12}},
                          json{{"message", std::string(121, 'm')}}, json{{"friend_run_id", 3}}}) {
    auto reply = server.call("POST", "/api/friends/send-visit", bad, sender.token);
    EXPECT_EQ(reply.status, 400) << bad.dump();
  }
  server.call("PATCH", "/api/runs/privacy", json{{"max_guests", 0}}, stranger.token);
  EXPECT_EQ(server
                .call("POST", "/api/friends/send-visit", json{{"friend_run_id", stranger.id}},
                      sender.token)
                .status,
            409);
  // An egg cannot travel.
  GameServerProcess slow({"--hatch-seconds", "600"});
  const json egg = create_run(slow);
  EXPECT_EQ(slow.call("POST", "/api/friends/send-visit", "", egg["run_token"]).status, 409);
}

// Characters that hide text or steer how it shows, as a client might put
// them into what ends up in another streamer's speech bubbles.
const ShownTextCase kHiddenInTexts[] = {
    {"right-to-left override", "Hallo \u202E!olleH"},
    {"zero-width space", "Hal\u200Blo"},
    {"left-to-right isolate", "\u2066Hallo\u2069"},
    {"byte order mark", "\uFEFFHallo"},
    {"tag letters", "Hallo\U000E0041\U000E0042"},
    {"escape sequence", "\x1b[2JHallo"},
    {"bell", "Hallo\a"},
    {"line break inside", "Hal\r\nlo"},
    {"line separator", "Hal\u2028lo"},
};

// Family, rainbow flag, flag of Scotland, heart with its style: emoji
// sequences join visible symbols.
constexpr const char* kEmojiText =
    "Hallo \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F3F3\uFE0F\u200D\U0001F308 "
    "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F \u2764\uFE0F";

TEST_F(GameServerVisits, mail_and_visit_texts_refuse_hidden_characters_and_keep_emoji) {
  const Pet guest = hatched_pet(server, "Gast");
  const Pet host = hatched_pet(server, "Wirt");
  befriend(server, guest, host);
  const std::string pub =
      server.call("GET", "/api/runs/me", "", host.token).body["privacy"]["pub_code"];
  // Each greeting from an address of its own: mail is limited per address.
  int address = 0;
  auto send_greeting = [&](const json& body) {
    return raw_exchange(server.port(), http_request("POST", "/api/mailbox/" + pub, body.dump()),
                        "127.0.6." + std::to_string(++address));
  };
  auto send_visit = [&](const std::string& message) {
    return server.call("POST", "/api/friends/send-visit",
                       json{{"friend_run_id", host.id}, {"message", message}}, guest.token);
  };
  auto expect_refused = [&](const ShownTextCase& refused, std::span<const char* const> fields) {
    SCOPED_TRACE(refused.what);
    for (const char* field : fields) {
      const auto reply = send_greeting(json{{"kind", "greeting"}, {field, refused.text}});
      EXPECT_EQ(reply.status, 400) << field;
      EXPECT_EQ(reply.json()["error"],
                "Gruß und Absender dürfen keine unsichtbaren Zeichen oder Steuerzeichen enthalten.")
          << field;
    }
    const auto visit = send_visit(refused.text);
    EXPECT_EQ(visit.status, 400);
    EXPECT_EQ(
        visit.body["error"],
        "Die Besuchs-Nachricht darf keine unsichtbaren Zeichen oder Steuerzeichen enthalten.");
  };
  constexpr std::array<const char*, 2> kBothFields = {"payload", "sender_label"};
  for (const auto& refused : kHiddenInTexts) {
    expect_refused(refused, kBothFields);
  }
  for (const auto& refused : kNoText) {
    expect_refused(refused, kBothFields);
  }
  // A letter under 60 marks is too long for a sender label.
  constexpr std::array<const char*, 1> kPayload = {"payload"};
  expect_refused({"a letter under 60 marks", letter_under_marks(60)}, kPayload);
  EXPECT_EQ(mailbox_size(server, host), 0u);
  EXPECT_TRUE(claim(server, host).is_null());

  ASSERT_EQ(send_greeting(
                json{{"kind", "greeting"}, {"payload", kEmojiText}, {"sender_label", kEmojiText}})
                .status,
            200);
  const json mail = server.call("GET", "/api/mailbox", "", host.token).body["items"][0];
  EXPECT_EQ(mail["payload"], kEmojiText);
  EXPECT_EQ(mail["sender_label"], kEmojiText);
  const auto visit = send_visit(kEmojiText);
  ASSERT_EQ(visit.status, 200) << visit.body;
  EXPECT_EQ(claim(server, host)["message"], kEmojiText);
}

struct ShowsNothingCase {
  const char* what;
  const char* text;
};

// Texts without a visible character: blanks of any width, glyph selectors
// and combining marks on their own.
const ShowsNothingCase kShowNothing[] = {
    {"ideographic space", "\u3000"},
    {"no-break space", "\u00A0"},
    {"blank Braille pattern", "\u2800"},
    {"emoji style selector", "\uFE0F"},
    {"variation selectors 1 to 3", "\uFE00\uFE01\uFE02"},
    {"supplementary selectors", "\U000E0100\U000E01EF"},
    {"Mongolian free variation selectors", "\u180B\u180C\u180D\u180F"},
    {"combining acute accent", "\u0301"},
    {"blanks, a selector and an accent", "\u3000\uFE0F\u2800\u0301"},
};

// A sender label of nothing visible is no name: the mail comes from
// "Anonym". A greeting or visit message of nothing visible is none: the
// host's pet makes small talk instead of an empty speech bubble.
TEST_F(GameServerVisits, labels_greetings_and_messages_that_show_nothing_count_as_empty) {
  const Pet host = hatched_pet(server, "Wirt");
  const std::string pub =
      server.call("GET", "/api/runs/me", "", host.token).body["privacy"]["pub_code"];
  int address = 0;
  auto send_greeting = [&](const json& body) {
    return raw_exchange(server.port(), http_request("POST", "/api/mailbox/" + pub, body.dump()),
                        "127.0.7." + std::to_string(++address));
  };
  int guests = 0;
  for (const auto& [what, text] : kShowNothing) {
    SCOPED_TRACE(what);
    ASSERT_EQ(
        send_greeting(json{{"kind", "greeting"}, {"payload", "Hallo"}, {"sender_label", text}})
            .status,
        200);
    ASSERT_EQ(send_greeting(json{{"kind", "greeting"}, {"payload", text}, {"sender_label", "Fan"}})
                  .status,
              200);
    const json mail = server.call("GET", "/api/mailbox", "", host.token).body["items"];
    ASSERT_GE(mail.size(), 2u);
    EXPECT_EQ(mail[mail.size() - 2]["sender_label"], "Anonym");
    EXPECT_EQ(mail[mail.size() - 2]["payload"], "Hallo");
    EXPECT_EQ(mail[mail.size() - 1]["sender_label"], "Fan");
    EXPECT_EQ(mail[mail.size() - 1]["payload"], "");

    // Each visit by a guest of its own: a pet waits out its cooldown.
    const Pet guest = hatched_pet(server, "Gast " + std::to_string(++guests));
    befriend(server, guest, host);
    const auto sent = server.call("POST", "/api/friends/send-visit",
                                  json{{"friend_run_id", host.id}, {"message", text}}, guest.token);
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.body["message"], "");
    const json visit = claim(server, host);
    ASSERT_TRUE(visit.is_object());
    EXPECT_EQ(visit["message"], "");
  }
  // No visit left an empty greeting either.
  for (const json& item : server.call("GET", "/api/mailbox", "", host.token).body["items"]) {
    EXPECT_NE(item["kind"], "visit_greeting") << item;
  }
}

// Words of many languages keep what their writing needs in greetings,
// labels and visit messages: Persian its non-joiners, the Indic scripts
// their joiners beside a virama, letters their marks, emoji their sequences.
TEST_F(GameServerVisits, texts_keep_what_the_words_of_every_script_need) {
  const Pet host = hatched_pet(server, "Wirt");
  const std::string pub =
      server.call("GET", "/api/runs/me", "", host.token).body["privacy"]["pub_code"];
  auto last_mail = [&] {
    const json mail = server.call("GET", "/api/mailbox", "", host.token).body["items"];
    return mail.empty() ? json() : mail.back();
  };
  // Each greeting from an address of its own, as mail is limited per
  // address; each visit by a guest of its own, as a pet waits out its
  // cooldown, made at that address too.
  int address = 0;
  for (const auto& [what, word] : kRealWords) {
    SCOPED_TRACE(what);
    const std::string from = "127.0.8." + std::to_string(++address);
    const json greeting = {{"kind", "greeting"}, {"payload", word}, {"sender_label", word}};
    ASSERT_EQ(raw_exchange(server.port(),
                           http_request("POST", "/api/mailbox/" + pub, greeting.dump()), from)
                  .status,
              200);
    EXPECT_EQ(last_mail()["payload"], word);
    EXPECT_EQ(last_mail()["sender_label"], word);

    const Pet guest = hatched_pet(server, "Gast " + std::to_string(address), from);
    befriend(server, guest, host);
    const auto sent = server.call("POST", "/api/friends/send-visit",
                                  json{{"friend_run_id", host.id}, {"message", word}}, guest.token);
    ASSERT_EQ(sent.status, 200) << sent.body;
    EXPECT_EQ(sent.body["message"], word);
    EXPECT_EQ(last_mail()["kind"], "visit_greeting");
    EXPECT_EQ(last_mail()["payload"], word);
    EXPECT_EQ(claim(server, host)["message"], word);
  }
}

}  // namespace
}  // namespace vesk::testing
