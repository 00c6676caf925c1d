// The held-back memory on its own: its blocks, a whole game request served
// from it while malloc has nothing, and the HTTP layer refusing a request
// the free part could not carry. This program's operator new falls back on
// the held-back memory as the server's does, and can be told that malloc
// has nothing left for the calling thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game_http.h"
#include "held_back_memory.h"
#include "http_server.h"
#include "raw_http.h"
#include "sqlite_store.h"
#include "temp_folder.h"

namespace {

// malloc has nothing left for this thread.
thread_local bool t_malloc_empty = false;
// Allocations of this thread served from the held-back memory.
thread_local int t_drawn = 0;

}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  const size_t asked = size == 0 ? 1 : size;
  if (!t_malloc_empty) {
    if (void* pointer = std::malloc(asked)) {
      return pointer;
    }
  }
  if (vesk::game::may_draw_held_back()) {
    if (void* pointer = vesk::game::draw_held_back(asked)) {
      ++t_drawn;
      return pointer;
    }
  }
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* pointer) noexcept {
  if (vesk::game::is_held_back(pointer)) {
    vesk::game::return_held_back(pointer);
  } else {
    std::free(pointer);
  }
}

[[gnu::noinline]] void operator delete(void* pointer, std::size_t) noexcept {
  operator delete(pointer);
}

namespace vesk::game {
namespace {

using nlohmann::json;

constexpr size_t kRequestsHeldFor = 4;
constexpr size_t kBlockBytes = 4 * 1024 * 1024;

// Held back once for the whole program, as the server does at start.
size_t held_back_bytes() {
  static const size_t bytes = [] {
    if (!hold_back_memory(kRequestsHeldFor * kHeldBackPerRequestBytes)) {
      throw std::runtime_error("no memory to hold back");
    }
    return held_back_free_bytes();
  }();
  return bytes;
}

// malloc finds nothing for this thread while one lives.
struct MallocEmpty {
  MallocEmpty() { t_malloc_empty = true; }
  ~MallocEmpty() { t_malloc_empty = false; }
};

TEST(HeldBackMemory, blocks_are_aligned_apart_and_whole_again_once_all_come_back) {
  const size_t whole = held_back_bytes();
  std::vector<std::pair<unsigned char*, size_t>> drawn;
  // Sizes that split blocks down to the smallest and up to nearly a whole one.
  for (size_t size : {1, 48, 49, 1000, 4096, 70000, 1000000, 3, 200000, 17}) {
    auto* block = static_cast<unsigned char*>(draw_held_back(size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
    EXPECT_TRUE(is_held_back(block));
    std::memset(block, static_cast<int>(drawn.size() + 1), size);
    drawn.emplace_back(block, size);
  }
  EXPECT_LT(held_back_free_bytes(), whole);
  // Each block still holds what was written into it: none overlaps another.
  for (size_t i = 0; i < drawn.size(); ++i) {
    const auto [block, size] = drawn[i];
    EXPECT_TRUE(std::all_of(block, block + size, [&](unsigned char c) { return c == i + 1; }));
  }
  for (const auto& [block, size] : drawn) {
    return_held_back(block);
  }
  EXPECT_EQ(held_back_free_bytes(), whole);
  // Joined again: every block as large as a block can be.
  std::vector<void*> largest;
  for (size_t i = 0; i < whole / kBlockBytes; ++i) {
    largest.push_back(draw_held_back(kBlockBytes - alignof(std::max_align_t)));
    ASSERT_NE(largest.back(), nullptr) << i;
  }
  EXPECT_EQ(draw_held_back(1), nullptr);
  for (void* block : largest) {
    return_held_back(block);
  }
  EXPECT_EQ(held_back_free_bytes(), whole);
}

TEST(HeldBackMemory, only_a_thread_inside_a_draw_is_served_from_it) {
  const size_t whole = held_back_bytes();
  MallocEmpty empty;
  EXPECT_THROW((void)new std::string(100, 'x'), std::bad_alloc);
  {
    HeldBackDraw draw;
    auto text = std::make_unique<std::string>(100, 'x');
    EXPECT_TRUE(is_held_back(text.get()));
  }
  EXPECT_EQ(held_back_free_bytes(), whole);
}

// A game request, with the body the server reads and the reply it builds,
// and what it should answer when served in full.
struct GameRequestCase {
  const char* what;
  const char* method;
  const char* target;
  std::string body;
  std::function<void(const json& reply)> check;
};

void PrintTo(const GameRequestCase& c, std::ostream* out) {
  *out << c.what;
}

json full_item_list() {
  json items = json::array();
  for (int i = 0; i < 24; ++i) {
    items.push_back({{"item_id", "item-" + std::to_string(i)}, {"x", 5 + i}, {"y", 50}});
  }
  return items;
}

class HeldBackGameRequest : public ::testing::TestWithParam<GameRequestCase> {};

// Every allocation the request's own work makes finds malloc empty: the
// JSON it builds and takes apart, the store's rows and the reply all come
// from the held-back memory, and the request is answered in full. It keeps
// none of it: what the store keeps of a request's first run (a prepared
// statement) stays the same over the next. (The database's own memory is
// SQLite's malloc, not this.)
TEST_P(HeldBackGameRequest, is_answered_in_full_while_malloc_has_nothing) {
  testing::TempFolder folder;
  auto store = SqliteStore::open(folder.path() / "game.sqlite3");
  ASSERT_TRUE(store) << store.error();
  GameContext game{**store, GameSettings{}};
  HttpRequest create{"POST", "/api/runs", {}, {}, {}, {}, "127.0.0.1"};
  const json run = json::parse(answer_game_request(game, create).body);
  HttpRequest request{
      GetParam().method, GetParam().target, "Bearer " + run["run_token"].get<std::string>(), {}, {},
      GetParam().body,   "127.0.0.1"};
  ASSERT_EQ(answer_game_request(game, request).status, 200);

  std::vector<size_t> free_after;
  for (int round = 0; round < 2; ++round) {
    std::optional<HttpResponse> response;
    t_drawn = 0;
    {
      HeldBackDraw draw;
      MallocEmpty empty;
      response.emplace(answer_game_request(game, request));
    }
    EXPECT_GT(t_drawn, 0);
    ASSERT_EQ(response->status, 200) << response->body;
    if (round == 1) {
      GetParam().check(json::parse(response->body));
    }
    response.reset();
    free_after.push_back(held_back_free_bytes());
  }
  EXPECT_EQ(free_after[1], free_after[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, HeldBackGameRequest,
    ::testing::Values(GameRequestCase{"item list", "PATCH", "/api/runs/items",
                                      json{{"items", full_item_list()}}.dump(),
                                      [](const json& reply) {
                                        ASSERT_EQ(reply["equipped_items"].size(), 24u);
                                        EXPECT_EQ(reply["equipped_items"][23]["item_id"],
                                                  "item-23");
                                      }},
                      GameRequestCase{"pat", "POST", "/api/runs/action", R"({"type":"pat"})",
                                      [](const json& reply) { EXPECT_EQ(reply["xp"], 30); }},
                      GameRequestCase{
                          "run record", "GET", "/api/runs/me", "",
                          [](const json& reply) { EXPECT_EQ(reply["status"], "egg"); }}));

// A request the free part could not carry beside those running is refused
// for want of memory before its handler reads it; once the memory is free
// again, requests are served as ever.
TEST(HeldBackMemory, a_request_it_could_not_carry_is_refused_503) {
  const size_t whole = held_back_bytes();
  HttpServerSettings settings;
  settings.io_threads = 1;
  settings.worker_threads = 2;
  std::atomic<int> served{0};
  auto bound = HttpServer::bind(settings, [&](const HttpRequest& request) {
    if (request.refusal == HttpRefusal::OutOfMemory) {
      return HttpResponse{503, "busy", {}};
    }
    ++served;
    return HttpResponse{200, "fine", {}};
  });
  ASSERT_TRUE(bound) << bound.error();
  auto& server = **bound;
  std::thread serving([&] { server.run(); });

  // Drawn on until less than one request's share is free.
  std::vector<void*> drawn;
  while (held_back_free_bytes() >= kHeldBackPerRequestBytes) {
    drawn.push_back(draw_held_back(kHeldBackPerRequestBytes / 4));
    ASSERT_NE(drawn.back(), nullptr);
  }
  const auto refused = testing::raw_exchange(server.port(), testing::http_request("GET", "/x"));
  EXPECT_EQ(refused.status, 503);
  EXPECT_EQ(served, 0);
  for (void* block : drawn) {
    return_held_back(block);
  }
  EXPECT_EQ(held_back_free_bytes(), whole);
  const auto fine = testing::raw_exchange(server.port(), testing::http_request("GET", "/x"));
  EXPECT_EQ(fine.status, 200);
  EXPECT_EQ(served, 1);
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace vesk::game
