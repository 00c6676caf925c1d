// Load benchmark of the game server process: simulated overlays, each on its
// own kept-alive connection from its own loopback address, sending the
// pages' requests at the pages' periods (visit claim 6 s, mailbox 12 s,
// heartbeat 60 s, friend snapshots 180 s, visit texts 900 s) plus what the
// user does now and then (an action every 20 s, with its id, the hub's run,
// ranking, hall of fame, mail and visits every few minutes). Latency counts from the
// moment the page would have sent a request.
//
// For 1,000 to 10,000 overlays it prints, paced: requests/s, p50/p99/max and
// requests past the pages' 4 s time-out, for the server on SQLite, on
// PostgreSQL with one instance, and with two instances on one database (the
// overlays spread over both, as behind a proxy); then the SQLite server at
// 10,000 with 1,000 slow-drip and 1,000 idle connections beside them; then
// each ceiling in closed loop (every connection sends its next request at
// once). Beside them, a bare handler on the same HTTP layer in its own
// process. The CPU column is the server processes' time per request, with
// the database's own processes for PostgreSQL. The PostgreSQL cluster is
// started for the run (tests/support/postgres_cluster.sh, with its disk
// flushes on, as in production) and removed after it.
//
//   build/linux/bench/bench_server_load [--steps 1000,2500,5000,10000] [--seconds 60]
//       [--ceiling-seconds 10] [--drip 1000] [--idle 1000] [--stores sqlite,postgresql]
//       [--timeline] [--server PATH]...
//
// --server names the game-server binary to measure on SQLite (default: this
// build's); given several times, each build gets its own database and runs
// and they take turns in every phase, so builds compare in one run.
//
// Loads the machine heavily for about twenty minutes; run it for figures.
#include <netinet/in.h>
#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include "game_server_process.h"
#include "http_server.h"
#include "postgres_cluster.h"
#include "test_database.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr auto kClientTimeout = std::chrono::seconds(10);
constexpr double kPageTimeoutMs = 4000;
constexpr int kClientThreads = 4;

// Binding a local address without a port leaves the port to connect(): with
// thousands of sockets, bind() would search every port's users each time.
using BindAddressNoPort = asio::detail::socket_option::boolean<IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT>;

void bind_local(tcp::socket& socket, const tcp::endpoint& local, beast::error_code& error) {
  if (!socket.open(tcp::v4(), error) && !socket.set_option(BindAddressNoPort(true), error)) {
    socket.bind(local, error);
  }
}

enum Kind {
  kClaim,
  kMailbox,
  kHeartbeat,
  kFriends,
  kTexts,
  kAction,
  kRanking,
  kHallOfFame,
  kMe,
  kSendMail,
  kCollect,
  kSendVisit,
  kKinds
};

struct KindInfo {
  const char* name;
  double period_s;
};

constexpr KindInfo kKindInfo[kKinds] = {
    {"claim", 6},   {"mailbox", 12},    {"heartbeat", 60}, {"friends", 180},
    {"texts", 900}, {"action", 20},     {"ranking", 300},  {"hall of fame", 300},
    {"me", 300},    {"send mail", 300}, {"collect", 300},  {"send visit", 900}};

struct Pet {
  std::string token;
  std::string run_id;
  std::string pub_code;
  std::string friend_code;
  size_t friend_index = 0;  // a friend to visit and to write to
};

struct Settings {
  std::vector<int> steps = {1000, 2500, 5000, 10000};
  int seconds = 60;
  int ceiling_seconds = 10;
  int drip = 1000;
  int idle = 1000;
  bool sqlite = true;
  bool postgresql = true;
  bool timeline = false;                    // p99 per 10 s of each paced phase
  std::vector<std::string> sqlite_servers;  // binaries; empty: this build's
};

// 127.{block}.x.y: a loopback address of its own for each simulated client.
std::string loopback_address(int block, size_t index) {
  return "127." + std::to_string(block) + "." + std::to_string(index / 250) + "." +
         std::to_string(index % 250 + 1);
}

// An action's id as the pages make it: the time in epoch milliseconds, a
// hyphen, five random characters of 0-9 and a-z.
std::string action_id(std::mt19937& random) {
  static constexpr char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  std::string id = std::to_string(now_ms) + "-";
  for (int i = 0; i < 5; ++i) {
    id += kChars[random() % 36];
  }
  return id;
}

http::request<http::string_body> build_request(Kind kind, const std::vector<Pet>& pets,
                                               size_t index, std::mt19937& random) {
  const Pet& pet = pets[index];
  const Pet& other = pets[pet.friend_index];
  http::request<http::string_body> request;
  request.version(11);
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::origin, "app://localhost");
  auto post = [&](std::string target, std::string body) {
    request.method(http::verb::post);
    request.target(target);
    if (!body.empty()) {
      request.set(http::field::content_type, "application/json");
      request.body() = std::move(body);
    }
  };
  auto get = [&](std::string target) {
    request.method(http::verb::get);
    request.target(target);
  };
  bool with_token = true;
  switch (kind) {
    case kClaim:
      post("/api/friends/visit/claim", "");
      break;
    case kMailbox:
      get("/api/mailbox");
      break;
    case kHeartbeat:
      post("/api/runs/heartbeat", "");
      break;
    case kFriends:
      get("/api/friends/snapshots");
      break;
    case kTexts:
      get("/api/texts/visit?version=2026-12-1");
      with_token = false;
      break;
    case kAction: {
      const int roll = static_cast<int>(random() % 20);
      post("/api/runs/action", json{{"type", roll < 16   ? "pat"
                                             : roll < 19 ? "like"
                                                         : "sub"},
                                    {"id", action_id(random)}}
                                   .dump());
      break;
    }
    case kRanking:
      get("/api/ranking");
      with_token = false;
      break;
    case kHallOfFame:
      get("/api/hall-of-fame");
      with_token = false;
      break;
    case kMe:
      get("/api/runs/me");
      break;
    case kSendMail:
      post("/api/mailbox/" + other.pub_code,
           json{{"kind", "like"}, {"payload", ""}, {"sender_label", "Bench"}}.dump());
      with_token = false;
      break;
    case kCollect:
      post("/api/mailbox/collect", "");
      break;
    case kSendVisit:
      post("/api/friends/send-visit",
           json{{"friend_run_id", other.run_id}, {"duration_preset", "quick"}}.dump());
      break;
    case kKinds:
      break;
  }
  if (with_token) {
    request.set(http::field::authorization, "Bearer " + pet.token);
  }
  request.prepare_payload();
  return request;
}

// A process's parent and CPU ticks from /proc/PID/stat: its own user and
// system time, and with `waited_children` also its ended children's.
struct ProcessTicks {
  pid_t parent = 0;
  double ticks = 0;
};

ProcessTicks process_ticks(pid_t pid, bool waited_children) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) {
    return {};
  }
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  ProcessTicks result;
  for (int i = 3; i <= 17 && fields >> field; ++i) {
    if (i == 4) {
      result.parent = static_cast<pid_t>(std::stol(field));
    }
    if (i == 14 || i == 15 || (waited_children && (i == 16 || i == 17))) {
      result.ticks += std::stod(field);
    }
  }
  return result;
}

// CPU seconds (user and system) the process has used so far.
double cpu_seconds(pid_t pid) {
  return process_ticks(pid, false).ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// CPU seconds of a PostgreSQL cluster: the postmaster, its live processes
// (one per connection, and its helpers) and those that ended.
double cluster_cpu_seconds(const std::string& cluster) {
  std::ifstream pid_file(cluster + "/data/postmaster.pid");
  pid_t postmaster = 0;
  pid_file >> postmaster;
  double ticks = process_ticks(postmaster, true).ticks;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) {
      const ProcessTicks child = process_ticks(static_cast<pid_t>(std::stol(name)), false);
      if (child.parent == postmaster) {
        ticks += child.ticks;
      }
    }
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What one phase measured.
class Recorder {
 public:
  explicit Recorder(Clock::time_point start) : m_start(start) {}

  // A reply (status 0: none) to a request planned or sent at `planned`.
  void add(Clock::time_point planned, int status) {
    const double latency_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - planned).count();
    const double at_s = std::chrono::duration<double>(planned - m_start).count();
    std::lock_guard lock(m_mutex);
    m_latencies.push_back(static_cast<float>(latency_ms));
    m_timeline.emplace_back(static_cast<float>(at_s), static_cast<float>(latency_ms));
    if (status == 0 || latency_ms > kPageTimeoutMs) {
      ++m_late;
    }
    ++m_statuses[status == 0 ? 0 : status / 100];
  }

  void print(const char* server, const std::string& load, double seconds, double server_cpu_s) {
    std::lock_guard lock(m_mutex);
    std::sort(m_latencies.begin(), m_latencies.end());
    auto at = [&](double share) {
      if (m_latencies.empty()) {
        return 0.0;
      }
      const auto index = static_cast<size_t>(share * static_cast<double>(m_latencies.size() - 1));
      return static_cast<double>(m_latencies[index]);
    };
    std::printf(
        "%-12s %-34s %8.0f %8.2f %8.2f %9.1f %8zu %8zu %6zu %5zu %6zu %7.0f\n", server,
        load.c_str(), static_cast<double>(m_latencies.size()) / seconds, at(0.5), at(0.99), at(1.0),
        m_late, m_statuses[2], m_statuses[4], m_statuses[5], m_statuses[0],
        m_latencies.empty() ? 0.0 : server_cpu_s * 1e6 / static_cast<double>(m_latencies.size()));
    std::fflush(stdout);
  }

  // p99 and maximum per window of the phase, to see when the slow replies came.
  void print_timeline(double window_s) {
    std::lock_guard lock(m_mutex);
    std::map<int, std::vector<float>> windows;
    for (const auto& [at_s, latency_ms] : m_timeline) {
      windows[static_cast<int>(at_s / window_s)].push_back(latency_ms);
    }
    for (auto& [window, latencies] : windows) {
      std::sort(latencies.begin(), latencies.end());
      std::printf("    %4.0f s..: %6zu replies, p99 %8.2f ms, max %8.1f ms\n", window * window_s,
                  latencies.size(), latencies[latencies.size() * 99 / 100], latencies.back());
    }
  }

 private:
  Clock::time_point m_start;
  std::mutex m_mutex;
  std::vector<float> m_latencies;
  std::vector<std::pair<float, float>> m_timeline;  // planned at (s), latency (ms)
  size_t m_late = 0;
  size_t m_statuses[6] = {};
};

// One client connection from a fixed local address; reconnects when needed.
class Link : public std::enable_shared_from_this<Link> {
 public:
  Link(asio::io_context& io, int port, const std::string& local)
      : m_executor(asio::make_strand(io)),
        m_server(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
        m_local(asio::ip::make_address(local), 0) {}

  const asio::strand<asio::io_context::executor_type>& executor() const { return m_executor; }

  // One request and its reply; done gets the status, 0 without a reply.
  void exchange(http::request<http::string_body> request, std::function<void(int)> done) {
    m_request = std::move(request);
    m_done = std::move(done);
    if (m_stream) {
      send();
      return;
    }
    m_stream.emplace(m_executor);
    beast::error_code error;
    bind_local(m_stream->socket(), m_local, error);
    if (error) {
      finish(0);
      return;
    }
    m_stream->expires_after(kClientTimeout);
    m_stream->async_connect(m_server, [self = shared_from_this()](beast::error_code connect_error) {
      if (connect_error) {
        self->finish(0);
        return;
      }
      self->m_stream->socket().set_option(tcp::no_delay(true));
      self->send();
    });
  }

  void close() {
    if (m_stream) {
      beast::error_code ignored;
      m_stream->socket().close(ignored);
      m_stream.reset();
    }
  }

 private:
  void send() {
    m_stream->expires_after(kClientTimeout);
    http::async_write(*m_stream, m_request,
                      [self = shared_from_this()](beast::error_code error, size_t) {
                        if (error) {
                          self->finish(0);
                          return;
                        }
                        self->m_response = {};
                        http::async_read(*self->m_stream, self->m_buffer, self->m_response,
                                         [self](beast::error_code read_error, size_t) {
                                           if (read_error) {
                                             self->finish(0);
                                             return;
                                           }
                                           if (!self->m_response.keep_alive()) {
                                             self->close();
                                           }
                                           self->finish(self->m_response.result_int());
                                         });
                      });
  }

  void finish(int status) {
    if (status == 0) {
      close();
      m_buffer.clear();
    }
    auto done = std::move(m_done);
    done(status);
  }

  asio::strand<asio::io_context::executor_type> m_executor;
  tcp::endpoint m_server;
  tcp::endpoint m_local;
  std::optional<beast::tcp_stream> m_stream;
  beast::flat_buffer m_buffer;
  http::request<http::string_body> m_request;
  http::response<http::string_body> m_response;
  std::function<void(int)> m_done;
};

// An overlay at the pages' periods, for one phase.
class PacedOverlay : public std::enable_shared_from_this<PacedOverlay> {
 public:
  PacedOverlay(asio::io_context& io, int port, const std::vector<Pet>& pets, size_t index,
               Clock::time_point start, int seconds, Recorder& recorder)
      : m_link(std::make_shared<Link>(io, port, loopback_address(1, index))),
        m_timer(m_link->executor()),
        m_pets(pets),
        m_index(index),
        m_start(start),
        m_random(static_cast<unsigned>(index)),
        m_recorder(recorder) {
    for (int kind = 0; kind < kKinds; ++kind) {
      const double period = kKindInfo[kind].period_s;
      std::uniform_real_distribution<double> phase(0, period);
      for (double at = phase(m_random); at < seconds; at += period) {
        m_events.push_back({at, static_cast<Kind>(kind)});
      }
    }
    std::sort(m_events.begin(), m_events.end());
  }

  void start() {
    asio::post(m_link->executor(), [self = shared_from_this()] { self->wait(); });
  }

 private:
  Clock::time_point due(size_t event) const {
    return m_start + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(m_events[event].first));
  }

  void wait() {
    if (m_next >= m_events.size()) {
      m_link->close();
      return;
    }
    m_timer.expires_at(due(m_next));
    m_timer.async_wait([self = shared_from_this()](beast::error_code) { self->fire(); });
  }

  void fire() {
    const auto planned = due(m_next);
    m_link->exchange(build_request(m_events[m_next].second, m_pets, m_index, m_random),
                     [self = shared_from_this(), planned](int status) {
                       self->m_recorder.add(planned, status);
                       ++self->m_next;
                       self->wait();
                     });
  }

  std::shared_ptr<Link> m_link;
  asio::steady_timer m_timer;
  const std::vector<Pet>& m_pets;
  size_t m_index;
  Clock::time_point m_start;
  std::mt19937 m_random;
  Recorder& m_recorder;
  std::vector<std::pair<double, Kind>> m_events;
  size_t m_next = 0;
};

// A connection that sends its next request as soon as the last is answered,
// in the same proportions as the paced mix.
class LoopingClient : public std::enable_shared_from_this<LoopingClient> {
 public:
  LoopingClient(asio::io_context& io, int port, const std::vector<Pet>& pets, size_t index,
                Clock::time_point deadline, Recorder& recorder)
      : m_link(std::make_shared<Link>(io, port, loopback_address(1, index))),
        m_pets(pets),
        m_index(index),
        m_deadline(deadline),
        m_random(static_cast<unsigned>(index) + 7),
        m_pick(mix_weights()),
        m_recorder(recorder) {}

  void start() {
    asio::post(m_link->executor(), [self = shared_from_this()] { self->next(); });
  }

 private:
  static std::discrete_distribution<int> mix_weights() {
    std::vector<double> rates;
    for (const auto& info : kKindInfo) {
      rates.push_back(1.0 / info.period_s);
    }
    return std::discrete_distribution<int>(rates.begin(), rates.end());
  }

  void next() {
    if (Clock::now() >= m_deadline) {
      m_link->close();
      return;
    }
    const auto sent = Clock::now();
    const auto kind = static_cast<Kind>(m_pick(m_random));
    m_link->exchange(build_request(kind, m_pets, m_index, m_random),
                     [self = shared_from_this(), sent](int status) {
                       self->m_recorder.add(sent, status);
                       self->next();
                     });
  }

  std::shared_ptr<Link> m_link;
  const std::vector<Pet>& m_pets;
  size_t m_index;
  Clock::time_point m_deadline;
  std::mt19937 m_random;
  std::discrete_distribution<int> m_pick;
  Recorder& m_recorder;
};

// A hostile connection: sends a header one byte every 3 s ("drip"), or
// nothing at all ("idle"); connects again whenever the server closes it.
class Nuisance : public std::enable_shared_from_this<Nuisance> {
 public:
  enum class Style { Drip = 1, Idle };

  Nuisance(asio::io_context& io, int port, std::string local, Style style,
           const std::atomic<bool>& stopping)
      : m_executor(asio::make_strand(io)),
        m_socket(m_executor),
        m_timer(m_executor),
        m_server(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)),
        m_local(asio::ip::make_address(local), 0),
        m_style(style),
        m_stopping(stopping) {}

  void start() {
    asio::post(m_executor, [self = shared_from_this()] { self->connect(); });
  }

  static std::atomic<size_t> reconnects;

 private:
  void connect() {
    if (m_stopping) {
      return;
    }
    beast::error_code error;
    m_socket = tcp::socket(m_executor);
    bind_local(m_socket, m_local, error);
    if (error) {
      retry();
      return;
    }
    m_socket.async_connect(m_server, [self = shared_from_this()](beast::error_code connect_error) {
      if (connect_error) {
        self->retry();
        return;
      }
      self->watch();
      if (self->m_style == Style::Drip) {
        self->drip("POST /api/runs/action HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Drip: ");
      }
    });
  }

  // Waits for the server to close the connection (or to answer), then again.
  void watch() {
    m_socket.async_read_some(asio::buffer(m_sink),
                             [self = shared_from_this()](beast::error_code error, size_t) {
                               if (!error) {
                                 self->watch();
                                 return;
                               }
                               ++reconnects;
                               self->m_timer.cancel();
                               beast::error_code ignored;
                               self->m_socket.close(ignored);
                               self->retry();
                             });
  }

  void drip(std::string text) {
    m_pending = std::move(text);
    asio::async_write(m_socket, asio::buffer(m_pending),
                      [self = shared_from_this()](beast::error_code error, size_t) {
                        if (error || self->m_stopping) {
                          return;
                        }
                        self->m_timer.expires_after(std::chrono::seconds(3));
                        self->m_timer.async_wait([self](beast::error_code wait_error) {
                          if (!wait_error && self->m_socket.is_open()) {
                            self->drip("a");
                          }
                        });
                      });
  }

  void retry() {
    if (m_stopping) {
      return;
    }
    m_timer.expires_after(std::chrono::milliseconds(100));
    m_timer.async_wait([self = shared_from_this()](beast::error_code error) {
      if (!error) {
        self->connect();
      }
    });
  }

  asio::strand<asio::io_context::executor_type> m_executor;
  tcp::socket m_socket;
  asio::steady_timer m_timer;
  tcp::endpoint m_server;
  tcp::endpoint m_local;
  Style m_style;
  const std::atomic<bool>& m_stopping;
  std::array<char, 512> m_sink{};
  std::string m_pending;
};

std::atomic<size_t> Nuisance::reconnects{0};

// Runs the io_context on a few threads until `seconds` have passed and all
// work is done.
void run_clients(asio::io_context& io) {
  std::vector<std::thread> threads;
  for (int i = 0; i < kClientThreads; ++i) {
    threads.emplace_back([&io] { io.run(); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
}

// The server processes under test (overlay i talks to process i % n, as a
// proxy in front of them would spread them), their name in the tables, the
// runs set up for them, and where their database runs.
struct Target {
  const char* name;
  std::vector<const vesk::testing::GameServerProcess*> processes;
  const std::vector<Pet>* pets = nullptr;
  std::string cluster;  // PostgreSQL's socket folder; empty: in-process

  int port(size_t overlay) const { return processes[overlay % processes.size()]->port(); }

  double cpu_seconds() const {
    double seconds = cluster.empty() ? 0 : cluster_cpu_seconds(cluster);
    for (const auto* process : processes) {
      seconds += ::cpu_seconds(process->pid());
    }
    return seconds;
  }
};

void paced_phase(const Target& target, int overlays, const Settings& settings,
                 bool with_nuisances) {
  const auto& pets = *target.pets;
  const int port = target.port(0);
  const double cpu_before = target.cpu_seconds();
  asio::io_context io;
  std::atomic<bool> stopping{false};
  std::vector<std::shared_ptr<Nuisance>> nuisances;
  std::string load = std::to_string(overlays) + " overlays";
  if (with_nuisances) {
    load += " + " + std::to_string(settings.drip) + " drip + " + std::to_string(settings.idle) +
            " idle";
    for (int i = 0; i < settings.drip; ++i) {
      nuisances.push_back(std::make_shared<Nuisance>(io, port, loopback_address(3, i),
                                                     Nuisance::Style::Drip, stopping));
    }
    for (int i = 0; i < settings.idle; ++i) {
      nuisances.push_back(std::make_shared<Nuisance>(io, port, loopback_address(4, i),
                                                     Nuisance::Style::Idle, stopping));
    }
  }
  for (auto& nuisance : nuisances) {
    nuisance->start();
  }
  // Building the overlays takes a moment, and the nuisances take their
  // places first: the clock starts after that.
  const auto start = Clock::now() + std::chrono::seconds(with_nuisances ? 5 : 2);
  Recorder recorder(start);
  for (int i = 0; i < overlays; ++i) {
    std::make_shared<PacedOverlay>(io, target.port(static_cast<size_t>(i)), pets,
                                   static_cast<size_t>(i), start, settings.seconds, recorder)
        ->start();
  }
  // The overlays end by themselves; the nuisances are stopped after them.
  std::optional<std::thread> ender;
  if (with_nuisances) {
    ender.emplace([&] {
      std::this_thread::sleep_until(start + std::chrono::seconds(settings.seconds) +
                                    kClientTimeout);
      stopping = true;
      io.stop();
    });
  }
  run_clients(io);
  if (ender) {
    ender->join();
  }
  recorder.print(target.name, load, settings.seconds, target.cpu_seconds() - cpu_before);
  if (settings.timeline) {
    recorder.print_timeline(10);
  }
}

void ceiling_phase(const Target& target, int connections, const Settings& settings) {
  const double cpu_before = target.cpu_seconds();
  asio::io_context io;
  Recorder recorder(Clock::now());
  const auto deadline = Clock::now() + std::chrono::seconds(settings.ceiling_seconds);
  for (int i = 0; i < connections; ++i) {
    std::make_shared<LoopingClient>(io, target.port(static_cast<size_t>(i)), *target.pets,
                                    static_cast<size_t>(i), deadline, recorder)
        ->start();
  }
  run_clients(io);
  recorder.print(target.name, std::to_string(connections) + " connections",
                 settings.ceiling_seconds, target.cpu_seconds() - cpu_before);
}

// A blocking request from a given local address, for the set-up.
json setup_call(int port, const std::string& local, const std::string& method,
                const std::string& target, const std::string& token = {},
                const std::string& body = {}) {
  asio::io_context io;
  tcp::socket socket(io);
  beast::error_code error;
  bind_local(socket, tcp::endpoint(asio::ip::make_address(local), 0), error);
  if (error) {
    throw std::runtime_error("bind " + local + ": " + error.message());
  }
  socket.connect(
      tcp::endpoint(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port)));
  http::request<http::string_body> request(http::string_to_verb(method), target, 11);
  request.set(http::field::host, "127.0.0.1");
  if (!token.empty()) {
    request.set(http::field::authorization, "Bearer " + token);
  }
  if (!body.empty()) {
    request.set(http::field::content_type, "application/json");
    request.body() = body;
  }
  request.prepare_payload();
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  if (response.result_int() != 200) {
    throw std::runtime_error(method + " " + target + ": " + std::to_string(response.result_int()) +
                             " " + response.body());
  }
  return json::parse(response.body());
}

// Hatched runs for the overlays, each with two friends made by code (so
// about four in all), and ended runs for the hall of fame.
std::vector<Pet> set_up(int port, int count) {
  std::vector<Pet> pets(static_cast<size_t>(count));
  std::atomic<size_t> next{0};
  auto in_parallel = [&](const std::function<void(size_t)>& task) {
    next = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 32; ++t) {
      threads.emplace_back([&] {
        for (size_t i = next++; i < pets.size(); i = next++) {
          task(i);
        }
      });
    }
    for (auto& thread : threads) {
      thread.join();
    }
  };
  in_parallel([&](size_t i) {
    const std::string local = loopback_address(1, i);
    const json run = setup_call(port, local, "POST", "/api/runs");
    Pet& pet = pets[i];
    pet.token = run["run_token"];
    pet.run_id = run["run_id"];
    setup_call(port, local, "POST", "/api/runs/heartbeat", pet.token);
    const json me = setup_call(port, local, "GET", "/api/runs/me", pet.token);
    pet.pub_code = me["privacy"]["pub_code"];
    pet.friend_code = me["privacy"]["friend_code"];
    pet.friend_index = (i + 1) % pets.size();
  });
  in_parallel([&](size_t i) {
    for (size_t step : {1, 2}) {
      const Pet& other = pets[(i + step) % pets.size()];
      setup_call(port, loopback_address(1, i), "POST", "/api/friends/connect", pets[i].token,
                 json{{"friend_code", other.friend_code}}.dump());
    }
  });
  for (size_t i = 0; i < 200; ++i) {
    const std::string local = loopback_address(2, i / 10);
    const json run = setup_call(port, local, "POST", "/api/runs");
    for (size_t sub = 0; sub < i % 20; ++sub) {
      setup_call(port, local, "POST", "/api/runs/action", run["run_token"], R"({"type":"sub"})");
    }
    setup_call(port, local, "POST", "/api/runs/kill", run["run_token"]);
  }
  return pets;
}

std::vector<int> parse_steps(const std::string& text) {
  std::vector<int> steps;
  std::stringstream list(text);
  for (std::string item; std::getline(list, item, ',');) {
    steps.push_back(std::stoi(item));
  }
  return steps;
}

// set_up, with the time it took.
std::vector<Pet> timed_set_up(const char* store, int port, int count) {
  const auto start = Clock::now();
  auto pets = set_up(port, count);
  std::printf(
      "set-up on %s: %d hatched runs with about four friends each, 200 ended runs, %.1f s\n", store,
      count, std::chrono::duration<double>(Clock::now() - start).count());
  return pets;
}

void print_header(const char* title) {
  std::printf("\n%s\n%-12s %-34s %8s %8s %8s %9s %8s %8s %6s %5s %6s %7s\n", title, "server",
              "load", "req/s", "p50 ms", "p99 ms", "max ms", "past 4 s", "2xx", "4xx", "5xx",
              "none", "CPU us");
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--timeline") {
      settings.timeline = true;
      continue;
    }
    const std::string value = i + 1 < argc ? argv[++i] : "";
    if (flag == "--steps") {
      settings.steps = parse_steps(value);
    } else if (flag == "--seconds") {
      settings.seconds = std::stoi(value);
    } else if (flag == "--ceiling-seconds") {
      settings.ceiling_seconds = std::stoi(value);
    } else if (flag == "--drip") {
      settings.drip = std::stoi(value);
    } else if (flag == "--idle") {
      settings.idle = std::stoi(value);
    } else if (flag == "--server") {
      settings.sqlite_servers.push_back(value);
    } else if (flag == "--stores") {
      settings.sqlite = value.find("sqlite") != std::string::npos;
      settings.postgresql = value.find("postgresql") != std::string::npos;
    }
  }
  if (!settings.sqlite && !settings.postgresql) {
    std::fprintf(stderr, "--stores: sqlite, postgresql or both\n");
    return 2;
  }
  // This process holds every simulated connection.
  vesk::game::raise_descriptor_limit();
  signal(SIGPIPE, SIG_IGN);
  const int most = *std::max_element(settings.steps.begin(), settings.steps.end());

  double per_overlay = 0;
  std::printf("bench_server_load: the pages' mix per overlay:");
  for (const auto& info : kKindInfo) {
    std::printf(" %s %.0f s,", info.name, info.period_s);
    per_overlay += 1.0 / info.period_s;
  }
  std::printf(" %.3f requests/s in all\n", per_overlay);

  char pattern[] = "/tmp/vesk-bench-server.XXXXXX";
  const std::filesystem::path bench_folder = mkdtemp(pattern);
  // Removed last, after the servers and the cluster in it have stopped.
  const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)>
      folder_guard(&bench_folder, [](const std::filesystem::path* folder) {
        std::filesystem::remove_all(*folder);
      });
  // The bare handler answers anything, whoever's runs the overlays use.
  vesk::testing::GameServerProcess bare({}, RLIM_INFINITY, VESK_BARE_SERVER_BIN,
                                        (bench_folder / "bare.sqlite3").string());
  std::vector<Target> targets;  // the game servers, in table order

  if (settings.sqlite_servers.empty()) {
    settings.sqlite_servers.push_back(VESK_GAME_SERVER_BIN);
  }
  // One database, server and set of runs per SQLite build.
  struct SqliteBuild {
    std::string name;
    std::unique_ptr<vesk::testing::TestDatabase> database;
    std::unique_ptr<vesk::testing::GameServerProcess> process;
    std::vector<Pet> pets;
  };
  std::vector<SqliteBuild> sqlite_builds;
  if (settings.sqlite) {
    for (size_t i = 0; i < settings.sqlite_servers.size(); ++i) {
      SqliteBuild& build = sqlite_builds.emplace_back();
      const auto folder = bench_folder / ("sqlite-" + std::to_string(i + 1));
      std::filesystem::create_directories(folder);
      build.name =
          settings.sqlite_servers.size() == 1 ? "sqlite" : "sqlite " + std::to_string(i + 1);
      build.database = std::make_unique<vesk::testing::TestDatabase>(folder, "");
      build.process = std::make_unique<vesk::testing::GameServerProcess>(
          std::vector<std::string>{"--hatch-seconds", "0"}, RLIM_INFINITY,
          settings.sqlite_servers[i], build.database->address());
      if (settings.sqlite_servers.size() > 1) {
        std::printf("%s: %s\n", build.name.c_str(), settings.sqlite_servers[i].c_str());
      }
      build.pets = timed_set_up(build.name.c_str(), build.process->port(), most);
    }
    for (const auto& build : sqlite_builds) {
      targets.push_back(Target{build.name.c_str(), {build.process.get()}, &build.pets, ""});
    }
  }

  std::optional<vesk::testing::PostgresCluster> cluster;
  std::optional<vesk::testing::TestDatabase> postgres_database;
  std::optional<vesk::testing::GameServerProcess> postgres_a;
  std::optional<vesk::testing::GameServerProcess> postgres_b;
  std::vector<Pet> postgres_pets;
  if (settings.postgresql) {
    cluster.emplace(bench_folder, vesk::testing::ClusterDisk::Flushed);
    postgres_database.emplace(bench_folder, cluster->folder());
    for (auto* instance : {&postgres_a, &postgres_b}) {
      instance->emplace(std::vector<std::string>{"--hatch-seconds", "0"}, RLIM_INFINITY,
                        VESK_GAME_SERVER_BIN, postgres_database->address());
    }
    postgres_pets = timed_set_up("postgresql", postgres_a->port(), most);
    targets.push_back(Target{"postgres x1", {&*postgres_a}, &postgres_pets, cluster->folder()});
    targets.push_back(
        Target{"postgres x2", {&*postgres_a, &*postgres_b}, &postgres_pets, cluster->folder()});
  }
  const Target bare_target{"bare handler", {&bare}, targets.front().pets, ""};

  print_header("paced at the pages' periods");
  for (int overlays : settings.steps) {
    for (const auto& target : targets) {
      paced_phase(target, overlays, settings, false);
    }
  }
  paced_phase(targets.front(), most, settings, true);
  std::printf("(the nuisances were closed and came back %zu times)\n", Nuisance::reconnects.load());
  paced_phase(bare_target, most, settings, false);

  print_header("ceiling: each connection sends its next request at once");
  for (int connections : settings.steps) {
    for (const auto& target : targets) {
      ceiling_phase(target, connections, settings);
    }
    ceiling_phase(bare_target, connections, settings);
  }
  for (const auto& target : targets) {
    for (const auto* process : target.processes) {
      if (const std::string errors = process->error_log(); !errors.empty()) {
        std::printf("\n%s: standard error of port %d:\n%s", target.name, process->port(),
                    errors.c_str());
      }
    }
  }
  return 0;
}
