#include "linux/obs_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <list>
#include <optional>
#include <system_error>
#include <vector>

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kLoopback = "127.0.0.1";

// What the system may queue for one connection on its way out (it doubles
// the value for its own book-keeping). Left to itself it lets a client that
// does not read take megabytes of a file, copied by this thread and held in
// the kernel; a few pieces keep loopback transfers quick.
constexpr int kSocketSendBytes = static_cast<int>(2 * kObsPieceBytes);

// How long the listener rests when the process (or the system) has no
// descriptor or memory left for a new connection. The waiting connections
// stay queued in the system and are taken once a place is free again; until
// then the listener, always ready, would wake the loop at once, over and over.
constexpr std::chrono::milliseconds kAcceptRest{100};

struct Connection {
  int fd = -1;
  ObsExchange exchange;
};

std::string errno_text(int code) {
  return code != 0 ? std::generic_category().message(code)
                   : std::string("the address cannot be bound");
}

// Reads what has arrived, at most one turn's share; false when the
// connection is done for.
bool on_readable(const ObsServerArgs& args, Connection& c) {
  char buffer[4096];
  size_t taken = 0;
  while (taken < kObsTurnBytes) {
    ssize_t got = ::recv(c.fd, buffer, sizeof(buffer), 0);
    if (got < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0)
      return false;  // the peer closed: nobody to answer, or the close is complete
    taken += static_cast<size_t>(got);
    if (take_received_bytes(args, c.exchange, std::string_view(buffer, static_cast<size_t>(got)),
                            Clock::now()) == ObsKeep::Close)
      return false;
    if (c.exchange.phase == ObsPhase::Sending)
      return true;
  }
  return true;  // the rest waits for the next turn
}

// Sends what the socket takes, at most one turn's share; false when the
// connection is done for.
bool on_writable(Connection& c) {
  ObsExchange& x = c.exchange;
  size_t budget = kObsTurnBytes;
  while (budget > 0) {
    if (x.sent == x.outgoing.size()) {
      ObsRefill refill = refill_outgoing(x);
      if (refill == ObsRefill::Broken)
        return false;
      if (refill == ObsRefill::AllSent) {
        // All sent: close our side and read until the peer closes too, so
        // that an unread request body cannot turn the close into a reset
        // that loses the answer.
        ::shutdown(c.fd, SHUT_WR);
        finish_sending(x, Clock::now());
        return true;
      }
    }
    size_t length = std::min(x.outgoing.size() - x.sent, budget);
    ssize_t put = ::send(c.fd, x.outgoing.data() + x.sent, length, MSG_NOSIGNAL);
    if (put < 0)
      return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    note_sent(x, static_cast<size_t>(put), Clock::now());
    budget -= static_cast<size_t>(put);
  }
  return true;  // the rest waits for the next turn
}

void close_connection(Connection& c) {
  if (c.fd < 0)
    return;
  if (c.exchange.phase == ObsPhase::Sending) {
    // Cut off with a reset: what the peer did not take is dropped at once
    // instead of waiting in the system for a reader that is not there.
    linger cut{1, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &cut, sizeof(cut));
  } else if (c.exchange.phase == ObsPhase::Closing) {
    // The answer is out; what the peer sent meanwhile is taken first so that
    // the close does not turn into a reset that loses the answer.
    char buffer[4096];
    for (size_t taken = 0; taken < kObsTurnBytes;) {
      ssize_t got = ::recv(c.fd, buffer, sizeof(buffer), 0);
      if (got <= 0)
        break;
      taken += static_cast<size_t>(got);
    }
  }
  ::close(c.fd);
  c.fd = -1;
}

// Reads, and starts the answer as soon as the request is complete; false
// when the connection is done for.
bool read_then_answer(const ObsServerArgs& args, Connection& c) {
  if (!on_readable(args, c))
    return false;
  if (c.exchange.phase != ObsPhase::Sending)
    return true;
  ::setsockopt(c.fd, SOL_SOCKET, SO_SNDBUF, &kSocketSendBytes, sizeof(kSocketSendBytes));
  return on_writable(c);
}

bool out_of_places(int code) {
  return code == EMFILE || code == ENFILE || code == ENOBUFS || code == ENOMEM;
}

enum class Accepting { GoOn = 1, Rest };

Accepting accept_new(ObsHttpServer& server, std::list<Connection>& connections) {
  // At most as many as may be open, then the others get their turn.
  for (size_t accepted = 0; accepted < kObsMaxConnections; ++accepted) {
    int fd = ::accept4(server.listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)  // EAGAIN, an error of that one connection, or no place for any
      return out_of_places(errno) ? Accepting::Rest : Accepting::GoOn;
    // Read at once: a client that has already sent its whole request is
    // answered before any connection is weighed against it, and one that
    // has closed again is gone without taking a place.
    connections.push_back({fd, start_obs_exchange(Clock::now())});
    if (!read_then_answer(server.args, connections.back())) {
      close_connection(connections.back());
      connections.pop_back();
      continue;
    }
    if (connections.size() > kObsMaxConnections) {
      auto first_to_go = std::min_element(connections.begin(), connections.end(),
                                          [](const Connection& a, const Connection& b) {
                                            return gives_way_before(a.exchange, b.exchange);
                                          });
      close_connection(*first_to_go);
      connections.erase(first_to_go);
    }
  }
  return Accepting::GoOn;
}

// Until the next deadline of a connection or the end of the listener's rest
// (none: no rest).
int poll_timeout_ms(const std::list<Connection>& connections,
                    std::optional<Clock::time_point> rest_until) {
  if (connections.empty() && !rest_until)
    return -1;
  auto next = rest_until.value_or(Clock::time_point::max());
  for (const Connection& c : connections)
    next = std::min(next, c.exchange.deadline);
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, 60'000));
}

}  // namespace

ObsHttpServer::~ObsHttpServer() {
  for (int fd : {listener, wake_read, wake_write}) {
    if (fd >= 0)
      ::close(fd);
  }
}

Result<std::unique_ptr<ObsHttpServer>> bind_obs_http_server(ObsServerArgs args) {
  auto out = std::make_unique<ObsHttpServer>();
  out->address = std::string(kLoopback) + ":" + std::to_string(args.port);
  out->args = std::move(args);

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return make_error(errno_text(errno));
  out->listener = fd;
  // Plain address reuse only: SO_REUSEPORT would let a second program share
  // the port silently instead of failing to start.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(out->args.port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::listen(fd, SOMAXCONN) != 0)
    return make_error(errno_text(errno));
  socklen_t length = sizeof(addr);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0)
    return make_error(errno_text(errno));
  out->bound_port = ntohs(addr.sin_port);

  int wake[2];
  if (::pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
    return make_error(errno_text(errno));
  out->wake_read = wake[0];
  out->wake_write = wake[1];
  return out;
}

void serve_obs_http_server(ObsHttpServer& server) {
  std::list<Connection> connections;
  std::vector<pollfd> fds;
  std::optional<Clock::time_point> rest_until;
  while (!server.stopping.load()) {
    if (rest_until && *rest_until <= Clock::now())
      rest_until.reset();
    fds.clear();
    fds.push_back({server.wake_read, POLLIN, 0});
    // A resting listener keeps its slot; poll passes over a negative one.
    fds.push_back({rest_until ? -1 : server.listener, POLLIN, 0});
    for (const Connection& c : connections)
      fds.push_back(
          {c.fd, static_cast<short>(c.exchange.phase == ObsPhase::Sending ? POLLOUT : POLLIN), 0});

    if (::poll(fds.data(), fds.size(), poll_timeout_ms(connections, rest_until)) < 0) {
      if (errno == EINTR)
        continue;
      break;  // waiting itself failed: the server ends
    }
    if (fds[0].revents != 0)
      continue;  // woken to stop

    // Connections first (their slots in `fds` follow the list's order), then
    // the new ones.
    auto now = Clock::now();
    size_t slot = 2;
    for (auto it = connections.begin(); it != connections.end(); ++slot) {
      Connection& c = *it;
      short events = fds[slot].revents;
      bool alive = true;
      if (events & (POLLERR | POLLNVAL))
        alive = false;
      else if (c.exchange.phase == ObsPhase::Sending && (events & (POLLOUT | POLLHUP)))
        alive = on_writable(c);
      else if (c.exchange.phase != ObsPhase::Sending && (events & (POLLIN | POLLHUP)))
        alive = read_then_answer(server.args, c);
      if (alive && c.exchange.deadline <= now)
        alive = false;  // its time is up
      if (!alive) {
        close_connection(c);
        it = connections.erase(it);
      } else {
        ++it;
      }
    }
    if ((fds[1].revents & POLLIN) && accept_new(server, connections) == Accepting::Rest)
      rest_until = Clock::now() + kAcceptRest;
  }
  for (Connection& c : connections)
    close_connection(c);
}

void stop_obs_http_server(ObsHttpServer& server) {
  server.stopping.store(true);
  char byte = 1;
  (void)!::write(server.wake_write, &byte, 1);
}

void run_obs_http_server(ObsServerArgs args) {
  std::string address = std::string(kLoopback) + ":" + std::to_string(args.port);
  auto bound = bind_obs_http_server(std::move(args));
  if (!bound) {
    std::cerr << ("OBS HTTP server start failed on " + address + ": " + bound.error() + "\n")
              << std::flush;
    return;
  }
  serve_obs_http_server(**bound);
}

}  // namespace vesk
