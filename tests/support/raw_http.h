// Raw HTTP for server tests: a request written byte for byte on a fresh
// connection, optionally from another loopback address (127.0.0.0/8 is all
// this machine), and the reply read until the server closes.
//
//   auto reply = raw_exchange(port, http_request("GET", "/api/ranking"), "127.0.0.7");
//   EXPECT_EQ(reply.status, 200);
//
// Blocking; any thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::testing {

struct RawReply {
  int status = 0;                              // 0: no reply
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  nlohmann::json json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// Whether the client closes the connection after the reply, or keeps it
// open for its next request (as the pages do).
enum class Keep { Closed = 1, Open };

// A request with "Connection: close" (or none, to keep the connection
// open); a body gets its Content-Length.
inline std::string http_request(
    const std::string& method, const std::string& path, const std::string& body = {},
    const std::string& token = {},
    const std::vector<std::pair<std::string, std::string>>& headers = {},
    Keep keep = Keep::Closed) {
  std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) {
    request += "Authorization: Bearer " + token + "\r\n";
  }
  for (const auto& [name, value] : headers) {
    request += name + ": " + value + "\r\n";
  }
  if (!body.empty()) {
    request +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  }
  return request + (keep == Keep::Closed ? "Connection: close\r\n" : "") + "\r\n" + body;
}

// A socket connected to the port from the source address; -1 on failure.
inline int connect_from(int port, const std::string& source_address) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source_address.c_str(), &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    if (fd >= 0) {
      close(fd);
    }
    return -1;
  }
  return fd;
}

// Reads until the peer closes or the time is up.
inline std::string read_all(int fd, std::chrono::milliseconds timeout) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char chunk[16384];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, 50) <= 0) {
      continue;
    }
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
      break;
    }
    received.append(chunk, static_cast<size_t>(got));
  }
  return received;
}

inline RawReply parse_reply(const std::string& text) {
  RawReply reply;
  const size_t header_end = text.find("\r\n\r\n");
  if (text.rfind("HTTP/1.", 0) != 0 || header_end == std::string::npos) {
    return reply;
  }
  reply.status = std::stoi(text.substr(9, 3));
  size_t line_start = text.find("\r\n") + 2;
  while (line_start < header_end) {
    const size_t line_end = text.find("\r\n", line_start);
    const std::string line = text.substr(line_start, line_end - line_start);
    const size_t colon = line.find(':');
    std::string name = line.substr(0, colon);
    for (char& c : name) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    reply.headers[name] = line.substr(line.find_first_not_of(' ', colon + 1));
    line_start = line_end + 2;
  }
  reply.body = text.substr(header_end + 4);
  return reply;
}

inline RawReply raw_exchange(int port, std::string_view request,
                             const std::string& source_address = "127.0.0.1",
                             std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const int fd = connect_from(port, source_address);
  if (fd < 0) {
    throw std::runtime_error("cannot connect from " + source_address);
  }
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  const std::string received = read_all(fd, timeout);
  close(fd);
  return parse_reply(received);
}

// A connection the client keeps open between its requests, as the pages'
// own: each exchange reads one reply, by its Content-Length.
//
//   KeptConnection connection(port);
//   auto reply = connection.exchange(http_request("GET", "/api/ranking", "", "", {}, Keep::Open));
class KeptConnection {
 public:
  explicit KeptConnection(int port, const std::string& source_address = "127.0.0.1")
      : m_fd(connect_from(port, source_address)) {}
  ~KeptConnection() {
    if (m_fd >= 0) {
      close(m_fd);
    }
  }
  KeptConnection(const KeptConnection&) = delete;
  KeptConnection& operator=(const KeptConnection&) = delete;

  // The reply; status 0 when the server closed the connection (it stays
  // closed then) or did not answer in time.
  RawReply exchange(std::string_view request,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    if (m_fd < 0 || send(m_fd, request.data(), request.size(), MSG_NOSIGNAL) !=
                        static_cast<ssize_t>(request.size())) {
      return {};
    }
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t wanted = std::string::npos;
    char chunk[16384];
    while (received.size() < wanted && std::chrono::steady_clock::now() < deadline) {
      pollfd waiting{m_fd, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) {
        continue;
      }
      const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
      if (got <= 0) {
        close(m_fd);
        m_fd = -1;
        break;
      }
      received.append(chunk, static_cast<size_t>(got));
      if (const size_t end = received.find("\r\n\r\n");
          wanted == std::string::npos && end != std::string::npos) {
        const RawReply head = parse_reply(received.substr(0, end + 4));
        const auto length = head.headers.find("content-length");
        wanted = end + 4 + (length == head.headers.end() ? 0 : std::stoul(length->second));
      }
    }
    if (received.size() < wanted) {
      return {};
    }
    return parse_reply(received.substr(0, wanted));
  }

 private:
  int m_fd;
};

}  // namespace vesk::testing
