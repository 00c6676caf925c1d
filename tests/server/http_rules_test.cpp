// HTTP rules of the game server: CORS, malformed and oversized bodies,
// unknown routes, JSON error bodies and the update endpoint.
#include <gtest/gtest.h>

#include <fstream>

#include "game_server_process.h"
#include "raw_http.h"

namespace vesk::testing {
namespace {

using nlohmann::json;

TEST(GameServerHttp, preflight_allows_the_pages_origins_with_patch_delete_and_headers) {
  GameServerProcess server;
  for (const char* origin : {"app://localhost", "http://127.0.0.1:4815", "http://localhost:4815"}) {
    for (const char* method : {"PATCH", "DELETE"}) {
      auto reply = server.call("OPTIONS", "/api/runs/name", "", "",
                               {{"Origin", origin},
                                {"Access-Control-Request-Method", method},
                                {"Access-Control-Request-Headers", "authorization, content-type"}});
      ASSERT_GE(reply.status, 200) << origin;
      EXPECT_LT(reply.status, 300) << origin;
      auto header = [&](const char* name) {
        auto found = reply.headers.find(name);
        return found == reply.headers.end() ? std::string() : found->second;
      };
      EXPECT_EQ(header("Access-Control-Allow-Origin"), origin);
      EXPECT_NE(header("Access-Control-Allow-Methods").find(method), std::string::npos);
      EXPECT_NE(header("Access-Control-Allow-Headers").find("Authorization"), std::string::npos);
      EXPECT_NE(header("Access-Control-Allow-Headers").find("Content-Type"), std::string::npos);
    }
  }
  // Ordinary replies and errors carry the origin too; foreign origins get nothing.
  auto ranking = server.call("GET", "/api/ranking", "", "", {{"Origin", "app://localhost"}});
  EXPECT_EQ(ranking.headers.count("Access-Control-Allow-Origin"), 1u);
  auto refused = server.call("GET", "/api/runs/me", "", "", {{"Origin", "app://localhost"}});
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.headers.count("Access-Control-Allow-Origin"), 1u);
  // A cached refusal would hide the next run from the pages: nothing is cacheable.
  for (const auto* reply : {&ranking, &refused}) {
    auto it = reply->headers.find("Cache-Control");
    ASSERT_NE(it, reply->headers.end());
    EXPECT_EQ(it->second, "no-store");
  }
  auto foreign =
      server.call("OPTIONS", "/api/runs/name", "", "",
                  {{"Origin", "https://evil.example"}, {"Access-Control-Request-Method", "PATCH"}});
  EXPECT_EQ(foreign.headers.count("Access-Control-Allow-Origin"), 0u);
}

struct BadBodyCase {
  const char* method;
  const char* path;
  const char* body;
};

void PrintTo(const BadBodyCase& c, std::ostream* out) {
  *out << c.method << " " << c.path << " " << ::testing::PrintToString(std::string(c.body));
}

class GameServerBadBodies : public ::testing::TestWithParam<BadBodyCase> {};

TEST_P(GameServerBadBodies, malformed_or_mistyped_body_is_a_400_with_german_error) {
  static GameServerProcess server;
  static const std::string token = create_run(server)["run_token"];
  static const std::string pub =
      server.call("GET", "/api/runs/me", "", token).body["privacy"]["pub_code"];
  std::string path = GetParam().path;
  if (path == "/api/mailbox/PUB") {
    path = "/api/mailbox/" + pub;
  }
  auto reply = server.call(GetParam().method, path, std::string(GetParam().body), token);
  EXPECT_EQ(reply.status, 400) << path << " " << GetParam().body;
  ASSERT_TRUE(reply.body.is_object());
  EXPECT_FALSE(reply.body["error"].get<std::string>().empty());
  // The server still answers afterwards.
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).status, 200);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, GameServerBadBodies,
    ::testing::Values(BadBodyCase{"POST", "/api/runs/action", "{\"type\":"},
                      BadBodyCase{"POST", "/api/runs/action", "\"pat\""},
                      BadBodyCase{"POST", "/api/runs/action", "[1,2]"},
                      BadBodyCase{"POST", "/api/runs/action", "{\"type\":null}"},
                      BadBodyCase{"POST", "/api/runs/action", "\xff\xfe"},
                      BadBodyCase{"POST", "/api/runs/action", "{\"type\":\"\xff\"}"},
                      BadBodyCase{"PATCH", "/api/runs/name", "{\"pet_name\":[]}"},
                      BadBodyCase{"PATCH", "/api/runs/name", "null"},
                      BadBodyCase{"PATCH", "/api/runs/items", "{\"items\":{}}"},
                      BadBodyCase{"PATCH", "/api/runs/privacy", "{\"max_guests\":2.5}"},
                      BadBodyCase{"POST", "/api/runs/codes/rotate", "{\"target\":[\"pub\"]}"},
                      BadBodyCase{"POST", "/api/runs/recover", "{\"recovery_secret\":{}}"},
                      BadBodyCase{"POST", "/api/mailbox/PUB", "{\"kind\":\"like\",\"payload\":1}"},
                      BadBodyCase{"POST", "/api/friends/connect", "{\"friend_code\":12}"},
                      BadBodyCase{"POST", "/api/friends/send-visit", "{\"duration_preset\":5}"},
                      BadBodyCase{"POST", "/api/friends/send-visit", "nope"},
                      // Texts that are kept hold no NUL character, on any store.
                      BadBodyCase{"PATCH", "/api/runs/name", "{\"pet_name\":\"Ki\\u0000ra\"}"},
                      BadBodyCase{"POST", "/api/mailbox/PUB",
                                  "{\"kind\":\"greeting\",\"payload\":\"Hallo\\u0000\"}"},
                      BadBodyCase{"POST", "/api/mailbox/PUB",
                                  "{\"kind\":\"like\",\"sender_label\":\"A\\u0000B\"}"},
                      BadBodyCase{"POST", "/api/friends/send-visit",
                                  "{\"message\":\"Hallo\\u0000\"}"}));

// No code or id holds a NUL character: asking for one finds nothing.
TEST(GameServerHttp, codes_and_ids_with_a_nul_character_find_nothing) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  EXPECT_EQ(server.call("GET", "/api/visit/PUB-%00AB").status, 404);
  EXPECT_EQ(server.call("POST", "/api/mailbox/PUB-%00AB", R"({"kind":"like"})").status, 404);
  EXPECT_EQ(server.call("POST", "/api/friends/connect", R"({"friend_code":"FRD-\u0000AB"})", token)
                .status,
            404);
  EXPECT_EQ(server.call("DELETE", "/api/friends/ab%00cd", "", token).status, 404);
  EXPECT_EQ(server.error_log(), "");
}

TEST(GameServerHttp, oversized_body_is_a_400_and_the_server_lives_on) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const std::string huge = "{\"pet_name\":\"" + std::string(200 * 1024, 'a') + "\"}";
  auto reply = server.call("PATCH", "/api/runs/name", huge, token);
  EXPECT_EQ(reply.status, 400);
  ASSERT_TRUE(reply.body.is_object());
  EXPECT_TRUE(reply.body["error"].is_string());
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).status, 200);
}

TEST(GameServerHttp, chunked_body_is_cut_off_at_the_cap_while_it_arrives) {
  GameServerProcess server;
  const std::string token = create_run(server)["run_token"];
  const int fd = connect_from(server.port(), "127.0.0.1");
  ASSERT_GE(fd, 0);
  const std::string head =
      "PATCH /api/runs/name HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
      "\r\nTransfer-Encoding: chunked\r\n\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  // 16 MiB offered in 16 KiB chunks, never finished; the server stops reading early.
  const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
  for (int i = 0; i < 1024; ++i) {
    if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
      break;
    }
  }
  const RawReply reply = parse_reply(read_all(fd, std::chrono::seconds(10)));
  close(fd);
  EXPECT_EQ(reply.status, 400);
  EXPECT_EQ(reply.json()["error"], "Ungültige Anfrage: der Inhalt ist zu groß.");
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).status, 200);
}

struct FramingCase {
  const char* what;
  std::string head;  // request line and headers up to the blank line, without Connection
  const char* body;
  int status;
};

void PrintTo(const FramingCase& c, std::ostream* out) {
  *out << c.what;
}

class GameServerFraming : public ::testing::TestWithParam<FramingCase> {};

TEST_P(GameServerFraming, ambiguous_framing_and_nul_bytes_are_refused) {
  static GameServerProcess server;
  static const std::string token = create_run(server)["run_token"];
  std::string head = GetParam().head;
  if (const size_t mark = head.find("{token}"); mark != std::string::npos) {
    head.replace(mark, 7, token);
  }
  const std::string request = "POST /api/runs/action HTTP/1.1\r\nHost: 127.0.0.1\r\n" + head +
                              "Connection: close\r\n\r\n" + GetParam().body;
  const RawReply reply = raw_exchange(server.port(), request);
  EXPECT_EQ(reply.status, GetParam().status);
  if (reply.status == 400) {
    EXPECT_EQ(reply.json()["error"], "Ungültige Anfrage.");
  }
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Requests, GameServerFraming,
    ::testing::Values(
        FramingCase{"one length", "Authorization: Bearer {token}\r\nContent-Length: 14\r\n",
                    R"({"type":"pat"})", 200},
        FramingCase{"two lengths",
                    "Authorization: Bearer {token}\r\nContent-Length: 14\r\nContent-Length: 15\r\n",
                    R"({"type":"pat"}  )", 400},
        FramingCase{"length, then chunks",
                    "Authorization: Bearer {token}\r\nContent-Length: 14\r\nTransfer-Encoding: "
                    "chunked\r\n",
                    "e\r\n{\"type\":\"pat\"}\r\n0\r\n\r\n", 400},
        FramingCase{
            "chunks, then length",
            "Authorization: Bearer {token}\r\nTransfer-Encoding: chunked\r\nContent-Length: "
            "14\r\n",
            "e\r\n{\"type\":\"pat\"}\r\n0\r\n\r\n", 400},
        FramingCase{"nul after the token",
                    "Authorization: Bearer {token}\0junk\r\nContent-Length: 14\r\n"s,
                    R"({"type":"pat"})", 400}));

TEST(GameServerHttp, range_is_ignored_replies_come_whole) {
  GameServerProcess server;
  const auto whole = server.call("GET", "/api/texts/visit");
  for (const char* range : {"bytes=0-9", "bytes=0-9,0-9,0-9,0-9", "bytes=-5"}) {
    const RawReply texts = raw_exchange(
        server.port(), http_request("GET", "/api/texts/visit", "", "", {{"Range", range}}));
    EXPECT_EQ(texts.status, 200) << range;
    EXPECT_EQ(texts.headers.count("content-range"), 0u) << range;
    EXPECT_EQ(texts.json(), whole.body) << range;
  }
  const RawReply refusal = raw_exchange(
      server.port(), http_request("GET", "/api/runs/me", "", "", {{"Range", "bytes=0-4"}}));
  EXPECT_EQ(refusal.status, 401);
  EXPECT_EQ(refusal.json()["error"], "Anmeldung fehlt: kein Token übermittelt.");
}

TEST(GameServerHttp, a_failing_disk_answers_500_and_logs_one_line_with_its_cause) {
  // The database may grow to 256 KiB: a few dozen writes fill it.
  GameServerProcess server({}, 256 * 1024);
  const std::string token = create_run(server)["run_token"];
  int failures = 0;
  json failure;
  for (int i = 0; i < 300 && failures < 2; ++i) {
    auto reply = server.call("PATCH", "/api/runs/items", large_item_layout(i), token);
    if (reply.status == 500) {
      ++failures;
      failure = reply.body;
    }
  }
  ASSERT_EQ(failures, 2);
  EXPECT_EQ(failure["error"], "Interner Serverfehler – bitte später erneut versuchen.");
  const std::string log = server.error_log();
  size_t lines = 0;
  for (size_t at = log.find("PATCH /api/runs/items: "); at != std::string::npos;
       at = log.find("PATCH /api/runs/items: ", at + 1)) {
    ++lines;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_NE(line.find("File too large"), std::string::npos) << line;
  }
  EXPECT_EQ(lines, 2u) << log;
  EXPECT_EQ(log.find(token), std::string::npos);
  // Reads go on.
  EXPECT_EQ(server.call("GET", "/api/runs/me", "", token).status, 200);
}

TEST(GameServerHttp, unknown_routes_and_methods_answer_json_errors) {
  GameServerProcess server;
  auto unknown = server.call("GET", "/api/nothing");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_TRUE(unknown.body["error"].is_string());
  auto wrong_method = server.call("DELETE", "/api/ranking");
  EXPECT_EQ(wrong_method.status, 405);
  EXPECT_TRUE(wrong_method.body["error"].is_string());
  EXPECT_EQ(server.call("GET", "/api/visit/%zz").status, 400);
}

TEST(GameServerHttp, post_without_content_length_counts_as_empty_body) {
  GameServerProcess server;
  httplib::Client client("127.0.0.1", server.port());
  // A raw request the way curl -X POST sends it.
  httplib::Request request;
  request.method = "POST";
  request.path = "/api/runs";
  auto result = client.send(request);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 200);
  EXPECT_TRUE(json::parse(result->body).contains("run_token"));
}

class GameServerUpdates : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vesk-releases.XXXXXX";
    releases = mkdtemp(pattern);
    const auto folder = releases / "windows" / "x86_64";
    std::filesystem::create_directories(folder);
    write(folder / "0.1.21.json", R"({"version":"0.1.21","url":"https://x/a","signature":"s"})");
    write(
        folder / "0.1.22.json",
        R"({"version":"0.1.22","notes":"Neu","platforms":{"windows-x86_64":{"url":"https://x/b","signature":"t"}}})");
    write(folder / "0.1.22-beta.1.json",
          R"({"version":"0.1.22-beta.1","url":"u","signature":"s"})");
    write(folder / "broken.json", "{not json");
    server = std::make_unique<GameServerProcess>(
        std::vector<std::string>{"--releases", releases.string()});
  }
  void TearDown() override {
    server.reset();
    std::filesystem::remove_all(releases);
  }
  static void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
  }

  std::filesystem::path releases;
  std::unique_ptr<GameServerProcess> server;
};

TEST_F(GameServerUpdates, newest_manifest_only_when_newer_than_the_running_version) {
  auto update = server->call("GET", "/api/updates/windows/x86_64/0.1.21");
  ASSERT_EQ(update.status, 200);
  EXPECT_EQ(update.body["version"], "0.1.22");
  EXPECT_EQ(update.body["notes"], "Neu");
  EXPECT_EQ(update.body["platforms"]["windows-x86_64"]["url"], "https://x/b");

  EXPECT_EQ(server->call("GET", "/api/updates/windows/x86_64/0.1.22-beta.1").status, 200);
  EXPECT_EQ(server->call("GET", "/api/updates/windows/x86_64/0.1.22").status, 204);
  EXPECT_EQ(server->call("GET", "/api/updates/windows/x86_64/1.0.0").status, 204);
  EXPECT_EQ(server->call("GET", "/api/updates/linux/x86_64/0.1.0").status, 204);
  EXPECT_EQ(server->call("GET", "/api/updates/windows/x86_64/banana").status, 400);
  EXPECT_EQ(server->call("GET", "/api/updates/..%2F..%2Fetc/x86_64/0.1.0").status, 400);
}

}  // namespace
}  // namespace vesk::testing
