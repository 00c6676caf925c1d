/*
 * Implements TestHttpsServer on a cpp-httplib SSL server bound to a free loopback port. It uses a
 * self-signed certificate made once per process with the openssl tool. One catch-all GET handler
 * logs each request and, under m_mutex, copies the canned reply set for that path, or a 404. It
 * then sends the body whole, in fixed chunks, stalled after a byte count, or dripped at a set
 * rate. The constructor returns only once the accept loop runs. The destructor raises m_stopping
 * before stopping the server, so stalled and dripping providers return and the listen thread can
 * be joined.
 */
#include "test_https_server.h"

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace vesk::testing {
namespace {

struct Certificate {
  std::filesystem::path cert;
  std::filesystem::path key;
};

// One certificate per test program: an EC key and a self-signed certificate
// for 127.0.0.1 and localhost.
const Certificate& test_certificate() {
  // A function-local static is built on the first call only and its initialisation is thread-safe.
  // If openssl fails, the exception leaves it unset, so the next call tries again.
  static const Certificate certificate = [] {
    auto dir = make_temp_dir();
    Certificate c{dir / "cert.pem", dir / "key.pem"};
    std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout '" +
        c.key.string() + "' -out '" + c.cert.string() + "' >/dev/null 2>&1";
    // The openssl tool must be on PATH, and its output is discarded, so a failure shows only as
    // this exception.
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("openssl could not make the test certificate");
    return c;
  }();
  return certificate;
}

}  // namespace

TestHttpsServer::TestHttpsServer() {
  const Certificate& c = test_certificate();
  m_server = std::make_unique<httplib::SSLServer>(c.cert.c_str(), c.key.c_str());
  m_server->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    // Paths with no reply set get this 404.
    CannedReply reply{404, "no such route", "text/plain"};
    {
      std::lock_guard lock(m_mutex);
      m_requests.push_back(
          {req.path, req.get_header_value("Accept"), req.get_header_value("Accept-Encoding")});
      if (auto it = m_replies.find(req.path); it != m_replies.end())
        reply = it->second;
    }
    res.status = reply.status;
    if (!reply.content_encoding.empty())
      res.set_header("Content-Encoding", reply.content_encoding);
    // A 204 carries no body, so no content or provider is set.
    if (reply.status == 204)
      return;
    if (reply.delivery == BodyDelivery::Whole) {
      res.set_content(reply.body, reply.content_type.c_str());
      return;
    }
    // The body is shared because the provider lambda is copied and called after this handler has
    // returned.
    auto body = std::make_shared<std::string>(reply.body);
    // For Chunked delivery, stall_at is the whole size, so the body goes out in 16 KiB chunks and
    // then ends.
    size_t stall_at =
        reply.delivery == BodyDelivery::Stalling ? reply.stall_after_bytes : body->size();
    // A tenth of the rate every 100 ms when dripping.
    size_t drip = reply.delivery == BodyDelivery::Dripping
                      ? std::max<size_t>(reply.drip_bytes_per_second / 10, 1)
                      : 0;
    res.set_chunked_content_provider(
        reply.content_type, [this, body, stall_at, drip](size_t offset, httplib::DataSink& sink) {
          // Each call receives the offset already written; reaching the body's size ends the
          // chunked response.
          if (offset >= body->size()) {
            sink.done();
            return true;
          }
          if (drip > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Returning false makes httplib abort the response, which lets the destructor's stop
            // finish.
            if (m_stopping.load())
              return false;
            return sink.write(body->data() + offset, std::min(drip, body->size() - offset));
          }
          if (offset < stall_at) {
            size_t chunk = std::min<size_t>(stall_at - offset, 16 * 1024);
            return sink.write(body->data() + offset, chunk);
          }
          // Stalled: nothing more until the client gives up or the server stops.
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          // This keeps the connection open with no data until the server stops or the client has
          // gone.
          return !m_stopping.load() && sink.is_writable();
        });
  });
  // Binding to any port lets several servers run at once; the chosen port is kept for base_url.
  m_port = m_server->bind_to_any_port("127.0.0.1");
  if (m_port <= 0)
    throw std::runtime_error("the test server could not bind");
  // The listen thread starts only after a successful bind, so the destructor always has a server
  // and a thread to stop.
  m_thread = std::thread([this] { m_server->listen_after_bind(); });
  // stop() only reaches a server that already runs its accept loop.
  while (!m_server->is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TestHttpsServer::~TestHttpsServer() {
  // m_stopping is set before stop() so providers that are sleeping exit on their next check.
  m_stopping = true;
  m_server->stop();
  m_thread.join();
}

std::string TestHttpsServer::base_url() const {
  return "https://127.0.0.1:" + std::to_string(m_port);
}

std::filesystem::path TestHttpsServer::ca_file() const {
  return test_certificate().cert;
}

void TestHttpsServer::set_reply(const std::string& path, CannedReply reply) {
  std::lock_guard lock(m_mutex);
  // A later reply for the same path replaces the earlier one for every following request.
  m_replies[path] = std::move(reply);
}

std::vector<SeenRequest> TestHttpsServer::requests() const {
  std::lock_guard lock(m_mutex);
  // A copy of the log is returned so the caller can read it without holding the lock.
  return m_requests;
}

}  // namespace vesk::testing
