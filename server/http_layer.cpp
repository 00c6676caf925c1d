#include "http_layer.h"

#include <httplib.h>

#include "cors.h"
#include "error_texts.h"
#include "router.h"

namespace vesk::game {

namespace {

void write_reply(httplib::Response& res, const ApiReply& reply) {
  res.status = reply.status;
  if (reply.status == 204) {
    res.body.clear();
    return;
  }
  res.set_content(reply.body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                  "application/json; charset=utf-8");
}

// The error text for a status the HTTP library set on its own.
const char* text_for_status(int status) {
  switch (status) {
    case 404:
      return kUnknownPath;
    case 405:
      return kMethodNotAllowed;
    case 413:
      return kBodyTooLarge;
    case 500:
      return kInternalError;
    default:
      return kBadRequest;
  }
}

}  // namespace

void install_game_api(httplib::Server& http, GameContext& game) {
  http.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  http.set_payload_max_length(kMaxBodyBytes);
  http.set_keep_alive_max_count(1000);
  // Headers and body leave in separate writes; without this, Nagle and delayed
  // ACKs add 40 ms to every reply on a kept-alive connection.
  http.set_tcp_nodelay(true);

  auto handle = [&game](const httplib::Request& req, httplib::Response& res) {
    RawRequest raw{req.method, req.target, req.get_header_value("Authorization"), req.body,
                   req.remote_addr};
    write_reply(res, dispatch(game, raw));
  };
  const std::string any_path = ".*";
  http.Get(any_path, handle);
  http.Post(any_path, handle);
  http.Patch(any_path, handle);
  http.Delete(any_path, handle);
  http.Put(any_path, handle);
  // A POST without Content-Length and without chunks has no body; the
  // library would refuse it, browsers and curl send such requests.
  http.set_pre_routing_handler([handle](const httplib::Request& req, httplib::Response& res) {
    const bool may_carry_body = req.method == "POST" || req.method == "PATCH" ||
                                req.method == "PUT" || req.method == "DELETE";
    if (may_carry_body && !req.has_header("Content-Length") &&
        !req.has_header("Transfer-Encoding")) {
      handle(req, res);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Preflights: the CORS headers come from the post-routing handler below.
  http.Options(any_path, [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

  // Statuses the library sets itself (oversized body, unparsable request)
  // get a JSON body too; an oversized body counts as a bad request.
  http.set_error_handler(
      httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        if (res.status == 413) {
          res.status = 400;
          res.set_content(nlohmann::json{{"error", kBodyTooLarge}}.dump(),
                          "application/json; charset=utf-8");
          return httplib::Server::HandlerResponse::Handled;
        }
        res.set_content(nlohmann::json{{"error", text_for_status(res.status)}}.dump(),
                        "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }));
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        write_reply(res, error_reply(500, kInternalError));
      });
  http.set_post_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty() && is_allowed_origin(origin)) {
      for (auto& [name, value] : cors_headers(origin)) {
        res.set_header(name, value);
      }
    }
  });
}

}  // namespace vesk::game
