// How long a state poll of a browser source waits while other clients load
// the local server, and how much memory the server takes meanwhile. One
// poller fetches /obs-state.json every 100 ms, as the browser-source page
// does; beside it one of three loads:
//
//   stall  50 connections that send nothing and 10 that send their request
//          head one byte every 0.9 s stay connected (each is reconnected as
//          soon as the server drops it)
//   files  256 connections that ask for a large pack file and never read the
//          answer; each is replaced by a new one after 2 s or as soon as the
//          server drops it
//   churn  4 threads that connect and close again as fast as they can
//
// Prints the poll latencies, the polls not answered, and the process's peak
// resident memory (the server runs in this process; the clients keep
// nothing).
//
//   build/linux/bench/bench_obs_stall [obs|old] [seconds=20] [stall|files|churn] [file MiB=8]
//
//   obs  the browser-source server as built
//   old  its former set-up for comparison (stall load only): cpp-httplib with
//        one worker, one request per connection and a one-second read timeout
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kIdleClients = 50;
constexpr int kDripClients = 10;
constexpr auto kDripEvery = 900ms;
constexpr int kFileClients = 256;
constexpr auto kFileClientHold = 2s;
constexpr int kChurnThreads = 4;
constexpr auto kPollEvery = 100ms;
constexpr auto kPollGiveUp = 10s;

// Whether the server has closed (or answered) this connection.
bool dropped(int fd) {
  pollfd p{fd, POLLIN, 0};
  return fd < 0 || poll(&p, 1, 0) != 0;
}

// Whether the server has closed or reset this connection, whatever waits
// unread in it.
bool closed_by_server(int fd) {
  pollfd p{fd, POLLRDHUP, 0};
  return fd < 0 || (poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0);
}

void send_text(int fd, const std::string& text) {
  if (fd >= 0)
    send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

std::string get_request(std::string_view target, uint16_t port) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n\r\n";
}

// One poll as the page makes it; the time to the complete answer, or none.
std::optional<Clock::duration> poll_state(uint16_t port) {
  auto start = Clock::now();
  int fd = vesk::testing::connect_to_loopback(port);
  if (fd < 0)
    return std::nullopt;
  send_text(fd, get_request("/obs-state.json", port));
  std::string answer;
  bool complete = false;
  while (Clock::now() - start < kPollGiveUp) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0)
      continue;
    char buffer[8192];
    ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    if (got <= 0) {
      complete = got == 0 && answer.starts_with("HTTP/1.1 200");
      break;
    }
    answer.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  if (!complete)
    return std::nullopt;
  return Clock::now() - start;
}

// The process's peak resident memory in MiB (VmHWM).
double peak_rss_mib() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmHWM:") {
      double kib = 0;
      in >> kib;
      return kib / 1024.0;
    }
    std::string rest;
    std::getline(in, rest);
  }
  return 0;
}

// 50 idle and 10 dripping connections, kept connected.
void stall_load(uint16_t port, const std::atomic<bool>& done) {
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
        send_text(fd, "G");
      } else if (drip_now) {
        send_text(fd, "E");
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
}

// 256 connections that ask for the large file and never read.
void file_load(uint16_t port, const std::atomic<bool>& done) {
  struct Holder {
    int fd = -1;
    Clock::time_point replace_at;
  };
  const std::string request = get_request("/packs/big/big.bin", port);
  std::vector<Holder> holders(kFileClients);
  auto start = Clock::now();
  for (size_t i = 0; i < holders.size(); ++i)  // staggered over the hold time
    holders[i].replace_at = start + kFileClientHold * static_cast<long>(i) / kFileClients;
  while (!done) {
    auto now = Clock::now();
    for (Holder& h : holders) {
      if (now < h.replace_at && !closed_by_server(h.fd))
        continue;
      if (h.fd >= 0)
        close(h.fd);
      h.fd = vesk::testing::connect_to_loopback(port);
      send_text(h.fd, request);
      h.replace_at = now + kFileClientHold;
    }
    std::this_thread::sleep_for(20ms);
  }
  for (Holder& h : holders)
    close(h.fd);
}

// Connections opened and closed again at once, from several threads.
void churn_load(uint16_t port, const std::atomic<bool>& done) {
  std::vector<std::thread> threads;
  for (int i = 0; i < kChurnThreads; ++i)
    threads.emplace_back([&] {
      while (!done) {
        int fd = vesk::testing::connect_to_loopback(port);
        if (fd >= 0)
          close(fd);
      }
    });
  for (std::thread& t : threads)
    t.join();
}

int run(std::string_view mode, int seconds, std::string_view load, int file_mib) {
  vesk::AppState state;
  state.obs_state = vesk::make_start_cells().obs_state;
  vesk::update_obs_state(state, R"({"pack_id":"alpha-chibi","status":"idle","level":7})");

  const fs::path root = fs::temp_directory_path() / ("bench_obs_stall_" + std::to_string(getpid()));
  if (load == "files") {
    fs::create_directories(root / "packs/big");
    std::ofstream out(root / "packs/big/big.bin", std::ios::binary);
    std::string mib(1024 * 1024, 'x');
    for (int i = 0; i < file_mib; ++i)
      out << mib;
  }

  std::unique_ptr<vesk::ObsHttpServer> obs;
  httplib::Server old;
  std::thread serving;
  uint16_t port = 0;
  if (mode == "obs") {
    auto bound = vesk::bind_obs_http_server({root / "packs", root / "items", state.obs_state, 0});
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

  std::atomic<bool> done{false};
  std::thread loading([&] {
    if (load == "stall")
      stall_load(port, done);
    else if (load == "files")
      file_load(port, done);
    else
      churn_load(port, done);
  });
  std::this_thread::sleep_for(500ms);  // the load under way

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
  loading.join();
  if (obs)
    vesk::stop_obs_http_server(*obs);
  else
    old.stop();
  serving.join();
  fs::remove_all(root);

  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms.empty() ? 0.0 : ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
  };
  long over = std::count_if(ms.begin(), ms.end(), [](double v) { return v > 100.0; });
  std::string what = load == "stall" ? std::to_string(kIdleClients) + " idle + " +
                                           std::to_string(kDripClients) + " dripping clients"
                     : load == "files"
                         ? std::to_string(kFileClients) + " clients on a " +
                               std::to_string(file_mib) + " MiB file, not reading"
                         : std::to_string(kChurnThreads) + " threads connecting and closing";
  std::printf(
      "%-4s %s: %zu polls answered, %d not within %llds; median %.2f ms, p99 %.2f ms, max %.2f "
      "ms, %ld over 100 ms; peak RSS %.0f MiB\n",
      std::string(mode).c_str(), what.c_str(), ms.size(), failed,
      static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kPollGiveUp).count()),
      at(0.5), at(0.99), ms.empty() ? 0.0 : ms.back(), over, peak_rss_mib());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view mode = argc > 1 ? argv[1] : "obs";
  int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
  std::string_view load = argc > 3 ? argv[3] : "stall";
  int file_mib = argc > 4 ? std::atoi(argv[4]) : 8;
  bool known_load = load == "stall" || load == "files" || load == "churn";
  if ((mode != "obs" && mode != "old") || !known_load || (mode == "old" && load != "stall") ||
      seconds <= 0 || file_mib <= 0) {
    std::fprintf(stderr,
                 "usage: bench_obs_stall [obs|old] [seconds] [stall|files|churn] [file MiB]\n");
    return 2;
  }
  return run(mode, seconds, load, file_mib);
}
