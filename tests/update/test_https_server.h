// A local HTTPS server for the updater's tests: a certificate for 127.0.0.1
// made with the openssl tool at test time, canned replies by path, and a log
// of the requests it saw.
//
//   TestHttpsServer server;
//   server.set_reply("/api/updates/linux/x86_64/0.1.21", {204, ""});
//   config.extra_ca_file = server.ca_file();
//
// The server runs on its own thread; set_reply and requests from the test.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_tools.h"

namespace httplib {
class SSLServer;
}

namespace vesk::testing {

// How the body leaves: whole with its length, in chunks without a length,
// its first `stall_after_bytes` and then nothing until the server stops, or
// in chunks without a length at `drip_bytes_per_second`.
enum class BodyDelivery { Whole = 1, Chunked, Stalling, Dripping };

struct CannedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  BodyDelivery delivery = BodyDelivery::Whole;
  size_t stall_after_bytes = 0;
  std::string content_encoding = "";  // sent as it is, whatever the body is
  size_t drip_bytes_per_second = 0;
};

struct SeenRequest {
  std::string path;
  std::string accept;
  std::string accept_encoding;
};

class TestHttpsServer {
 public:
  TestHttpsServer();
  ~TestHttpsServer();

  std::string base_url() const;  // "https://127.0.0.1:<port>"
  std::filesystem::path ca_file() const;
  void set_reply(const std::string& path, CannedReply reply);
  std::vector<SeenRequest> requests() const;

 private:
  std::unique_ptr<httplib::SSLServer> m_server;
  std::thread m_thread;
  int m_port = 0;
  std::atomic<bool> m_stopping{false};
  mutable std::mutex m_mutex;
  std::map<std::string, CannedReply> m_replies;
  std::vector<SeenRequest> m_requests;
};

}  // namespace vesk::testing
