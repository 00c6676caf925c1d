// ApiRequest: one game-server request as the operations see it, free of the
// HTTP library: method, decoded path segments, query, bearer token, body and
// the client's address. Also the helpers that read and check a JSON body.
//
//   auto body = parse_body_object(request.body, EmptyBody::Allowed);
//   if (!body) return error_reply(400, body.error());
//
// Plain record and pure functions; any thread.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/result.h"

namespace vesk::game {

struct ApiRequest {
  std::string method;
  std::vector<std::string> path;  // decoded segments, "api" first
  std::map<std::string, std::string> query;
  std::string bearer_token;  // empty: none sent
  std::string body;
  std::string client_address;  // the address group the limits count by (client_address.h)

  const std::string& segment(size_t index) const { return path.at(index); }
};

enum class EmptyBody { Allowed, Refused };

// The body as a JSON object; an empty body is {} when allowed.
Result<nlohmann::json> parse_body_object(const std::string& body, EmptyBody empty);

// Number of Unicode code points of a valid UTF-8 text.
size_t utf8_length(std::string_view text);

// Text without leading and trailing blanks (space, tab, CR, LF).
std::string trim_blanks(std::string_view text);

// Whether the text holds a NUL character: stored texts may not (PostgreSQL
// cannot keep one).
bool holds_nul(std::string_view text);

// Upper-cases ASCII letters.
std::string upper_ascii(std::string_view text);

}  // namespace vesk::game
