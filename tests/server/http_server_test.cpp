// The game server's HTTP layer on its own, over real loopback sockets: a
// handler that fails even for its own refusal.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "http_server.h"
#include "raw_http.h"

namespace vesk::game {
namespace {

using testing::http_request;
using testing::raw_exchange;

HttpServerSettings small_server() {
  HttpServerSettings settings;
  settings.io_threads = 1;
  settings.worker_threads = 2;
  return settings;
}

// "/boom" makes the handler fail, for the request and for its refusal.
std::unique_ptr<HttpServer> bind_failing_on_boom(const std::function<void()>& fail) {
  auto bound = HttpServer::bind(small_server(), [fail](const HttpRequest& request) {
    if (request.target == "/boom" || request.refusal == HttpRefusal::Internal) {
      fail();
    }
    return HttpResponse{200, "fine", {}};
  });
  if (!bound) {
    throw std::runtime_error(bound.error());
  }
  return std::move(*bound);
}

TEST(HttpServerFailures, a_handler_failing_for_its_refusal_too_answers_500_and_serves_on) {
  const std::pair<const char*, std::function<void()>> failures[] = {
      {"runtime error", [] { throw std::runtime_error("kaputt"); }},
      {"out of memory", [] { throw std::bad_alloc(); }},
      {"not an exception", [] { throw 42; }},
  };
  for (const auto& [what, fail] : failures) {
    SCOPED_TRACE(what);
    auto server = bind_failing_on_boom(fail);
    std::thread serving([&] { server->run(); });
    EXPECT_EQ(raw_exchange(server->port(), http_request("GET", "/boom")).status, 500);
    EXPECT_EQ(raw_exchange(server->port(), http_request("GET", "/fine")).body, "fine");
    server->stop();
    serving.join();
  }
}

}  // namespace
}  // namespace vesk::game
