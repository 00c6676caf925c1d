// HttpServer: an event-driven HTTP/1.1 server. A few I/O threads read and
// write the connections (Boost.Beast on Asio), each its share of them in a
// loop of its own; a separate pool of worker threads runs the handler, so a
// slow handler (a database write waiting for its disk flush) never holds up
// reading and writing on other connections.
//
//   auto server = HttpServer::bind(settings, [](const HttpRequest& r) { return ...; });
//   if (!server) { std::cerr << server.error(); return 1; }
//   std::cout << (*server)->port();
//   (*server)->run();  // until stop()
//
// Each connection carries one request at a time and meets deadlines: the
// next request must start within the idle time, its header must be complete
// within the header time after its first byte, its body within the body
// time. Bodies are capped while they arrive (plain or chunked). Requests
// with conflicting framing (two different Content-Length headers, or
// Transfer-Encoding beside Content-Length) and malformed ones are refused;
// the connection closes after every refusal.
//
// Out of memory, the server serves on: the handler runs inside a
// HeldBackDraw (held_back_memory.h) and is only started while the held-back
// memory can carry it beside the handlers running, else its request is
// refused for want of memory (503); a handler that throws std::bad_alloc
// gets its refusal answered (503), and so does a request whose reading or
// writing finds no memory: its refusal (or the reply already built) is put
// together with the held-back memory and sent at once, without waiting for
// the socket (without even that memory, a refusal built at start), and the
// connection closes; the others go on. Between requests a connection keeps
// nothing of the last one but its socket and a read buffer, and once memory
// has run out, each loop closes its connections that wait for their next
// request, so that clients that keep theirs open hold no memory the others
// need. Each thread it starts takes its malloc arena first
// (malloc_arenas.h).
//
// Thread rules: bind() and run() on one thread; stop() from any thread. The
// handler runs on the worker threads, many at once; for refusals
// (`HttpRequest::refusal` set) it runs on an I/O thread and must only build
// the reply.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/result.h"

namespace vesk::game {

// Why the layer refuses a request before the handler sees it.
enum class HttpRefusal {
  None = 0,
  Malformed,     // unparsable or conflicting framing: 400
  BodyTooLarge,  // the body passed the cap: 400
  Internal,      // the handler failed (threw): 500
  OutOfMemory,   // no memory was left for the request (std::bad_alloc): 503
};

struct HttpRequest {
  std::string method;
  std::string target;  // path and query as received
  std::string authorization;
  std::string origin;
  std::string forwarded_for;  // X-Forwarded-For as received
  std::string body;
  std::string peer_address;  // the connecting socket's address
  HttpRefusal refusal = HttpRefusal::None;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type included
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

struct HttpLimits {
  size_t header_bytes = 8 * 1024;
  size_t body_bytes = 64 * 1024;
  std::chrono::milliseconds idle{60000};    // end of a reply to the next request's first byte
  std::chrono::milliseconds header{10000};  // first byte to the end of the header
  std::chrono::milliseconds body{10000};    // end of the header to the end of the body
  std::chrono::milliseconds write{10000};   // sending one reply
  // Open connections from one peer address; IPv6 peers count by /64 network.
  size_t connections_per_address = 512;
};

struct HttpServerSettings {
  std::string host = "127.0.0.1";
  int port = 0;             // 0: any free port
  int io_threads = 2;       // read and write the connections, each its share
  int worker_threads = 16;  // run the handler
  HttpLimits limits;
  // Peers that speak for many clients (a reverse proxy): no per-address cap.
  std::vector<std::string> uncapped_addresses;
};

// Every connection is a descriptor: raises this process's limit to all the
// system allows.
void raise_descriptor_limit();

class HttpServer {
 public:
  static Result<std::unique_ptr<HttpServer>> bind(const HttpServerSettings& settings,
                                                  HttpHandler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  int port() const;
  // Serves until stop(); returns after every thread has ended.
  void run();
  void stop();

  struct State;

 private:
  explicit HttpServer(std::unique_ptr<State> state);
  std::unique_ptr<State> m_state;
};

// SIGINT and SIGTERM, blocked in the calling thread and every thread started
// after it (call before HttpServer::bind), so that only
// serve_until_stop_signal receives them.
sigset_t block_stop_signals();

// Runs the server until one of the signals (at least one) arrives or stop()
// is called; returns after every thread it started has ended.
void serve_until_stop_signal(HttpServer& server, const sigset_t& signals);

}  // namespace vesk::game
