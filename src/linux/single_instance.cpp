#include "linux/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace vesk {
namespace {

constexpr std::string_view kShowHubRequest = "show-hub\n";
constexpr std::string_view kDoneAnswer = "ok\n";
constexpr std::string_view kSocketNamePrefix = "vesk-lumo-lumo-";
constexpr std::size_t kMaxNameBytes = 64;
constexpr auto kRetryPause = std::chrono::milliseconds(50);
constexpr int kRequestTimeoutSeconds = 2;

using Clock = std::chrono::steady_clock;

// An abstract socket address (no file; gone with the process).
sockaddr_un abstract_address(const std::string& name, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  return address;
}

std::string random_socket_name() {
  unsigned char bytes[8] = {};
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // No randomness: the process id and the time still make a name nobody
    // else holds by chance.
    auto now = Clock::now().time_since_epoch().count();
    std::memcpy(bytes, &now, sizeof bytes);
    bytes[0] ^= static_cast<unsigned char>(getpid());
  }
  std::string name(kSocketNamePrefix);
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    name += hex;
  }
  return name;
}

bool peer_is_same_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == geteuid();
}

void set_timeouts(int fd, int seconds) {
  timeval limit{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool send_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR)
      continue;
    if (sent <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// One line of at most kMaxNameBytes bytes, with its line break.
std::string receive_line(int fd) {
  std::string line;
  char c = 0;
  while (line.size() < kMaxNameBytes) {
    ssize_t got = recv(fd, &c, 1, 0);
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    line.push_back(c);
    if (c == '\n')
      break;
  }
  return line;
}

// The name the running program wrote into the lock file; empty until then.
std::string read_socket_name(int lock_fd) {
  char buffer[kMaxNameBytes] = {};
  ssize_t got = pread(lock_fd, buffer, sizeof buffer, 0);
  if (got <= 0)
    return {};
  std::string name(buffer, static_cast<std::size_t>(got));
  if (!name.starts_with(kSocketNamePrefix))
    return {};
  return name;
}

// Asks the program listening on `name` to show its hub.
std::optional<HandOver> ask_to_show_hub(const std::string& name, int timeout_seconds) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::nullopt;
  socklen_t length = 0;
  sockaddr_un address = abstract_address(name, length);
  std::optional<HandOver> outcome;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && peer_is_same_user(fd)) {
    set_timeouts(fd, timeout_seconds);
    outcome = HandOver::NoAnswer;
    if (send_all(fd, kShowHubRequest) && receive_line(fd) == kDoneAnswer)
      outcome = HandOver::HubShown;
  }
  close(fd);
  return outcome;
}

std::unique_ptr<InstanceListener> listen_as_first(int lock_fd) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return std::make_unique<InstanceListener>(lock_fd, -1);
  std::string name = random_socket_name();
  socklen_t length = 0;
  sockaddr_un address = abstract_address(name, length);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return std::make_unique<InstanceListener>(lock_fd, -1);
  }
  std::string content = name;
  if (ftruncate(lock_fd, 0) != 0 ||
      pwrite(lock_fd, content.data(), content.size(), 0) != static_cast<ssize_t>(content.size())) {
    close(fd);
    return std::make_unique<InstanceListener>(lock_fd, -1);
  }
  return std::make_unique<InstanceListener>(lock_fd, fd);
}

}  // namespace

InstanceListener::~InstanceListener() {
  // Wakes the serving thread's accept, which then ends.
  if (m_socket_fd >= 0) {
    shutdown(m_socket_fd, SHUT_RDWR);
    close(m_socket_fd);
  }
  if (m_lock_fd >= 0)
    close(m_lock_fd);
}

void InstanceListener::serve(std::function<void()> show_hub) {
  if (m_socket_fd < 0)
    return;
  std::thread([fd = m_socket_fd, show_hub = std::move(show_hub)] {
    while (true) {
      int peer = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) {
        if (errno == EINTR || errno == ECONNABORTED)
          continue;
        return;
      }
      if (peer_is_same_user(peer)) {
        set_timeouts(peer, kRequestTimeoutSeconds);
        if (receive_line(peer) == kShowHubRequest) {
          show_hub();
          send_all(peer, kDoneAnswer);
        }
      }
      close(peer);
    }
  }).detach();
}

InstanceClaim claim_instance(const std::filesystem::path& folder,
                             std::chrono::milliseconds answer_within) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::filesystem::path lock_path = folder / kInstanceLockFileName;
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_fd < 0)
    return {};

  auto deadline = Clock::now() + answer_within;
  while (true) {
    if (flock(lock_fd, LOCK_EX | LOCK_NB) == 0)
      return InstanceClaim{listen_as_first(lock_fd), std::nullopt};
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(lock_fd);
      return {};
    }
    // The lock is held: the running program has written (or is about to
    // write) where it listens. A program that is just ending lets the lock
    // go, and this start then takes it over.
    std::string name = read_socket_name(lock_fd);
    if (!name.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now());
      if (auto handed =
              ask_to_show_hub(name, static_cast<int>(std::max<int64_t>(left.count(), 1)))) {
        close(lock_fd);
        return InstanceClaim{nullptr, handed};
      }
    }
    if (Clock::now() >= deadline) {
      close(lock_fd);
      return InstanceClaim{nullptr, HandOver::NoAnswer};
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace vesk
