// The HTTP side of the game server: wires the routes, CORS, body limits and
// error bodies into a cpp-httplib server.
//
//   httplib::Server http;
//   install_game_api(http, game);
//   http.listen("127.0.0.1", 8095);
//
// Thread rules: install before listening; the handlers then run on the
// server's worker threads, in parallel.
#pragma once

#include <cstddef>

#include "operations.h"

namespace httplib {
class Server;
}

namespace vesk::game {

inline constexpr size_t kMaxBodyBytes = 64 * 1024;
inline constexpr size_t kWorkerThreads = 64;

void install_game_api(httplib::Server& http, GameContext& game);

}  // namespace vesk::game
