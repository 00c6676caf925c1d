// ApiReply: what one game-server operation answers, before the HTTP layer
// writes it. Every reply body is a JSON object; 204 replies have none. A
// reply takes its body apart without asking for memory (json_release.h),
// so a request that ran out of memory can let go of its reply.
//
//   return error_reply(409, kPetAway, {{"away_seconds_left", 42}});
//
// Plain value; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "json_release.h"

namespace vesk::game {

struct ApiReply {
  ApiReply() = default;
  ApiReply(int given_status, nlohmann::ordered_json given_body) noexcept
      : status(given_status), body(std::move(given_body)) {}
  ApiReply(ApiReply&& other) noexcept = default;
  ApiReply& operator=(ApiReply&& other) noexcept {
    release_json_tree(body);
    status = other.status;
    body = std::move(other.body);
    return *this;
  }
  ApiReply(const ApiReply&) = default;
  ApiReply& operator=(const ApiReply& other) {
    if (this != &other) {
      nlohmann::ordered_json copy = other.body;
      release_json_tree(body);
      status = other.status;
      body = std::move(copy);
    }
    return *this;
  }
  ~ApiReply() { release_json_tree(body); }

  int status = 200;
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
};

inline ApiReply ok_reply(nlohmann::ordered_json body = nlohmann::ordered_json::object()) {
  return ApiReply{200, std::move(body)};
}

inline ApiReply no_content_reply() {
  return ApiReply{204, nullptr};
}

// An error body: `error` first, then the extra fields (retry_after_seconds, ...).
inline ApiReply error_reply(int status, std::string_view text,
                            nlohmann::ordered_json extra = nlohmann::ordered_json::object()) {
  ApiReply reply{status, nlohmann::ordered_json::object()};
  reply.body["error"] = text;
  for (auto& [key, value] : extra.items()) {
    reply.body[key] = std::move(value);
  }
  release_json_tree(extra);
  return reply;
}

}  // namespace vesk::game
