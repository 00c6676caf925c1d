#include "game_http.h"

#include "client_address.h"
#include "cors.h"
#include "error_texts.h"
#include "router.h"

namespace vesk::game {

namespace {

constexpr const char* kJsonType = "application/json; charset=utf-8";

HttpResponse json_response(const ApiReply& reply) {
  HttpResponse response;
  response.status = reply.status;
  if (reply.status != 204) {
    response.body =
        reply.body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    response.headers.emplace_back("Content-Type", kJsonType);
  }
  return response;
}

ApiReply refusal_reply(HttpRefusal refusal) {
  switch (refusal) {
    case HttpRefusal::BodyTooLarge:
      return error_reply(400, kBodyTooLarge);
    case HttpRefusal::Internal:
      return error_reply(500, kInternalError);
    case HttpRefusal::OutOfMemory:
      return error_reply(503, kServerBusy);
    case HttpRefusal::Malformed:
    case HttpRefusal::None:
      break;
  }
  return error_reply(400, kBadRequest);
}

// The reply to a request that ran out of memory, written at start: all it
// costs then is a copy of the text.
const std::string kServerBusyBody = json_response(refusal_reply(HttpRefusal::OutOfMemory)).body;

HttpResponse answer(GameContext& game, const HttpRequest& request) {
  if (request.refusal == HttpRefusal::OutOfMemory) {
    return HttpResponse{503, kServerBusyBody, {{"Content-Type", kJsonType}}};
  }
  if (request.refusal != HttpRefusal::None) {
    return json_response(refusal_reply(request.refusal));
  }
  // Preflights: the CORS headers are added below.
  if (request.method == "OPTIONS") {
    return HttpResponse{204, {}, {}};
  }
  // The limits count by address group: an IPv6 client by its /64 network.
  const RawRequest raw{request.method, request.target, request.authorization, request.body,
                       address_group(client_address(request.peer_address, request.forwarded_for,
                                                    game.settings.trusted_proxies))};
  return json_response(dispatch(game, raw));
}

}  // namespace

HttpResponse answer_game_request(GameContext& game, const HttpRequest& request) {
  HttpResponse response = answer(game, request);
  // Every reply reflects the run's state at that moment: never cached.
  response.headers.emplace_back("Cache-Control", "no-store");
  if (!request.origin.empty() && is_allowed_origin(request.origin)) {
    for (auto& header : cors_headers(request.origin)) {
      response.headers.push_back(std::move(header));
    }
  }
  return response;
}

}  // namespace vesk::game
