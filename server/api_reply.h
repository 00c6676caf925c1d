// ApiReply: what one game-server operation answers, before the HTTP layer
// writes it. Every reply body is a JSON object; 204 replies have none.
//
//   return error_reply(409, kPetAway, {{"away_seconds_left", 42}});
//
// Plain value; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

namespace vesk::game {

struct ApiReply {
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
  nlohmann::ordered_json body = {{"error", text}};
  for (auto& [key, value] : extra.items()) {
    body[key] = value;
  }
  return ApiReply{status, std::move(body)};
}

}  // namespace vesk::game
