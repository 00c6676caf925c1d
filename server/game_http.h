// The game API on the HTTP layer: turns one HTTP request into an operation
// call and its ApiReply into the reply the pages see: JSON bodies, German
// error texts for refused requests, "Cache-Control: no-store" on every reply
// and CORS headers for the pages' origins.
//
//   auto server = HttpServer::bind(settings, [&game](const HttpRequest& request) {
//     return answer_game_request(game, request);
//   });
//
// Thread rules: any worker thread, as the operations.
#pragma once

#include "http_server.h"
#include "operations.h"

namespace vesk::game {

HttpResponse answer_game_request(GameContext& game, const HttpRequest& request);

}  // namespace vesk::game
