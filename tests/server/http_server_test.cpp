// The game server's HTTP layer on its own, over real loopback sockets: a
// handler that fails even for its own refusal, and how serving ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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
    if (request.target == "/boom") {
      fail();
    }
    return HttpResponse{200, "fine", {}};
  });
  if (!bound) {
    throw std::runtime_error(bound.error());
  }
  return std::move(*bound);
}

struct FailureCase {
  const char* what;
  std::function<void()> fail;
  int status;
};

TEST(HttpServerFailures, a_handler_failing_for_its_refusal_too_answers_bare_and_serves_on) {
  const FailureCase failures[] = {
      {"runtime error", [] { throw std::runtime_error("kaputt"); }, 500},
      {"out of memory", [] { throw std::bad_alloc(); }, 503},
      {"not an exception", [] { throw 42; }, 500},
  };
  for (const auto& [what, fail, status] : failures) {
    SCOPED_TRACE(what);
    auto server = bind_failing_on_boom(fail);
    std::thread serving([&] { server->run(); });
    const auto reply = raw_exchange(server->port(), http_request("GET", "/boom"));
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.body, "");
    EXPECT_EQ(raw_exchange(server->port(), http_request("GET", "/fine")).body, "fine");
    server->stop();
    serving.join();
  }
}

TEST(HttpServerFailures, a_handler_out_of_memory_gets_its_refusal_answered_503) {
  auto bound = HttpServer::bind(small_server(), [](const HttpRequest& request) {
    if (request.refusal == HttpRefusal::OutOfMemory) {
      return HttpResponse{503, "busy", {}};
    }
    if (request.target == "/big") {
      throw std::bad_alloc();
    }
    return HttpResponse{200, "fine", {}};
  });
  ASSERT_TRUE(bound) << bound.error();
  auto& server = **bound;
  std::thread serving([&] { server.run(); });
  const auto reply = raw_exchange(server.port(), http_request("GET", "/big"));
  EXPECT_EQ(reply.status, 503);
  EXPECT_EQ(reply.body, "busy");
  EXPECT_EQ(raw_exchange(server.port(), http_request("GET", "/fine")).body, "fine");
  server.stop();
  serving.join();
}

// The threads of this process, as the kernel lists them.
size_t thread_count() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

// A joined thread leaves the kernel's list a moment after the join.
bool thread_count_returns_to(size_t expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (thread_count() != expected) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

enum class Ending { StopSignal = 1, StopCall };

void PrintTo(Ending ending, std::ostream* out) {
  *out << (ending == Ending::StopSignal ? "stop signal" : "stop call");
}

class ServeUntilStopSignal : public ::testing::TestWithParam<Ending> {};

TEST_P(ServeUntilStopSignal, returns_with_none_of_its_threads_left_behind) {
  const sigset_t signals = block_stop_signals();
  const size_t threads_before = thread_count();
  {
    auto server = bind_failing_on_boom([] {});
    std::thread serving([&] { serve_until_stop_signal(*server, signals); });
    ASSERT_EQ(raw_exchange(server->port(), http_request("GET", "/")).body, "fine");
    if (GetParam() == Ending::StopSignal) {
      kill(getpid(), SIGTERM);
    } else {
      server->stop();
    }
    serving.join();
  }
  // Nothing that waits for a signal is left holding the server just destroyed.
  EXPECT_TRUE(thread_count_returns_to(threads_before)) << thread_count() << " threads";
}

INSTANTIATE_TEST_SUITE_P(Endings, ServeUntilStopSignal,
                         ::testing::Values(Ending::StopSignal, Ending::StopCall));

}  // namespace
}  // namespace vesk::game
