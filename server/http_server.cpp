#include "http_server.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <latch>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>

#include "client_address.h"
#include "held_back_memory.h"
#include "malloc_arenas.h"
#include "server_log.h"

namespace vesk::game {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr size_t kReadChunkBytes = 4096;
// After a reply that closes the connection, what the client still sends is
// read and dropped for a while, so the reply is not lost to a reset.
constexpr size_t kDrainBytes = 1024 * 1024;
constexpr std::chrono::milliseconds kDrainTime{2000};
constexpr std::chrono::milliseconds kAcceptPause{100};
// How often each loop looks whether memory ran out since its last look.
constexpr std::chrono::milliseconds kShortageCheck{200};
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

std::string address_text(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  }
  return address.to_string();
}

// A parser error means the client sent something unusable; the others mean
// the connection ended or timed out.
bool is_parse_error(const beast::error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_method).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

// Every value of a header that may come in several lines, joined by ", ".
std::string joined_values(const http::request<http::string_body>& request, std::string_view name) {
  std::string joined;
  auto [first, last] = request.equal_range(name);
  for (auto it = first; it != last; ++it) {
    if (!joined.empty()) {
      joined += ", ";
    }
    joined += std::string_view(it->value());
  }
  return joined;
}

// The whole reply as it goes on the wire, for a connection that closes
// after it: written at once where nothing more can wait for the socket.
std::string serialized(const HttpResponse& reply, bool head) {
  const auto status = static_cast<unsigned>(reply.status);
  std::string text = "HTTP/1.1 " + std::to_string(status) + " " +
                     std::string(http::obsolete_reason(http::int_to_status(status))) + "\r\n";
  for (const auto& [name, value] : reply.headers) {
    text += name + ": " + value + "\r\n";
  }
  if (reply.status != 204) {
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  text += "Connection: close\r\n\r\n";
  if (!head && reply.status != 204) {
    text += reply.body;
  }
  return text;
}

// Sends what the socket takes at once; nothing waits.
void send_now(int socket, std::string_view text) noexcept {
  while (!text.empty()) {
    const ssize_t sent = ::send(socket, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) {
      continue;
    }
    if (sent <= 0) {
      return;
    }
    text.remove_prefix(static_cast<size_t>(sent));
  }
}

class Connection;

// A loop's connections that wait for their next request after answering
// one, in a line touched on the loop's thread only.
struct IdleLine {
  Connection* first = nullptr;
  int64_t shortage_seen_ms = 0;  // the memory shortage the loop last acted on
  bool check_pending = false;    // its look for a shortage is under way
};

}  // namespace

struct HttpServer::State {
  HttpServerSettings settings;
  HttpHandler handler;
  // Declared before the pools: the connections that the pools still hold
  // give their address back when the pools are destroyed.
  std::mutex counts_mutex;
  std::unordered_map<std::string, size_t> open_per_group;  // by address_group()
  // One per loop; declared before the loops, which the connections in a
  // line still leave as the loops go.
  std::vector<IdleLine> idle_lines;
  // One loop per I/O thread, each with the connections it was given: a
  // connection's steps then run one after the other without a strand
  // (whose queue a failed allocation can leave locked for good).
  std::vector<std::unique_ptr<asio::io_context>> io;
  // A loop without a connection waits for one instead of returning.
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> io_kept;
  // Each loop's look whether memory ran out, every kShortageCheck.
  std::vector<std::unique_ptr<asio::steady_timer>> shortage_checks;
  std::atomic<size_t> next_io{0};
  asio::thread_pool workers;
  tcp::acceptor acceptor;
  asio::steady_timer accept_pause;
  // An accept, or the pause before one, is under way.
  std::atomic<bool> accept_pending{false};
  std::atomic<size_t> answering{0};  // requests in answer()
  // The reply to a request that found no memory, built at start: what is
  // written where not even that can be built any more.
  std::string busy_reply;

  // Counts one request in answer() while it lives.
  struct Running {
    std::atomic<size_t>& counter;
    size_t count;  // this one included
    explicit Running(std::atomic<size_t>& given) : counter(given), count(++given) {}
    ~Running() { --counter; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
  };
  int port = 0;

  State(HttpServerSettings given, HttpHandler given_handler)
      : settings(std::move(given)),
        handler(std::move(given_handler)),
        idle_lines(static_cast<size_t>(std::max(settings.io_threads, 1))),
        io(make_loops(settings.io_threads)),
        workers(static_cast<size_t>(settings.worker_threads)),
        acceptor(*io.front()),
        accept_pause(*io.front()) {
    for (auto& loop : io) {
      io_kept.push_back(asio::make_work_guard(*loop));
      shortage_checks.push_back(std::make_unique<asio::steady_timer>(*loop));
    }
    HttpRequest without_memory;
    without_memory.refusal = HttpRefusal::OutOfMemory;
    busy_reply = serialized(answer(without_memory), false);
    // Every worker takes its malloc arena now: each runs one of these, as
    // none ends before all have begun.
    const auto count = static_cast<std::ptrdiff_t>(settings.worker_threads);
    auto all_begun = std::make_shared<std::latch>(count);
    for (std::ptrdiff_t i = 0; i < count; ++i) {
      asio::post(workers, [all_begun] {
        take_malloc_arena();
        all_begun->arrive_and_wait();
      });
    }
    all_begun->wait();
  }

  static std::vector<std::unique_ptr<asio::io_context>> make_loops(int count) {
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (int i = 0; i < std::max(count, 1); ++i) {
      loops.push_back(std::make_unique<asio::io_context>(1));
    }
    return loops;
  }

  // The loop the next connection runs on, in turn.
  size_t next_loop() { return next_io++ % io.size(); }

  enum class Admission { Refused = 1, Uncounted, Counted };

  // Counts a new connection of the peer's address group (an IPv6 peer's
  // /64 network); refused when the group has too many open.
  Admission admit(const std::string& peer, const std::string& group) {
    for (const auto& uncapped : settings.uncapped_addresses) {
      if (uncapped == peer) {
        return Admission::Uncounted;
      }
    }
    std::lock_guard lock(counts_mutex);
    size_t& open = open_per_group[group];
    if (open >= settings.limits.connections_per_address) {
      if (open == 0) {
        open_per_group.erase(group);
      }
      return Admission::Refused;
    }
    ++open;
    return Admission::Counted;
  }

  void release(const std::string& group) {
    std::lock_guard lock(counts_mutex);
    auto found = open_per_group.find(group);
    if (found == open_per_group.end()) {
      return;
    }
    if (--found->second == 0) {
      open_per_group.erase(found);
    }
  }

  // The handler's reply. The handler may draw on the held-back memory, and
  // a request is only let in while that can carry it beside the others
  // running; else it is refused for want of memory (503). A handler that
  // throws gets its refusal answered (503 when it ran out of memory, else
  // 500), and one that throws for that too a bare reply of that status: no
  // body to build, nothing left to throw. The request is only marked, never
  // copied.
  HttpResponse answer(HttpRequest& request) noexcept {
    HeldBackDraw draw;
    take_back_spare_blocks();
    const Running running(answering);
    if (request.refusal == HttpRefusal::None && !held_back_carries(running.count)) {
      request.refusal = HttpRefusal::OutOfMemory;
    }
    std::optional<HttpResponse> reply;
    const HttpRefusal failure = run_handler(request, reply);
    if (reply) {
      return std::move(*reply);
    }
    request.refusal = failure;
    const HttpRefusal refusal_failure = run_handler(request, reply);
    if (reply) {
      return std::move(*reply);
    }
    const bool out_of_memory =
        failure == HttpRefusal::OutOfMemory || refusal_failure == HttpRefusal::OutOfMemory;
    return HttpResponse{out_of_memory ? 503 : 500, {}, {}};
  }

  // Runs the handler into `reply`; when it throws, the refusal its failure
  // calls for.
  HttpRefusal run_handler(const HttpRequest& request, std::optional<HttpResponse>& reply) noexcept {
    try {
      reply.emplace(handler(request));
      return HttpRefusal::None;
    } catch (const std::bad_alloc& failure) {
      log_handler_failure(request, failure.what());
      return HttpRefusal::OutOfMemory;
    } catch (const std::exception& failure) {
      log_handler_failure(request, failure.what());
    } catch (...) {
      log_handler_failure(request, "unbekannter Fehler");
    }
    return HttpRefusal::Internal;
  }

  static void log_handler_failure(const HttpRequest& request, const char* cause) noexcept {
    try {
      log_failure(request.method + " " + request.target.substr(0, request.target.find('?')) + ": " +
                  cause);
    } catch (...) {
      // Out of memory for the line: the reply matters more.
    }
  }
};

namespace {

// One client connection: reads a request, hands it to the worker pool,
// writes the reply, and waits for the next request. Lives as long as an
// operation or a worker job holds it; every step runs on its loop's thread.
// Between requests it keeps nothing of the last one but its socket and a
// buffer for the next; while it waits, it stands in its loop's idle line.
// A step that finds no memory answers the refusal (503) where a reply can
// still be written, at once, and closes.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // counted_group: the address group whose count this connection is in;
  // empty when it is in none.
  Connection(tcp::socket socket, HttpServer::State& state, size_t loop, std::string peer,
             std::string counted_group)
      : m_stream(std::move(socket)),
        m_state(state),
        m_loop(loop),
        m_peer(std::move(peer)),
        m_counted_group(std::move(counted_group)) {}
  ~Connection() {
    leave_idle_line();
    if (!m_counted_group.empty()) {
      m_state.release(m_counted_group);
    }
  }

  void start() {
    guarded([&] { wait_for_request(); });
  }

  // Closed by its loop when memory ran out while it waited for its next
  // request (its client connects again); kept when that request is
  // already arriving.
  void close_while_idle() noexcept {
    leave_idle_line();
    beast::error_code error;
    if (m_stream.socket().available(error) == 0 && !error) {
      m_stream.close();
    }
  }
  Connection* next_idle() const { return m_idle_next; }

  // From the worker that built the reply: the loop writes it.
  void hand_over(HttpResponse reply, bool keep_alive) noexcept {
    // The connection waits for its reply: nothing else touches it now.
    m_reply = std::move(reply);
    try {
      asio::post(m_stream.get_executor(), [self = shared_from_this(), keep_alive] {
        self->guarded([&] { self->write(keep_alive); });
      });
    } catch (const std::bad_alloc&) {
      // No memory to hand it over: sent from here as it is, and the
      // connection closes when this job lets go of it.
      send_reply_now();
    }
  }

 private:
  const HttpLimits& limits() const { return m_state.settings.limits; }

  // Runs a step; one that finds no memory gets the refusal answered.
  template <class Step>
  void guarded(const Step& step) noexcept {
    try {
      step();
    } catch (const std::bad_alloc&) {
      answer_out_of_memory();
    }
  }

  void join_idle_line() {
    IdleLine& line = m_state.idle_lines[m_loop];
    m_idle_previous = nullptr;
    m_idle_next = line.first;
    if (line.first) {
      line.first->m_idle_previous = this;
    }
    line.first = this;
    m_idle = true;
  }

  void leave_idle_line() noexcept {
    if (!m_idle) {
      return;
    }
    IdleLine& line = m_state.idle_lines[m_loop];
    (m_idle_previous ? m_idle_previous->m_idle_next : line.first) = m_idle_next;
    if (m_idle_next) {
      m_idle_next->m_idle_previous = m_idle_previous;
    }
    m_idle_previous = nullptr;
    m_idle_next = nullptr;
    m_idle = false;
  }

  // Idle until the first byte of the next request (it may already be here).
  void wait_for_request() {
    if (m_buffer.size() > 0) {
      read_header();
      return;
    }
    // What a large request made the buffer grow to goes back.
    if (m_buffer.capacity() > kReadChunkBytes) {
      m_buffer.shrink_to_fit();
    }
    // Read before the read starts: a new connection starts on the
    // acceptor's thread, and from then on its own loop's thread has it.
    const bool kept_open = m_answered;
    m_stream.expires_after(limits().idle);
    m_stream.async_read_some(m_buffer.prepare(kReadChunkBytes),
                             [self = shared_from_this()](beast::error_code error, size_t bytes) {
                               self->leave_idle_line();
                               if (error) {
                                 self->m_stream.close();
                                 return;
                               }
                               self->m_buffer.commit(bytes);
                               self->guarded([&] { self->read_header(); });
                             });
    if (kept_open) {
      join_idle_line();
    }
  }

  void read_header() {
    m_awaits_reply = true;
    m_parser.emplace();
    m_parser->header_limit(static_cast<std::uint32_t>(limits().header_bytes));
    m_parser->body_limit(limits().body_bytes);
    m_stream.expires_after(limits().header);
    http::async_read_header(m_stream, m_buffer, *m_parser,
                            [self = shared_from_this()](beast::error_code error, size_t) {
                              self->guarded([&] { self->on_header(error); });
                            });
  }

  void on_header(const beast::error_code& error) {
    if (error == http::error::body_limit) {
      refuse(HttpRefusal::BodyTooLarge);
      return;
    }
    if (error) {
      if (is_parse_error(error)) {
        refuse(HttpRefusal::Malformed);
      } else {
        m_stream.close();
      }
      return;
    }
    const auto& request = m_parser->get();
    const bool has_length = request.count(http::field::content_length) > 0;
    const bool has_coding = request.count(http::field::transfer_encoding) > 0;
    // Two framings, or a coding that does not end in chunked, leave the
    // body's end open to interpretation: refused, as request smuggling needs it.
    if ((has_length && has_coding) || (has_coding && !m_parser->chunked())) {
      refuse(HttpRefusal::Malformed);
      return;
    }
    if (m_parser->is_done()) {
      dispatch();
      return;
    }
    if (beast::iequals(request[http::field::expect], "100-continue")) {
      m_stream.expires_after(limits().write);
      asio::async_write(m_stream, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](beast::error_code write_error, size_t) {
                          if (write_error) {
                            self->m_stream.close();
                            return;
                          }
                          self->guarded([&] { self->read_body(); });
                        });
      return;
    }
    read_body();
  }

  void read_body() {
    m_stream.expires_after(limits().body);
    http::async_read(m_stream, m_buffer, *m_parser,
                     [self = shared_from_this()](beast::error_code error, size_t) {
                       self->guarded([&] {
                         if (error == http::error::body_limit) {
                           self->refuse(HttpRefusal::BodyTooLarge);
                         } else if (error && is_parse_error(error)) {
                           self->refuse(HttpRefusal::Malformed);
                         } else if (error) {
                           self->m_stream.close();
                         } else {
                           self->dispatch();
                         }
                       });
                     });
  }

  HttpRequest describe() const {
    HttpRequest described;
    described.peer_address = m_peer;
    if (!m_parser || !m_parser->is_header_done()) {
      return described;
    }
    const auto& request = m_parser->get();
    described.method = std::string(request.method_string());
    described.target = std::string(request.target());
    described.authorization = std::string(request[http::field::authorization]);
    described.origin = std::string(request[http::field::origin]);
    described.forwarded_for = joined_values(request, "X-Forwarded-For");
    return described;
  }

  void dispatch() {
    HttpRequest request = describe();
    request.body = std::move(m_parser->get().body());
    m_head = m_parser->get().method() == http::verb::head;
    const bool keep_alive = m_parser->get().keep_alive();
    m_stream.expires_never();
    asio::post(m_state.workers,
               [self = shared_from_this(), request = std::move(request), keep_alive]() mutable {
                 self->hand_over(self->m_state.answer(request), keep_alive);
               });
    // Nothing of the request stays with the connection.
    m_parser.reset();
  }

  // Answers a request the layer cannot serve and closes the connection.
  void refuse(HttpRefusal why) {
    HttpRequest request = describe();
    request.refusal = why;
    m_head = false;
    m_reply = m_state.answer(request);
    write(false);
  }

  // Writes m_reply.
  void write(bool keep_alive) {
    m_response = {};
    m_response.version(11);
    m_response.result(static_cast<unsigned>(m_reply.status));
    for (const auto& [name, value] : m_reply.headers) {
      m_response.set(name, value);
    }
    m_response.keep_alive(keep_alive);
    if (m_reply.status == 204) {
      // No body and no length: the reply ends with its header.
    } else if (m_head) {
      m_response.content_length(m_reply.body.size());
    } else {
      m_response.body() = std::move(m_reply.body);
      m_response.prepare_payload();
    }
    m_stream.expires_after(limits().write);
    try {
      http::async_write(m_stream, m_response,
                        [self = shared_from_this(), keep_alive](beast::error_code error, size_t) {
                          // Nothing of the reply stays with the connection.
                          self->m_response = {};
                          if (error) {
                            self->m_stream.close();
                          } else if (!keep_alive) {
                            self->guarded([&] { self->linger(); });
                          } else {
                            self->m_answered = true;
                            self->guarded([&] { self->wait_for_request(); });
                          }
                        });
    } catch (const std::bad_alloc&) {
      // Written at once instead, as it is, and the connection closes.
      if (!m_head && m_reply.status != 204) {
        m_reply.body = std::move(m_response.body());
      }
      send_reply_now();
      close_now();
      return;
    }
    m_awaits_reply = false;
    m_reply = {};
  }

  // Sends m_reply at once (what the socket takes without waiting), for a
  // connection that closes after it; the refusal built at start when there
  // is no memory to put it together.
  void send_reply_now() noexcept {
    const int socket = m_stream.socket().native_handle();
    {
      HeldBackDraw draw;
      try {
        send_now(socket, serialized(m_reply, m_head));
      } catch (const std::bad_alloc&) {
        send_now(socket, m_state.busy_reply);
      }
    }
    ::shutdown(socket, SHUT_WR);
    m_awaits_reply = false;
  }

  // A step found no memory: the refusal (503) for the request as far as it
  // was read, built from what is held back for such replies, sent at once,
  // and the connection closed. Without a request under way (its reply
  // went out, or none has begun to arrive) it only closes.
  void answer_out_of_memory() noexcept {
    give_back_spare_block();  // memory ran out: that is noted, and room made
    leave_idle_line();
    beast::error_code error;
    const bool arriving = m_buffer.size() > 0 || m_stream.socket().available(error) > 0;
    if (!m_awaits_reply && !arriving) {
      close_now();
      return;
    }
    {
      HeldBackDraw draw;
      try {
        HttpRequest request = describe();
        request.refusal = HttpRefusal::OutOfMemory;
        m_reply = m_state.answer(request);
      } catch (const std::bad_alloc&) {
        m_reply = HttpResponse{503, {}, {}};
      }
    }
    send_reply_now();
    close_now();
  }

  // Drops what the client sent that is here already, without waiting, so
  // the reply is not lost to a reset, and closes.
  void close_now() noexcept {
    const int socket = m_stream.socket().native_handle();
    std::array<char, kReadChunkBytes> dropped;
    for (size_t drained = 0; drained < kDrainBytes;) {
      const ssize_t got = ::recv(socket, dropped.data(), dropped.size(), MSG_DONTWAIT);
      if (got <= 0) {
        break;
      }
      drained += static_cast<size_t>(got);
    }
    m_stream.close();
  }

  // Ends the sending side, then drops what the client still sends until it
  // closes, for a short time and up to a size; then closes.
  void linger() {
    beast::error_code ignored;
    m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    m_stream.expires_after(kDrainTime);
    drain();
  }

  void drain() {
    m_stream.async_read_some(m_buffer.prepare(kReadChunkBytes),
                             [self = shared_from_this()](beast::error_code error, size_t bytes) {
                               self->m_drained_bytes += bytes;
                               if (error || self->m_drained_bytes > kDrainBytes) {
                                 self->m_stream.close();
                                 return;
                               }
                               self->guarded([&] { self->drain(); });
                             });
  }

  beast::tcp_stream m_stream;
  beast::flat_buffer m_buffer;
  std::optional<http::request_parser<http::string_body>> m_parser;
  HttpResponse m_reply;  // the reply to write, from the worker or a refusal
  http::response<http::string_body> m_response;
  HttpServer::State& m_state;
  size_t m_loop;
  std::string m_peer;
  std::string m_counted_group;
  bool m_head = false;
  bool m_answered = false;  // a reply went out and the connection was kept
  // From the first byte of a request until its reply is handed to the socket.
  bool m_awaits_reply = false;
  bool m_idle = false;  // in its loop's idle line
  Connection* m_idle_previous = nullptr;
  Connection* m_idle_next = nullptr;
  size_t m_drained_bytes = 0;
};

// Once memory ran out since the loop's last look, it closes the connections
// that wait for their next request: what they hold would otherwise be kept
// from every other request for as long as their clients keep them open.
void close_idle_after_shortage(HttpServer::State& state, size_t loop) noexcept {
  IdleLine& line = state.idle_lines[loop];
  if (!memory_ran_out_since(line.shortage_seen_ms)) {
    return;
  }
  for (Connection* connection = line.first; connection;) {
    Connection* next = connection->next_idle();
    connection->close_while_idle();
    connection = next;
  }
}

// Starts the loop's next look for a shortage unless one is under way;
// false when there was no memory for it.
bool arm_shortage_check(HttpServer::State& state, size_t loop) noexcept {
  IdleLine& line = state.idle_lines[loop];
  if (line.check_pending) {
    return true;
  }
  try {
    auto& timer = *state.shortage_checks[loop];
    timer.expires_after(kShortageCheck);
    timer.async_wait([&state, loop](beast::error_code error) {
      state.idle_lines[loop].check_pending = false;
      if (error) {
        return;
      }
      close_idle_after_shortage(state, loop);
      if (!arm_shortage_check(state, loop)) {
        throw std::bad_alloc();  // run_io() arms it once memory is back
      }
    });
    line.check_pending = true;
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void on_accept(HttpServer::State& state, size_t loop, const beast::error_code& error,
               tcp::socket socket);

// Starts the next accept unless one is under way; false when there was no
// memory for it.
bool arm_accept(HttpServer::State& state) noexcept {
  bool pending = false;
  if (!state.accept_pending.compare_exchange_strong(pending, true)) {
    return true;
  }
  try {
    const size_t loop = state.next_loop();
    state.acceptor.async_accept(*state.io[loop],
                                [&state, loop](beast::error_code error, tcp::socket socket) {
                                  state.accept_pending = false;
                                  on_accept(state, loop, error, std::move(socket));
                                });
    return true;
  } catch (const std::bad_alloc&) {
    state.accept_pending = false;
    return false;
  }
}

// Arms the next accept from a handler; without memory for it the handler
// throws, and run_io() arms it once memory is back.
void arm_accept_or_throw(HttpServer::State& state) {
  if (!arm_accept(state)) {
    throw std::bad_alloc();
  }
}

// The next accept after a short pause (mostly the descriptor limit: wait
// for connections to end).
void pause_accept(HttpServer::State& state) {
  bool pending = false;
  if (!state.accept_pending.compare_exchange_strong(pending, true)) {
    return;
  }
  try {
    state.accept_pause.expires_after(kAcceptPause);
    state.accept_pause.async_wait([&state](beast::error_code wait_error) {
      state.accept_pending = false;
      if (!wait_error) {
        arm_accept_or_throw(state);
      }
    });
  } catch (...) {
    state.accept_pending = false;
    throw;
  }
}

void serve_connection(HttpServer::State& state, size_t loop, tcp::socket& socket) {
  beast::error_code ignored;
  const auto remote = socket.remote_endpoint(ignored);
  std::string peer = address_text(remote.address());
  std::string counted_group;
  if (!ignored) {
    std::string group = address_group(peer);
    switch (state.admit(peer, group)) {
      case HttpServer::State::Admission::Refused:
        socket.close(ignored);
        return;
      case HttpServer::State::Admission::Counted:
        counted_group = std::move(group);
        break;
      case HttpServer::State::Admission::Uncounted:
        break;
    }
  }
  socket.set_option(tcp::no_delay(true), ignored);
  std::shared_ptr<Connection> connection;
  try {
    connection = std::make_shared<Connection>(std::move(socket), state, loop, std::move(peer),
                                              counted_group);
  } catch (const std::bad_alloc&) {
    if (!counted_group.empty()) {
      state.release(counted_group);
    }
    throw;
  }
  // From here the connection gives its count back when it ends.
  connection->start();
}

void on_accept(HttpServer::State& state, size_t loop, const beast::error_code& error,
               tcp::socket socket) {
  if (!state.acceptor.is_open()) {
    return;
  }
  if (error) {
    log_failure("Verbindung nicht angenommen: " + error.message());
    pause_accept(state);
    return;
  }
  try {
    serve_connection(state, loop, socket);
  } catch (const std::bad_alloc&) {
    // No memory for the connection: the refusal built at start, at once,
    // before the request is read; the socket closes as it goes, and the
    // next client may find memory again.
    give_back_spare_block();
    if (socket.is_open()) {
      send_now(socket.native_handle(), state.busy_reply);
    }
  }
  arm_accept_or_throw(state);
}

// Runs one I/O loop until stop(). A handler that finds no memory for what
// comes after its connection's step (the next accept, the next look for a
// shortage) throws std::bad_alloc out of run(), and the loop goes on with
// the others once that is armed again.
void run_io(HttpServer::State& state, size_t index) {
  asio::io_context& loop = *state.io[index];
  arm_shortage_check(state, index);
  while (true) {
    try {
      loop.run();
      return;
    } catch (const std::bad_alloc&) {
      give_back_spare_block();
      // The requests in flight give memory back as they end.
      while (!loop.stopped() && !(arm_accept(state) && arm_shortage_check(state, index))) {
        std::this_thread::sleep_for(kAcceptPause);
      }
    }
  }
}

}  // namespace

void raise_descriptor_limit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

sigset_t block_stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

void serve_until_stop_signal(HttpServer& server, const sigset_t& signals) {
  std::thread stopper([&server, signals] {
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
  });
  // However run() ends, the stopper has ended before the server can go: it
  // is woken with one of its own signals, sent to it alone.
  struct EndStopper {
    std::thread& stopper;
    const sigset_t& signals;
    ~EndStopper() {
      for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
        if (sigismember(&signals, signal_number) == 1) {
          pthread_kill(stopper.native_handle(), signal_number);
          break;
        }
      }
      stopper.join();
    }
  } end_stopper{stopper, signals};
  server.run();
}

HttpServer::HttpServer(std::unique_ptr<State> state) : m_state(std::move(state)) {}

HttpServer::~HttpServer() {
  stop();
  m_state->workers.stop();
  m_state->workers.join();
}

Result<std::unique_ptr<HttpServer>> HttpServer::bind(const HttpServerSettings& settings,
                                                     HttpHandler handler) {
  auto state = std::make_unique<State>(settings, std::move(handler));
  beast::error_code error;
  const auto address = asio::ip::make_address(settings.host, error);
  if (error) {
    return make_error("Ungültige Adresse " + settings.host + ": " + error.message());
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.port));
  auto& acceptor = state->acceptor;
  if (acceptor.open(endpoint.protocol(), error) ||
      acceptor.set_option(asio::socket_base::reuse_address(true), error) ||
      acceptor.bind(endpoint, error) ||
      acceptor.listen(asio::socket_base::max_listen_connections, error)) {
    return make_error("Adresse " + settings.host + ":" + std::to_string(settings.port) +
                      " kann nicht geöffnet werden: " + error.message());
  }
  state->port = acceptor.local_endpoint().port();
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(state)));
}

int HttpServer::port() const {
  return m_state->port;
}

void HttpServer::run() {
  arm_accept_or_throw(*m_state);
  std::vector<std::thread> threads;
  for (size_t i = 1; i < m_state->io.size(); ++i) {
    threads.emplace_back([this, i] {
      take_malloc_arena();
      run_io(*m_state, i);
    });
  }
  run_io(*m_state, 0);
  for (auto& thread : threads) {
    thread.join();
  }
}

void HttpServer::stop() {
  for (auto& loop : m_state->io) {
    loop->stop();
  }
}

}  // namespace vesk::game
