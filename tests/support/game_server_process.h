// GameServerProcess: starts the built vesk-game-server on a free loopback
// port with its own database (test_database.h: SQLite or PostgreSQL, as the
// test run says), and talks JSON to it.
//
//   GameServerProcess server;                 // --port 0 --db <fresh database>
//   auto reply = server.call("POST", "/api/runs");
//   EXPECT_EQ(reply.status, 200);
//   server.kill_hard(); server.start();      // same database again
//   server.error_log();                      // what it wrote to standard error
//   GameServerProcess second({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, server.db());
//   GameServerProcess shifted({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, {}, clock.environment());
//
// Thread rules: start/stop from one thread; call() may run on many threads.
#pragma once

#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <concepts>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_database.h"

namespace vesk::testing {

struct JsonReply {
  int status = 0;  // 0: no answer
  nlohmann::json body;
  httplib::Headers headers;
};

class GameServerProcess {
 public:
  // file_size_bytes: the largest file the server may write (RLIMIT_FSIZE),
  // to make its database run out of room. binary: another server program
  // that takes the same arguments (the benchmarks' bare handler). db: the
  // --db of another instance to share, or a database given by the caller;
  // empty: a fresh one of the test run's store. environment: "NAME=value"
  // entries the server gets beside this process's own.
  explicit GameServerProcess(std::vector<std::string> extra_args = {},
                             rlim_t file_size_bytes = RLIM_INFINITY,
                             std::string binary = VESK_GAME_SERVER_BIN, std::string db = {},
                             std::vector<std::string> environment = {})
      : m_extra_args(std::move(extra_args)),
        m_file_size_bytes(file_size_bytes),
        m_binary(std::move(binary)),
        m_db(std::move(db)),
        m_environment(std::move(environment)) {
    char pattern[] = "/tmp/vesk-game-server-test.XXXXXX";
    m_dir = mkdtemp(pattern);
    if (m_db.empty()) {
      m_own_db.emplace(m_dir);
      m_db = m_own_db->address();
    }
    start();
  }
  ~GameServerProcess() {
    stop();
    std::error_code error;
    std::filesystem::remove_all(m_dir, error);
  }
  GameServerProcess(const GameServerProcess&) = delete;
  GameServerProcess& operator=(const GameServerProcess&) = delete;

  const std::filesystem::path& dir() const { return m_dir; }
  // What the server got with --db.
  const std::string& db() const { return m_db; }
  // Runs SQL on the server's own database, a fixture straight in the store
  // or a look at it: the first column of each row, one line each.
  std::string exec_sql(const std::string& sql) const {
    if (!m_own_db) {
      throw std::runtime_error("exec_sql: the database belongs to another instance");
    }
    return m_own_db->exec(sql);
  }
  int port() const { return m_port; }
  pid_t pid() const { return m_pid; }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  void start() {
    int out[2];
    if (pipe(out) != 0) {
      throw std::runtime_error("pipe");
    }
    std::vector<std::string> args = {m_binary, "--port", "0", "--db", m_db};
    args.insert(args.end(), m_extra_args.begin(), m_extra_args.end());
    std::vector<char*> argv;
    for (auto& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = m_environment;
    for (char** entry = environ; *entry; ++entry) {
      environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (auto& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const std::string error_path = (m_dir / "stderr.log").string();
    m_pid = fork();
    if (m_pid == 0) {
      const int errors = open(error_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(errors, STDERR_FILENO);
      const rlimit file_size{m_file_size_bytes, m_file_size_bytes};
      setrlimit(RLIMIT_FSIZE, &file_size);
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    m_port = read_port(out[0]);
    close(out[0]);
    if (m_port <= 0) {
      throw std::runtime_error("vesk-game-server did not start");
    }
  }

  // Everything the server wrote to standard error so far.
  std::string error_log() const {
    std::ostringstream text;
    text << std::ifstream(m_dir / "stderr.log").rdbuf();
    return text.str();
  }

  // SIGTERM and wait: a clean stop.
  void stop() { end_with(SIGTERM); }
  // SIGKILL and wait: the process dies at once, as with kill -9.
  void kill_hard() { end_with(SIGKILL); }

  JsonReply call(const std::string& method, const std::string& path,
                 const std::string& body = std::string(), const std::string& token = std::string(),
                 httplib::Headers headers = {}) const {
    httplib::Client client("127.0.0.1", m_port);
    client.set_read_timeout(std::chrono::seconds(60));
    if (!token.empty()) {
      headers.emplace("Authorization", "Bearer " + token);
    }
    httplib::Result result(nullptr, httplib::Error::Unknown);
    const char* type = "application/json";
    if (method == "GET") {
      result = client.Get(path, headers);
    } else if (method == "POST") {
      result = client.Post(path, headers, body, type);
    } else if (method == "PATCH") {
      result = client.Patch(path, headers, body, type);
    } else if (method == "DELETE") {
      result = client.Delete(path, headers, body, type);
    } else if (method == "OPTIONS") {
      result = client.Options(path, headers);
    }
    JsonReply reply;
    if (!result) {
      return reply;
    }
    reply.status = result->status;
    reply.headers = result->headers;
    reply.body = result->body.empty() ? nlohmann::json()
                                      : nlohmann::json::parse(result->body, nullptr, false);
    return reply;
  }

  // The same with a JSON body (only an nlohmann::json picks this one).
  template <class Json>
  requires std::same_as<Json, nlohmann::json> JsonReply
  call(const std::string& method, const std::string& path, const Json& body,
       const std::string& token = std::string())
  const { return call(method, path, body.dump(), token); }

 private:
  static int read_port(int fd) {
    std::string line;
    // A busy machine may take long to start the server: the wait ends with its line.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, 100) <= 0) {
        continue;
      }
      char c = 0;
      if (read(fd, &c, 1) != 1) {
        return -1;
      }
      if (c == '\n') {
        const auto colon = line.rfind(':');
        return colon == std::string::npos ? -1 : std::stoi(line.substr(colon + 1));
      }
      line += c;
    }
    return -1;
  }

  void end_with(int signal_number) {
    if (m_pid <= 0) {
      return;
    }
    ::kill(m_pid, signal_number);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

  std::vector<std::string> m_extra_args;
  rlim_t m_file_size_bytes;
  std::string m_binary;
  std::string m_db;
  std::vector<std::string> m_environment;
  std::filesystem::path m_dir;
  std::optional<TestDatabase> m_own_db;
  pid_t m_pid = -1;
  int m_port = -1;
};

// A new run: its NewRun reply.
inline nlohmann::json create_run(const GameServerProcess& server) {
  auto reply = server.call("POST", "/api/runs");
  if (reply.status != 200) {
    throw std::runtime_error("createRun failed");
  }
  return reply.body;
}

// The body of an item layout write large enough that a few dozen of them fill
// a database that may grow to 256 KiB. Each `first_x` (up to 9,000) gives a
// new row.
inline nlohmann::json large_item_layout(int first_x) {
  nlohmann::json items = nlohmann::json::array();
  for (int i = 0; i < 24; ++i) {
    items.push_back({{"item_id", "item-" + std::to_string(i) + std::string(40, 'x')},
                     {"x", i == 0 ? 5 + first_x / 100.0 : 5 + i},
                     {"y", 50}});
  }
  return {{"items", items}};
}

}  // namespace vesk::testing
