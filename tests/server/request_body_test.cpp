// Request bodies and replies when memory runs out: the shape bounds a body
// is measured against before anything is built, and that neither building
// nor letting go of a body or a reply asks for memory while it unwinds or
// is destroyed. This program's operator new counts the allocations of the
// calling thread and can be told to fail them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>

#include "api_reply.h"
#include "error_texts.h"
#include "request_body.h"

namespace {

// The calling thread's allocations since the test reset the count.
thread_local int t_allocations = 0;
// How many more allocations may succeed; none: all of them.
thread_local std::optional<int> t_allowed;
// An allocation failed on purpose; those asked for after it succeed, counted.
thread_local bool t_failed = false;
thread_local int t_asked_after_failure = 0;

}  // namespace

// Not inlined into its callers: the compiler would take the malloc and
// free inside for a mismatch with new and delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++t_allocations;
  if (t_allowed && *t_allowed == 0) {
    if (t_failed) {
      ++t_asked_after_failure;
    } else {
      t_failed = true;
      throw std::bad_alloc();
    }
  } else if (t_allowed) {
    --*t_allowed;
  }
  if (void* pointer = std::malloc(size == 0 ? 1 : size)) {
    return pointer;
  }
  throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* pointer) noexcept {
  std::free(pointer);
}

[[gnu::noinline]] void operator delete(void* pointer, std::size_t) noexcept {
  std::free(pointer);
}

namespace vesk::game {
namespace {

struct BoundsCase {
  const char* what;
  std::string text;
  bool within;
};

void PrintTo(const BoundsCase& c, std::ostream* out) {
  *out << c.what;
}

std::string nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// An array of `count` values.
std::string values(size_t count) {
  std::string text = "[0";
  for (size_t i = 1; i < count; ++i) {
    text += ",0";
  }
  return text + "]";
}

class BodyBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(BodyBounds, depth_and_values_are_counted_before_parsing) {
  EXPECT_EQ(json_within_bounds(GetParam().text, kMaxBodyDepth, kMaxBodyValues), GetParam().within);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, BodyBounds,
    ::testing::Values(BoundsCase{"nested to the bound", nested(kMaxBodyDepth), true},
                      BoundsCase{"one level more", nested(kMaxBodyDepth + 1), false},
                      // The array itself is one value: it holds one fewer.
                      BoundsCase{"values to the bound", values(kMaxBodyValues - 1), true},
                      BoundsCase{"one value more", values(kMaxBodyValues), false},
                      BoundsCase{"brackets inside a text", "{\"a\":\"" + nested(100) + "\"}", true},
                      BoundsCase{"commas inside a text",
                                 "{\"a\":\"" + std::string(5000, ',') + "\"}", true},
                      BoundsCase{"escaped quote keeps the text open",
                                 "{\"a\":\"\\\"" + std::string(5000, ',') + "\"}", true},
                      BoundsCase{"deep inside an object", "{\"type\":" + nested(40) + "}", false}));

TEST(RequestBody, a_body_past_its_bounds_is_refused_with_its_own_text) {
  auto refused =
      parse_body_object("{\"type\":" + nested(kMaxBodyDepth + 1) + "}", EmptyBody::Refused);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kBodyTooComplex);
}

// What the operations build of a request and its answer.
const std::pair<const char*, std::function<void()>> kBuilders[] = {
    {"items body",
     [] {
       std::string items = "{\"items\":[";
       for (int i = 0; i < 24; ++i) {
         items +=
             std::string(i == 0 ? "" : ",") +
             R"({"item_id":"santa_hat","x":50,"y":15,"scale":1.05,"rotation":-10,"z":12,"flip_x":true})";
       }
       auto body = parse_body_object(items + "]}", EmptyBody::Refused);
       ASSERT_TRUE(body);
     }},
    {"error reply", [] { (void)error_reply(400, kBodyTooComplex); }},
};

// Every allocation a builder makes fails in turn; what unwinds then asks
// for no memory (a destructor that did would end the server).
TEST(RequestBody, running_out_of_memory_anywhere_while_building_unwinds_without_asking_for_more) {
  for (const auto& [what, build] : kBuilders) {
    SCOPED_TRACE(what);
    bool built = false;
    for (int allowed = 0; !built && allowed < 100000; ++allowed) {
      t_allowed = allowed;
      t_failed = false;
      t_asked_after_failure = 0;
      try {
        build();
        built = true;
      } catch (const std::bad_alloc&) {
      }
      t_allowed.reset();
      ASSERT_EQ(t_asked_after_failure, 0) << "failing allocation " << allowed + 1;
      ASSERT_EQ(built, !t_failed) << "failing allocation " << allowed + 1;
    }
    EXPECT_TRUE(built);
  }
}

TEST(RequestBody, a_body_and_a_reply_are_let_go_without_asking_for_memory) {
  auto parsed = parse_body_object(R"({"items":[{"item_id":"a","x":5,"y":6}],"n":{"m":[1,2]}})",
                                  EmptyBody::Refused);
  ASSERT_TRUE(parsed);
  std::optional<BodyJson> body;
  body.emplace(std::move(*parsed));
  std::optional<ApiReply> reply;
  reply.emplace(ok_reply({{"equipped_items", {{{"item_id", "a"}, {"x", 5}}}}, {"ok", true}}));
  // The same tree as a plain JSON value asks for memory to go: the count sees it.
  std::optional<nlohmann::json> plain = static_cast<const nlohmann::json&>(*body);
  t_allocations = 0;
  plain.reset();
  EXPECT_GT(t_allocations, 0);

  t_allocations = 0;
  body.reset();
  reply.reset();
  EXPECT_EQ(t_allocations, 0);
}

}  // namespace
}  // namespace vesk::game
