// Load benchmark of the game server: many simulated overlays in the pages'
// proportions (heartbeat every 60 s, visit claim every 6 s, mailbox every
// 12 s, friend snapshots every 180 s), paced open-loop at the rate those
// runs make, against the real server and against a bare cpp-httplib handler
// on the same machine (the HTTP layer's ceiling). Prints requests per second
// and latency percentiles; latency counts from each request's scheduled time.
//
//   build/linux/bench/bench_server_load [--runs 10000] [--seconds 20] [--connections 32]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "game_server_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

struct Settings {
  int runs = 10000;
  int seconds = 20;
  int connections = 32;
};

struct Event {
  double at_s;
  int run;
  int kind;  // 0 heartbeat, 1 claim, 2 mailbox, 3 friends
};

struct Figures {
  size_t requests = 0;
  size_t failures = 0;
  double seconds = 0;
  double p50_ms = 0, p99_ms = 0, max_ms = 0;
};

constexpr double kPeriodsS[4] = {60.0, 6.0, 12.0, 180.0};
constexpr const char* kPaths[4] = {"/api/runs/heartbeat", "/api/friends/visit/claim",
                                   "/api/mailbox", "/api/friends/snapshots"};
constexpr bool kIsPost[4] = {true, true, false, false};

std::vector<Event> schedule(int runs, int seconds) {
  std::mt19937 random(7);
  std::vector<Event> events;
  for (int run = 0; run < runs; ++run) {
    for (int kind = 0; kind < 4; ++kind) {
      std::uniform_real_distribution<double> phase(0, kPeriodsS[kind]);
      for (double at = phase(random); at < seconds; at += kPeriodsS[kind]) {
        events.push_back({at, run, kind});
      }
    }
  }
  std::sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.at_s < b.at_s; });
  return events;
}

Figures drive(int port, const std::vector<std::string>& tokens, const std::vector<Event>& events,
              int connections) {
  std::atomic<size_t> next{0};
  std::atomic<size_t> failures{0};
  std::vector<std::vector<double>> latencies(connections);
  const auto start = Clock::now();
  std::vector<std::thread> workers;
  for (int c = 0; c < connections; ++c) {
    workers.emplace_back([&, c] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_read_timeout(std::chrono::seconds(10));
      for (size_t i = next++; i < events.size(); i = next++) {
        const Event& event = events[i];
        const auto due = start + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(event.at_s));
        std::this_thread::sleep_until(due);
        httplib::Headers headers = {{"Authorization", "Bearer " + tokens[event.run]}};
        auto result = kIsPost[event.kind]
                          ? client.Post(kPaths[event.kind], headers, "", "application/json")
                          : client.Get(kPaths[event.kind], headers);
        if (!result || result->status != 200) {
          ++failures;
        }
        latencies[c].push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - due).count());
      }
    });
  }
  for (auto& worker : workers) {
    worker.join();
  }
  Figures figures;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::vector<double> all;
  for (auto& part : latencies) {
    all.insert(all.end(), part.begin(), part.end());
  }
  std::sort(all.begin(), all.end());
  figures.requests = all.size();
  figures.failures = failures;
  if (!all.empty()) {
    figures.p50_ms = all[all.size() / 2];
    figures.p99_ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    figures.max_ms = all.back();
  }
  return figures;
}

void print(const char* name, const Figures& f) {
  std::printf(
      "%-22s %8zu requests  %7.0f req/s  p50 %6.2f ms  p99 %6.2f ms  max %7.2f ms  failures %zu\n",
      name, f.requests, static_cast<double>(f.requests) / f.seconds, f.p50_ms, f.p99_ms, f.max_ms,
      f.failures);
}

// Sets up the runs in parallel: each creates its run; every second run befriends the next.
std::vector<std::string> create_runs(const vesk::testing::GameServerProcess& server, int runs,
                                     int connections) {
  std::vector<std::string> tokens(runs);
  std::vector<std::string> friend_codes(runs);
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int c = 0; c < connections; ++c) {
    workers.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_tcp_nodelay(true);
      for (int i = next++; i < runs; i = next++) {
        auto created = client.Post("/api/runs", "", "application/json");
        tokens[i] = json::parse(created->body)["run_token"];
        auto me = client.Get("/api/runs/me", {{"Authorization", "Bearer " + tokens[i]}});
        friend_codes[i] = json::parse(me->body)["privacy"]["friend_code"];
      }
    });
  }
  for (auto& worker : workers) {
    worker.join();
  }
  workers.clear();
  next = 0;
  for (int c = 0; c < connections; ++c) {
    workers.emplace_back([&] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_tcp_nodelay(true);
      for (int i = next++; i + 1 < runs; i = next++) {
        if (i % 2 == 0) {
          client.Post("/api/friends/connect", {{"Authorization", "Bearer " + tokens[i]}},
                      json{{"friend_code", friend_codes[i + 1]}}.dump(), "application/json");
        }
      }
    });
  }
  for (auto& worker : workers) {
    worker.join();
  }
  return tokens;
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (flag == "--runs")
      settings.runs = value;
    if (flag == "--seconds")
      settings.seconds = value;
    if (flag == "--connections")
      settings.connections = value;
  }
  const auto events = schedule(settings.runs, settings.seconds);
  std::printf(
      "bench_server_load: %d runs, %d s, %d connections, %zu requests planned (%.0f req/s)\n",
      settings.runs, settings.seconds, settings.connections, events.size(),
      static_cast<double>(events.size()) / settings.seconds);

  // Baseline: a bare cpp-httplib handler with the same worker count.
  {
    httplib::Server bare;
    bare.new_task_queue = [] { return new httplib::ThreadPool(64); };
    bare.set_keep_alive_max_count(1000);
    bare.set_tcp_nodelay(true);
    auto reply = [](const httplib::Request&, httplib::Response& res) {
      res.set_content("{\"visit\":null}", "application/json");
    };
    bare.Get(".*", reply);
    bare.Post(".*", reply);
    const int port = bare.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { bare.listen_after_bind(); });
    std::vector<std::string> tokens(settings.runs, std::string(64, 'a'));
    print("bare cpp-httplib", drive(port, tokens, events, settings.connections));
    bare.stop();
    serving.join();
  }

  vesk::testing::GameServerProcess server;
  const auto setup_start = Clock::now();
  const auto tokens = create_runs(server, settings.runs, settings.connections);
  std::printf("setup: %d runs created and paired in %.1f s\n", settings.runs,
              std::chrono::duration<double>(Clock::now() - setup_start).count());
  print("vesk-game-server", drive(server.port(), tokens, events, settings.connections));
  return 0;
}
