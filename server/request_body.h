// RequestBody: a request's JSON body as the operations read it. The text is
// measured before anything is built from it: a body nested deeper than
// kMaxBodyDepth or holding more than kMaxBodyValues values is refused
// unread, so one body costs a few hundred KiB at the most, however it is
// shaped. The tree is taken apart without asking for memory
// (json_release.h), also when parsing gives up half-way or std::bad_alloc
// unwinds the request.
//
//   auto body = parse_body_object(request.body, EmptyBody::Allowed);
//   if (!body) return error_reply(400, body.error());
//   if (body->contains("message")) ...
//
// Pure functions and a value type; any thread. std::bad_alloc passes
// through parse_body_object to the caller.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "lib/base/result.h"

namespace vesk::game {

// The largest request body (the items of a pet: 24 records of 7 values)
// holds about 200 values three levels deep.
inline constexpr size_t kMaxBodyDepth = 32;
inline constexpr size_t kMaxBodyValues = 2048;

// A parsed body: a JSON value that releases its tree without asking for memory.
class BodyJson : public nlohmann::json {
 public:
  explicit BodyJson(nlohmann::json tree) noexcept : nlohmann::json(std::move(tree)) {}
  BodyJson(BodyJson&& other) noexcept = default;
  BodyJson& operator=(BodyJson&& other) noexcept;
  BodyJson(const BodyJson&) = delete;
  BodyJson& operator=(const BodyJson&) = delete;
  ~BodyJson();
};

// Whether the JSON text nests at most `max_depth` arrays and objects and
// holds at most `max_values` values. Counts without building anything and
// says nothing about whether the text is valid JSON.
bool json_within_bounds(std::string_view text, size_t max_depth, size_t max_values);

enum class EmptyBody { Allowed = 1, Refused };

// The body as a JSON object; an empty body is {} when allowed.
Result<BodyJson> parse_body_object(const std::string& body, EmptyBody empty);

}  // namespace vesk::game
