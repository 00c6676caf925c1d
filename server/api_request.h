// ApiRequest: one game-server request as the operations see it, free of the
// HTTP library: method, decoded path segments, query, bearer token, body and
// the client's address. Also the helpers that read and check its texts.
//
//   const std::string name = trim_blanks(request.segment(2));
//
// Plain record and pure functions; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
