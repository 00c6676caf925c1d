#include "obs_http_server.h"

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <iostream>
#include <system_error>
#include <thread>

#include <httplib.h>

#include "obs_request.h"

namespace vesk {
namespace {

constexpr const char* kLoopback = "127.0.0.1";

// Plain address reuse only: the library's default also sets SO_REUSEPORT,
// which would let a second program share the port silently instead of
// failing to start.
void set_listener_options(socket_t sock) {
  int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

ObsHttpServer::~ObsHttpServer() = default;

Result<std::unique_ptr<ObsHttpServer>> bind_obs_http_server(ObsServerArgs args) {
  auto out = std::make_unique<ObsHttpServer>();
  out->address = std::string(kLoopback) + ":" + std::to_string(args.port);
  out->args = std::move(args);
  out->server = std::make_unique<httplib::Server>();
  httplib::Server& server = *out->server;
  server.new_task_queue = [] { return new httplib::ThreadPool(1); };
  // One request per connection: a kept-alive connection would hold the
  // single worker while its client is idle, and other sources would wait.
  server.set_keep_alive_max_count(1);
  // The worker itself reads each request head; a client that connects and
  // stays silent (browsers open spare connections) must not hold every
  // other source for long.
  server.set_read_timeout(std::chrono::seconds(1));
  server.set_socket_options(set_listener_options);
  const ObsServerArgs* served = &out->args;
  server.set_pre_routing_handler([served](const httplib::Request& req, httplib::Response& res) {
    answer_obs_request(*served, req.target, res);
    return httplib::Server::HandlerResponse::Handled;
  });

  errno = 0;
  int port = -1;
  if (out->args.port == 0)
    port = server.bind_to_any_port(kLoopback);
  else if (server.bind_to_port(kLoopback, out->args.port))
    port = out->args.port;
  if (port < 0) {
    int code = errno;
    std::string cause = code != 0 ? std::generic_category().message(code)
                                  : std::string("the address cannot be bound");
    return make_error(cause);
  }
  out->bound_port = static_cast<uint16_t>(port);
  return out;
}

void serve_obs_http_server(ObsHttpServer& server) {
  server.server->listen_after_bind();
}

void stop_obs_http_server(ObsHttpServer& server) {
  // A stop before the serving thread has started listening would be lost.
  for (int i = 0; i < 2000 && !server.server->is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server.server->stop();
}

void run_obs_http_server(ObsServerArgs args) {
  std::string address = std::string(kLoopback) + ":" + std::to_string(args.port);
  auto bound = bind_obs_http_server(std::move(args));
  if (!bound) {
    std::cerr << ("OBS HTTP server start failed on " + address + ": " + bound.error() + "\n")
              << std::flush;
    return;
  }
  serve_obs_http_server(**bound);
}

}  // namespace vesk
