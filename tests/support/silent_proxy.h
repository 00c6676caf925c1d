// SilentProxy: a TCP path on loopback to a Unix socket (a PostgreSQL test
// cluster's) that can fall silent, as a network path that drops every
// packet: it then passes nothing on, in either direction, and closes
// nothing; a new connection gets through the handshake (the kernel's) but
// no further. Once it passes data again, what waited goes through.
// It can also lose the answers to commits: a connection that sends COMMIT
// (as a simple query, the way the game server ends a transaction) gets it
// through to the database, and from then on nothing back, as when a path
// fails right after the commit went out; such a connection stays deaf until
// either end closes it.
//
//   SilentProxy proxy(cluster.socket_path());
//   server --db postgresql://postgres@127.0.0.1:<proxy.port()>/DATABASE
//   proxy.fall_silent(); ... proxy.pass_again();
//   proxy.lose_commit_answers(); ... proxy.pass_again(); proxy.lost_commit_answers();
//
// Thread rules: any thread; the forwarding runs on a thread of its own.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vesk::testing {

class SilentProxy {
 public:
  explicit SilentProxy(std::string socket_path) : m_socket_path(std::move(socket_path)) {
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listener, 128) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(m_wake, O_CLOEXEC) != 0) {
      throw std::runtime_error("SilentProxy: no listening socket");
    }
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { forward(); });
  }
  ~SilentProxy() {
    m_stopping = true;
    wake();
    m_thread.join();
    for (const auto& pair : m_pairs) {
      close(pair.client);
      close(pair.server);
    }
    close(m_listener);
    close(m_wake[0]);
    close(m_wake[1]);
  }
  SilentProxy(const SilentProxy&) = delete;
  SilentProxy& operator=(const SilentProxy&) = delete;

  int port() const { return m_port; }
  void fall_silent() {
    m_silent = true;
    wake();
  }
  void lose_commit_answers() { m_losing_commit_answers = true; }
  // Ends both: passes everything again (connections left deaf stay so).
  void pass_again() {
    m_silent = false;
    m_losing_commit_answers = false;
    wake();
  }
  // How many connections sent a COMMIT whose answer was lost.
  int lost_commit_answers() const { return m_lost_commit_answers; }

 private:
  void wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(m_wake[1], &byte, 1);
  }

  void forward() {
    while (!m_stopping) {
      std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}};
      if (!m_silent) {
        watched.push_back({m_listener, POLLIN, 0});
        for (const auto& pair : m_pairs) {
          watched.push_back({pair.client, POLLIN, 0});
          watched.push_back({pair.server, POLLIN, 0});
        }
      }
      if (poll(watched.data(), watched.size(), -1) <= 0) {
        continue;
      }
      if (watched[0].revents) {
        char drained[64];
        [[maybe_unused]] const ssize_t got = read(m_wake[0], drained, sizeof drained);
        continue;  // the state may have changed: watch anew
      }
      if (watched[1].revents) {
        accept_one();
      }
      for (size_t i = 2; i < watched.size(); ++i) {
        if (watched[i].revents && !pass_on(watched[i].fd)) {
          break;  // a pair closed: the list changed
        }
      }
    }
  }

  void accept_one() {
    const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      return;
    }
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_socket_path.c_str(), sizeof address.sun_path - 1);
    if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(client);
      if (server >= 0) {
        close(server);
      }
      return;
    }
    m_pairs.push_back(Pair{client, server, false});
  }

  // A simple query of COMMIT alone: 'Q', its length (4 + 7), the text.
  static bool holds_commit(const char* data, ssize_t size) {
    static constexpr char kCommit[] = {'Q', 0, 0, 0, 11, 'C', 'O', 'M', 'M', 'I', 'T', 0};
    return size > 0 &&
           std::search(data, data + size, std::begin(kCommit), std::end(kCommit)) != data + size;
  }

  // Passes what arrived on `from` to the other end of its pair (nothing, to
  // a deaf client); closes the pair when either end closed (false: the
  // pairs changed).
  bool pass_on(int from) {
    for (auto pair = m_pairs.begin(); pair != m_pairs.end(); ++pair) {
      if (pair->client != from && pair->server != from) {
        continue;
      }
      const int to = pair->client == from ? pair->server : pair->client;
      char chunk[65536];
      ssize_t got = read(from, chunk, sizeof chunk);
      if (from == pair->client && m_losing_commit_answers && !pair->deaf &&
          holds_commit(chunk, got)) {
        pair->deaf = true;
        ++m_lost_commit_answers;
      }
      if (from == pair->server && pair->deaf && got > 0) {
        return true;  // the answer is lost
      }
      for (ssize_t sent = 0; got > 0 && sent < got;) {
        const ssize_t written =
            send(to, chunk + sent, static_cast<size_t>(got - sent), MSG_NOSIGNAL);
        if (written <= 0) {
          got = -1;
          break;
        }
        sent += written;
      }
      if (got > 0) {
        return true;
      }
      close(pair->client);
      close(pair->server);
      m_pairs.erase(pair);
      return false;
    }
    return true;
  }

  std::string m_socket_path;
  int m_listener = -1;
  int m_wake[2] = {-1, -1};
  int m_port = 0;
  struct Pair {
    int client;
    int server;
    bool deaf;  // its answers are lost
  };

  std::atomic<bool> m_silent{false};
  std::atomic<bool> m_losing_commit_answers{false};
  std::atomic<int> m_lost_commit_answers{0};
  std::atomic<bool> m_stopping{false};
  std::vector<Pair> m_pairs;  // the forwarding thread's
  std::thread m_thread;
};

}  // namespace vesk::testing
