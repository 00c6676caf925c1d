// How long a state poll of a browser source waits while other clients stall
// the local server: 50 connections that send nothing and 10 that send their
// request head one byte every 0.9 s stay connected (each is reconnected as
// soon as the server drops it), and one poller fetches /obs-state.json every
// 100 ms, as the browser-source page does. Prints the poll latencies.
//
//   build/linux/bench/bench_obs_stall [obs|old] [seconds=20]
//
//   obs  the browser-source server as built
//   old  its former set-up for comparison: cpp-httplib with one worker, one
//        request per connection and a one-second read timeout
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

#include "lib/obs/obs_state.h"
#include "lib/runtime/app_state.h"
#include "linux/obs_http_server.h"
#include "loopback_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kIdleClients = 50;
constexpr int kDripClients = 10;
constexpr auto kDripEvery = 900ms;
constexpr auto kPollEvery = 100ms;
constexpr auto kPollGiveUp = 10s;

// Whether the server has closed (or answered) this connection.
bool dropped(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd < 0 || poll(&p, 1, 0) != 0;
}

// One poll as the page makes it; the time to the complete answer, or none.
std::optional<Clock::duration> poll_state(uint16_t port) {
  auto start = Clock::now();
  int fd = vesk::testing::connect_to_loopback(port);
  if (fd < 0)
    return std::nullopt;
  std::string request = "GET /obs-state.json HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nConnection: close\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  bool complete = false;
  while (Clock::now() - start < kPollGiveUp) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buffer[8192];
    ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    if (got <= 0) {
      complete = answer.starts_with("HTTP/1.1 200");
      break;
    }
    answer.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (!complete)
    return std::nullopt;
  return Clock::now() - start;
}

int run(std::string_view mode, int seconds) {
  vesk::AppState state;
  state.obs_state = vesk::make_start_cells().obs_state;
  vesk::update_obs_state(state, R"({"pack_id":"alpha-chibi","status":"idle","level":7})");

  std::unique_ptr<vesk::ObsHttpServer> obs;
  httplib::Server old;
  std::thread serving;
  uint16_t port = 0;
  if (mode == "obs") {
    auto bound = vesk::bind_obs_http_server({"packs", "items", state.obs_state, 0});
    if (!bound) {
      std::fprintf(stderr, "%s\n", bound.error().c_str());
      return 1;
    }
    obs = std::move(*bound);
    port = obs->bound_port;
    serving = std::thread([&] { vesk::serve_obs_http_server(*obs); });
  } else {
    old.new_task_queue = [] { return new httplib::ThreadPool(1); };
    old.set_keep_alive_max_count(1);
    old.set_read_timeout(std::chrono::seconds(1));
    old.Get("/obs-state.json", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(vesk::read_obs_state(*state.obs_state), "application/json; charset=utf-8");
    });
    port = static_cast<uint16_t>(old.bind_to_any_port("127.0.0.1"));
    serving = std::thread([&] { old.listen_after_bind(); });
    while (!old.is_running())
      std::this_thread::sleep_for(1ms);
  }

  // The stalling clients, kept connected by one thread.
  std::atomic<bool> done{false};
  std::thread stallers([&] {
    std::vector<int> idle(kIdleClients, -1);
    std::vector<int> drip(kDripClients, -1);
    auto next_drip = Clock::now();
    while (!done) {
      for (int& fd : idle) {
        if (dropped(fd)) {
          if (fd >= 0)
            close(fd);
          fd = vesk::testing::connect_to_loopback(port);
        }
      }
      bool drip_now = Clock::now() >= next_drip;
      for (int& fd : drip) {
        if (dropped(fd)) {
          if (fd >= 0)
            close(fd);
          fd = vesk::testing::connect_to_loopback(port);
          send(fd, "G", 1, MSG_NOSIGNAL);
        } else if (drip_now) {
          send(fd, "E", 1, MSG_NOSIGNAL);
        }
      }
      if (drip_now)
        next_drip += kDripEvery;
      std::this_thread::sleep_for(20ms);
    }
    for (int fd : idle)
      close(fd);
    for (int fd : drip)
      close(fd);
  });
  std::this_thread::sleep_for(500ms);  // all stallers connected

  std::vector<double> ms;
  int failed = 0;
  auto end = Clock::now() + std::chrono::seconds(seconds);
  auto next = Clock::now();
  while (Clock::now() < end) {
    auto latency = poll_state(port);
    if (latency)
      ms.push_back(std::chrono::duration<double, std::milli>(*latency).count());
    else
      ++failed;
    next += kPollEvery;
    std::this_thread::sleep_until(std::max(next, Clock::now()));
  }
  done = true;
  stallers.join();
  if (obs)
    vesk::stop_obs_http_server(*obs);
  else
    old.stop();
  serving.join();

  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms.empty() ? 0.0 : ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
  };
  long over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 100.0; });
  std::printf(
      "%-4s %d idle + %d dripping clients: %zu polls answered, %d not within %llds; "
      "median %.2f ms, p99 %.2f ms, max %.2f ms, %ld over 100 ms\n",
      std::string(mode).c_str(), kIdleClients, kDripClients, ms.size(), failed,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kPollGiveUp).count()),
      at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back(), over);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "obs";
  int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  if (mode != "obs" && mode != "old") {
    std::fprintf(stderr, "usage: bench_obs_stall [obs|old] [seconds]\n");
    return 2;
  }
  return run(mode, seconds);
}
