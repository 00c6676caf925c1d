// Plain TCP connections to a server on 127.0.0.1, for tests and benchmarks
// that must send exactly the bytes they choose or hold a connection open.
//
//   int fd = connect_to_loopback(port);   // -1 when refused
//   auto answer = read_until_closed(fd, std::chrono::seconds(5));
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vesk::testing {

inline int connect_to_loopback(uint16_t port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Everything the peer sends until it closes; none when `timeout` passes first.
inline std::optional<std::string> read_until_closed(int fd, std::chrono::milliseconds timeout) {
  std::string answer;
  auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
      return std::nullopt;
    char buffer[4096];
    ssize_t got = recv(fd, buffer, sizeof(buffer), 0);
    if (got <= 0)
      return answer;
    answer.append(buffer, static_cast<size_t>(got));
  }
}

}  // namespace vesk::testing
