// The most memory one game-server request holds at once, route by route:
// each request runs through the server's handler on this thread against a
// SQLite store in a temporary folder, with the largest bodies the server
// takes (a full item list, 64 KB bodies of 2,047 values) and the largest
// replies (a full mailbox, 50 friends, a full ranking). The figure is the
// peak of what this program's operator new handed out and was not given back
// yet, above what was out when the request began; the database's own memory
// (SQLite's malloc) is not in it. The server holds back memory for each
// request that may run at once from this figure (server/held_back_memory.h).
//
//   build/linux/bench/bench_server_request_memory
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "game_http.h"
#include "held_back_memory.h"
#include "sqlite_store.h"

namespace {

thread_local size_t t_live_bytes = 0;
thread_local size_t t_peak_bytes = 0;

// Each block carries its size in front of it.
constexpr size_t kSizeHeader = alignof(std::max_align_t);

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + kSizeHeader));
  if (!block) {
    throw std::bad_alloc();
  }
  *reinterpret_cast<size_t*>(block) = size;
  t_live_bytes += size;
  t_peak_bytes = std::max(t_peak_bytes, t_live_bytes);
  return block + kSizeHeader;
}

[[gnu::noinline]] void operator delete(void* pointer) noexcept {
  if (!pointer) {
    return;
  }
  auto* block = static_cast<unsigned char*>(pointer) - kSizeHeader;
  t_live_bytes -= std::min(t_live_bytes, *reinterpret_cast<size_t*>(block));
  std::free(block);
}

[[gnu::noinline]] void operator delete(void* pointer, std::size_t) noexcept {
  operator delete(pointer);
}

namespace {

using namespace vesk::game;
using nlohmann::json;

struct Measured {
  int status = 0;
  size_t peak_bytes = 0;
  json body;
};

Measured measure(GameContext& game, const std::string& method, const std::string& target,
                 const std::string& body = {}, const std::string& token = {}) {
  HttpRequest request;
  request.method = method;
  request.target = target;
  request.body = body;
  request.authorization = token.empty() ? std::string() : "Bearer " + token;
  request.peer_address = "127.0.0.1";
  const size_t before = t_live_bytes;
  t_peak_bytes = t_live_bytes;
  Measured measured;
  {
    HttpResponse response = answer_game_request(game, request);
    measured.status = response.status;
    measured.body = json::parse(response.body, nullptr, false);
  }
  measured.peak_bytes = t_peak_bytes - before;
  return measured;
}

json ok_body(GameContext& game, const std::string& method, const std::string& target,
             const std::string& body = {}, const std::string& token = {}) {
  Measured measured = measure(game, method, target, body, token);
  if (measured.status != 200) {
    std::cerr << method << " " << target << ": " << measured.status << " " << measured.body.dump()
              << "\n";
    std::exit(1);
  }
  return measured.body;
}

// The largest item list the server stores: 24 items, every key, long ids.
std::string full_items_body() {
  json items = json::array();
  for (int i = 0; i < 24; ++i) {
    std::string id = "item-" + std::to_string(i);
    id.resize(64, 'x');
    items.push_back({{"item_id", id},
                     {"x", 50.25},
                     {"y", 12.5},
                     {"scale", 1.25},
                     {"rotation", -170.5},
                     {"z", 25},
                     {"flip_x", true}});
  }
  return json{{"items", items}}.dump();
}

// Just under 64 KB and 2,048 values: 1,023 objects of one member each, the
// most members the bounds let through, under a key every route ignores.
std::string widest_body() {
  std::string body = R"({"ignored":[)";
  const size_t key_chars = 55;
  for (int i = 0; i < 1023; ++i) {
    std::string key = std::to_string(i);
    key.resize(key_chars, 'k');
    body += (i == 0 ? "{\"" : ",{\"") + key + "\":1}";
  }
  return body + "]}";
}

// One string of just under 64 KB.
std::string longest_text_body() {
  return R"({"ignored":")" + std::string(64 * 1024 - 32, 'x') + "\"}";
}

}  // namespace

int main() {
  const auto folder =
      std::filesystem::temp_directory_path() / ("bench-request-memory-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  auto store = SqliteStore::open(folder / "game.sqlite3");
  if (!store) {
    std::cerr << store.error() << "\n";
    return 1;
  }
  GameContext game{**store, GameSettings{{}, 0, {}}};
  // The set-up makes many runs, friends and mail from one address.
  for (Allowance* allowance :
       {&game.limits.create_run, &game.limits.recover, &game.limits.mailbox_send,
        &game.limits.code_lookup, &game.limits.friend_connect_by_address,
        &game.limits.friend_connect, &game.limits.mailbox_receive, &game.limits.action}) {
    allowance->limit.burst = 1'000'000;
  }

  const json caller = ok_body(game, "POST", "/api/runs");
  const std::string token = caller["run_token"];
  const std::string pub_code =
      ok_body(game, "GET", "/api/runs/me", {}, token)["privacy"]["pub_code"];
  // 50 friends, the most a run has, each with a full item list and a name.
  const std::string items = full_items_body();
  std::string friend_id;
  for (int i = 0; i < 50; ++i) {
    const json other = ok_body(game, "POST", "/api/runs");
    const std::string other_token = other["run_token"];
    friend_id = other["run_id"];
    ok_body(game, "PATCH", "/api/runs/items", items, other_token);
    ok_body(game, "PATCH", "/api/runs/name", json{{"pet_name", std::string(32, 'N')}}.dump(),
            other_token);
    const std::string code =
        ok_body(game, "GET", "/api/runs/me", {}, other_token)["privacy"]["friend_code"];
    ok_body(game, "POST", "/api/friends/connect", json{{"friend_code", code}}.dump(), token);
  }
  // More runs than the ranking shows.
  for (int i = 0; i < 60; ++i) {
    ok_body(game, "POST", "/api/runs");
  }
  // A full mailbox of the longest greetings.
  const std::string greeting =
      json{{"kind", "greeting"}, {"payload", std::string(280, 'g')}, {"sender_label", "S"}}.dump();
  for (int i = 0; i < 199; ++i) {
    ok_body(game, "POST", "/api/mailbox/" + pub_code, greeting);
  }

  struct Route {
    const char* method;
    std::string target;
    std::string body;
  };
  const std::vector<Route> routes = {
      {"GET", "/api/runs/me", {}},
      {"GET", "/api/mailbox", {}},
      {"GET", "/api/friends/snapshots", {}},
      {"GET", "/api/ranking", {}},
      {"GET", "/api/hall-of-fame", {}},
      {"GET", "/api/visit/" + pub_code, {}},
      {"GET", "/api/texts/visit", {}},
      {"PATCH", "/api/runs/items", items},
      {"PATCH", "/api/runs/name", json{{"pet_name", std::string(32, 'n')}}.dump()},
      {"POST", "/api/runs/heartbeat", "{}"},
      {"POST", "/api/runs/action", R"({"type":"pat"})"},
      {"PATCH", "/api/runs/privacy", R"({"ranking_visibility":"anon","max_guests":3})"},
      {"POST", "/api/runs/codes/rotate", R"({"target":"friend"})"},
      {"POST", "/api/mailbox/" + pub_code, greeting},
      {"POST", "/api/mailbox/collect", {}},
      {"POST", "/api/friends/send-visit", "{}"},
      {"POST", "/api/friends/visit/claim", {}},
      {"DELETE", "/api/friends/" + friend_id, {}},
      {"POST", "/api/runs", {}},
      {"POST", "/api/runs/kill", {}},
  };
  const std::string widest = widest_body();
  const std::string longest = longest_text_body();
  size_t most = 0;
  std::cout << std::left << std::setw(36) << "route" << std::right << std::setw(8) << "status"
            << std::setw(12) << "KiB" << std::setw(16) << "widest KiB" << std::setw(16)
            << "longest KiB"
            << "\n";
  for (const Route& route : routes) {
    const Measured real = measure(game, route.method, route.target, route.body, token);
    std::cout << std::left << std::setw(36) << (std::string(route.method) + " " + route.target)
              << std::right << std::setw(8) << real.status << std::setw(12)
              << real.peak_bytes / 1024;
    most = std::max(most, real.peak_bytes);
    if (route.method != std::string("GET")) {
      const Measured wide = measure(game, route.method, route.target, widest, token);
      const Measured text = measure(game, route.method, route.target, longest, token);
      std::cout << std::setw(16) << wide.peak_bytes / 1024 << std::setw(16)
                << text.peak_bytes / 1024;
      most = std::max({most, wide.peak_bytes, text.peak_bytes});
    }
    std::cout << "\n";
  }
  std::cout << "most one request held: " << most / 1024
            << " KiB (held back per request: " << kHeldBackPerRequestBytes / 1024 << " KiB)\n";
  std::filesystem::remove_all(folder);
  return 0;
}
