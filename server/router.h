// The route table of the game server: method and path pattern to operation.
// Paths are split into segments and each is percent-decoded on its own, so a
// code holding an encoded "/" stays one segment.
//
//   ApiReply reply = dispatch(game, "GET", "/api/visit/PUB-AB12-CD34?x=1", ...);
//
// Pure routing; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "operations.h"

namespace vesk::game {

struct RawRequest {
  std::string method;
  std::string target;  // path and query as received
  std::string authorization;
  std::string body;
  std::string client_address;  // the address group the limits count by (client_address.h)
};

// Splits the target into decoded segments and query; nullopt when malformed.
std::optional<ApiRequest> decode_target(const RawRequest& raw);

// Finds the operation for the request and runs it (404 / 405 when none).
ApiReply dispatch(GameContext& game, const RawRequest& raw);

}  // namespace vesk::game
