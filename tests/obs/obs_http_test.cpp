// The browser-source server over real HTTP on loopback: the route table, the
// static file refusals (links out of the folders included), the headers, the
// Host rule, the state document before and after a push, large files, clients
// that stall, flood or never read, and the start-failure line when the port
// is taken.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include <httplib.h>

#include "lib/obs/obs_page.h"
#include "lib/obs/obs_state.h"
#include "lib/runtime/app_state.h"
#include "linux/obs_http_server.h"
#include "loopback_socket.h"

namespace vesk {
namespace {

using testing::connect_to_loopback;
using testing::read_until_closed;

namespace fs = std::filesystem;

// Parent folders are created first, so any nested fixture path can be written in one call. The
// unnamed stream is flushed and closed at the end of the statement, so the file is complete before
// the next request reads it, and binary mode keeps every byte as given.
void write_file(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Both parts are built with an explicit length of 8, so the NUL bytes in the second part stay in
// the string. The route table compares the served body against these 16 bytes exactly.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR", 8);
const std::string kManifest = R"({"egg_file":"egg.png","layers":[]})";
const std::string kSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// A running server on a free port over a private folder tree:
//   <root>/packs/alpha-chibi/{egg.png,manifest.json,Thumbs.db}
//   <root>/items/{catalog.json,catalog.JSON,santa_hat.svg}
//   <root>/secret.txt (outside both served folders)
class ObsHttp : public ::testing::Test {
 protected:
  // Google Test calls this once before the first test of each suite built on this fixture, so
  // every test in a suite shares one folder tree and one running server.
  static void SetUpTestSuite() {
    // The process id keeps parallel test processes apart. remove_all clears a tree left by an
    // earlier run with the same id, because create_symlink throws when the link already exists.
    root_ = fs::temp_directory_path() / ("vesk_obs_http_" + std::to_string(getpid()));
    fs::remove_all(root_);
    write_file(root_ / "packs/alpha-chibi/egg.png", kPng);
    write_file(root_ / "packs/alpha-chibi/manifest.json", kManifest);
    write_file(root_ / "packs/alpha-chibi/Thumbs.db", "thumbs");
    write_file(root_ / "items/catalog.json", R"({"items":[]})");
    write_file(root_ / "items/catalog.JSON", "upper");
    write_file(root_ / "items/santa_hat.svg", kSvg);
    write_file(root_ / "secret.txt", "secret");
    // Links: one within the folder, three that lead out of it.
    fs::create_symlink("egg.png", root_ / "packs/alpha-chibi/egg-link.png");
    // An absolute target outside the tree: the route table expects a 404 for it even though its
    // name ends in .png.
    fs::create_symlink("/etc/passwd", root_ / "packs/alpha-chibi/passwd.png");
    // A relative target that climbs two levels to the file outside both served folders.
    fs::create_symlink("../../secret.txt", root_ / "packs/alpha-chibi/secret.json");
    // A folder link from packs into the items folder: a file reached through it must be refused
    // even though items is served under its own route.
    fs::create_symlink("../items", root_ / "packs/items-link");

    // The server reads this cell for every /obs-state.json answer. Tests push into it through an
    // AppState that shares the cell, and the later tests expect it to read "{}" between them.
    state_ = make_start_cells().obs_state;
    // Port 0 lets the system choose a free port, and bound_port then holds the chosen port, which
    // client() and ask_raw use.
    auto bound = bind_obs_http_server({root_ / "packs", root_ / "items", state_, 0});
    ASSERT_TRUE(bound) << bound.error();
    // Ownership is taken out of the returned holder, so the server outlives this function until
    // TearDownTestSuite deletes it.
    server_ = bound->release();
    // serve_obs_http_server returns only after stop_obs_http_server, so it runs on its own thread
    // while the tests connect from the main thread.
    thread_ = new std::thread([] { serve_obs_http_server(*server_); });
  }

  static void TearDownTestSuite() {
    // Stop comes first, so that serve returns and join can finish. The server is deleted only
    // after its thread has ended.
    stop_obs_http_server(*server_);
    thread_->join();
    delete thread_;
    delete server_;
    fs::remove_all(root_);
  }

  // With URL encoding off, targets such as %2D, backslashes and absolute-form URLs reach the
  // server byte for byte. With decompression off, any Content-Encoding the server sets stays
  // visible to bodies_are_never_compressed instead of being undone.
  static httplib::Client client() {
    httplib::Client c("127.0.0.1", server_->bound_port);
    c.set_url_encode(false);
    c.set_decompress(false);
    return c;
  }

  static inline fs::path root_;
  static inline SharedCell<std::string> state_;
  static inline ObsHttpServer* server_ = nullptr;
  static inline std::thread* thread_ = nullptr;
};

// One row of the route table: the target as sent, and the exact status, Content-Type and body
// expected back.
struct HttpCase {
  const char* target;
  int status;
  const char* content_type;
  std::string body;
};

// Test output names each row by its target rather than by the raw bytes of the struct.
void PrintTo(const HttpCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.target));
}

class ObsHttpRoutes : public ObsHttp, public ::testing::WithParamInterface<HttpCase> {};

// Besides the table's values, every row needs exactly one Content-Type header and no CORS or
// Location header, so no route answers with a redirect.
TEST_P(ObsHttpRoutes, answer_with_status_type_and_body_of_the_table) {
  const HttpCase& c = GetParam();
  auto res = client().Get(c.target);
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, c.status);
  EXPECT_EQ(res->get_header_value_count("Content-Type"), 1u);
  EXPECT_EQ(res->get_header_value("Content-Type"), c.content_type);
  EXPECT_EQ(res->body, c.body);
  EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
  EXPECT_FALSE(res->has_header("Location"));
}

const char* kHtml = "text/html; charset=utf-8";
// The not-found answers use "UTF-8" in capitals while the page uses "utf-8"; both strings are
// compared exactly.
const char* kNotFoundType = "text/plain; charset=UTF-8";
const std::string kPage(obs_page_html());

INSTANTIATE_TEST_SUITE_P(
    Table, ObsHttpRoutes,
    ::testing::Values(
        HttpCase{"/", 200, kHtml, kPage}, HttpCase{"/obs", 200, kHtml, kPage},
        HttpCase{"/obs?profile=chat", 200, kHtml, kPage},
        HttpCase{"/?profile=ingame", 200, kHtml, kPage},
        HttpCase{"/obs/", 404, kNotFoundType, "Not found"},
        HttpCase{"/OBS", 404, kNotFoundType, "Not found"},
        HttpCase{"/index.html", 404, kNotFoundType, "Not found"},
        HttpCase{"/obs.html", 404, kNotFoundType, "Not found"},
        HttpCase{"/obs%2Dstate.json", 404, kNotFoundType, "Not found"},
        HttpCase{"http://127.0.0.1:4815/obs", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs", 404, kNotFoundType, "Not found"},
        HttpCase{"/items", 404, kNotFoundType, "Not found"},
        // Static files and their refusals.
        HttpCase{"/packs/alpha-chibi/manifest.json", 200, "application/json; charset=utf-8",
                 kManifest},
        HttpCase{"/packs/alpha-chibi/egg.png", 200, "image/png", kPng},
        HttpCase{"/packs/alpha-chibi/egg.png?v=1", 200, "image/png", kPng},
        HttpCase{"/packs/alpha-chibi\\egg.png", 200, "image/png", kPng},
        HttpCase{"/packs/alpha-chibi//egg.png", 200, "image/png", kPng},
        HttpCase{"/packs/alpha-chibi/./egg.png", 200, "image/png", kPng},
        HttpCase{"/items/santa_hat.svg", 200, "image/svg+xml; charset=utf-8", kSvg},
        HttpCase{"/items/catalog.JSON", 200, "application/octet-stream", "upper"},
        HttpCase{"/packs/alpha-chibi/Thumbs.db", 200, "application/octet-stream", "thumbs"},
        HttpCase{"/packs//alpha-chibi/egg.png", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/./alpha-chibi/egg.png", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/alpha-chibi/../alpha-chibi/egg.png", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/../secret.txt", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/..\\secret.txt", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/C:/Windows/win.ini", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/alpha-chibi/C:/Windows/win.ini", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/alpha-chibi", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/alpha%2Dchibi/egg.png", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/alpha-chibi/missing.png", 404, kNotFoundType, "Not found"},
        HttpCase{"/items/../packs/alpha-chibi/egg.png", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/alpha-chibi/egg-link.png", 200, "image/png", kPng},
        HttpCase{"/packs/alpha-chibi/passwd.png", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/alpha-chibi/secret.json", 404, kNotFoundType, "Not found"},
        HttpCase{"/packs/items-link/catalog.json", 404, kNotFoundType, "Not found"}));

// A connection made by hand: bytes out exactly as given, the whole answer
// back until the server closes.
std::string ask_raw(uint16_t port, const std::string& bytes) {
  // MSG_NOSIGNAL makes a send to a peer that has already closed fail with an error instead of
  // raising SIGPIPE in the test process.
  int fd = connect_to_loopback(port);
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  // This waits up to 20 s for the server to close. No value means the wait ran out, which is
  // returned as "(no answer)" so the failing assertion shows it.
  auto answer = read_until_closed(fd, std::chrono::seconds(20));
  close(fd);
  return answer.value_or("(no answer)");
}

// The host lines are pasted as they stand after the request line; an empty string sends a request
// with no Host header at all.
struct HostCase {
  const char* host_lines;  // each "Host: ..." line with its CR LF
  const char* status_line;
};

void PrintTo(const HostCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.host_lines));
}

class ObsHttpHost : public ObsHttp, public ::testing::WithParamInterface<HostCase> {};

// A page that rebinds its own name to 127.0.0.1 sends that name as Host.
TEST_P(ObsHttpHost, only_loopback_names_are_answered_others_get_403_without_a_body) {
  // The extra CR LF after the host lines ends the head, so the server can judge the request at
  // once.
  std::string answer =
      ask_raw(server_->bound_port,
              std::string("GET /obs-state.json HTTP/1.1\r\n") + GetParam().host_lines + "\r\n");
  EXPECT_TRUE(answer.starts_with(GetParam().status_line)) << answer;
  // A refusal must carry no body and no Content-Type: the answer has to end with a zero length and
  // Connection: close.
  if (std::string_view(GetParam().status_line) == "HTTP/1.1 403 Forbidden\r\n") {
    EXPECT_TRUE(answer.ends_with("Content-Length: 0\r\nConnection: close\r\n\r\n")) << answer;
    EXPECT_EQ(answer.find("Content-Type"), std::string::npos) << answer;
  }
}

const char* kOk = "HTTP/1.1 200 OK\r\n";
const char* kForbidden = "HTTP/1.1 403 Forbidden\r\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ObsHttpHost,
    ::testing::Values(HostCase{"Host: 127.0.0.1:4815\r\n", kOk},
                      HostCase{"Host: 127.0.0.1\r\n", kOk}, HostCase{"Host: localhost\r\n", kOk},
                      HostCase{"host:  LocalHost:80 \r\n", kOk},
                      HostCase{"Host: [::1]:4815\r\n", kOk}, HostCase{"Host: [::1]\r\n", kOk},
                      HostCase{"Host: rebound.example\r\n", kForbidden},
                      HostCase{"Host: rebound.example:4815\r\n", kForbidden},
                      HostCase{"Host: 127.0.0.1.nip.io\r\n", kForbidden},
                      HostCase{"Host: localhost.example\r\n", kForbidden},
                      HostCase{"Host: 127.0.0.2\r\n", kForbidden},
                      HostCase{"Host: localhost:\r\n", kForbidden},
                      HostCase{"Host: localhost:http\r\n", kForbidden},
                      HostCase{"Host: \r\n", kForbidden}, HostCase{"", kForbidden},
                      HostCase{"Host: localhost\r\nHost: rebound.example\r\n", kForbidden}));

TEST_F(ObsHttp, heads_past_the_limits_or_out_of_form_are_refused) {
  // That makes 101 header lines after the request line, past the server's line limit.
  std::string many_lines = "GET /obs HTTP/1.1\r\nHost: localhost\r\n";
  for (int i = 0; i < 100; ++i)
    many_lines += "X-Line-" + std::to_string(i) + ": 1\r\n";
  EXPECT_TRUE(ask_raw(server_->bound_port, many_lines + "\r\n")
                  .starts_with("HTTP/1.1 431 Request Header Fields Too Large\r\n"));
  // The line of 20000 bytes never ends with CR LF, so the server must refuse it on size alone,
  // before any end of head arrives.
  std::string one_long_line =
      "GET /obs HTTP/1.1\r\nHost: localhost\r\nX-Long: " + std::string(20000, 'a');
  EXPECT_TRUE(ask_raw(server_->bound_port, one_long_line)
                  .starts_with("HTTP/1.1 431 Request Header Fields Too Large\r\n"));
  EXPECT_TRUE(ask_raw(server_->bound_port, "BROKEN\r\nHost: localhost\r\n\r\n")
                  .starts_with("HTTP/1.1 400 Bad Request\r\n"));
  // A header line that begins with a space (a folded line) is refused as malformed rather than
  // joined to the line before.
  EXPECT_TRUE(ask_raw(server_->bound_port, "GET /obs HTTP/1.1\r\n folded: x\r\n\r\n")
                  .starts_with("HTTP/1.1 400 Bad Request\r\n"));
}

// Connections that send nothing, or their head a byte at a time, must not
// hold up the polls of the sources on stream; each is closed at its deadline.
TEST_F(ObsHttp, idle_and_dripping_clients_do_not_hold_up_the_state_polls) {
  // Eight connections that never send a byte.
  std::vector<int> idle;
  for (int i = 0; i < 8; ++i)
    idle.push_back(connect_to_loopback(server_->bound_port));
  std::vector<int> dripping;
  // Four connections that send a request line and then one more byte every 300 ms, so their heads
  // never end but they never go quiet either.
  for (int i = 0; i < 4; ++i) {
    dripping.push_back(connect_to_loopback(server_->bound_port));
    send(dripping.back(), "GET /obs HTTP/1.1\r\n", 19, MSG_NOSIGNAL);
  }
  std::atomic<bool> done{false};
  std::thread drip([&] {
    while (!done) {
      for (int fd : dripping)
        send(fd, "X", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
  });
  auto poller = client();
  // One-second timeouts make a poll stuck behind the stalled connections fail quickly instead of
  // hanging the test.
  poller.set_connection_timeout(std::chrono::seconds(1));
  poller.set_read_timeout(std::chrono::seconds(1));
  for (int i = 0; i < 10; ++i) {
    auto res = poller.Get("/obs-state.json");
    if (!res || res->status != 200) {
      // The loop stops at the first failure, so one stall is reported once rather than ten times.
      ADD_FAILURE() << "poll " << i << ": " << httplib::to_string(res.error());
      break;
    }
  }
  done = true;
  drip.join();
  // The deadline applies to the whole loop, not to each socket, so all the idle connections must
  // be closed within about one head deadline of each other rather than one after another.
  auto started = std::chrono::steady_clock::now();
  for (int fd : idle) {
    EXPECT_TRUE(read_until_closed(fd, kObsHeadDeadline + std::chrono::seconds(3)).has_value());
    close(fd);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, kObsHeadDeadline + std::chrono::seconds(3));
  for (int fd : dripping)
    close(fd);
}

// This process's resident memory; the server runs in it.
size_t resident_bytes() {
  // statm gives sizes in pages, with the total size first and the resident size second;
  // multiplying by the page size gives bytes. If the file cannot be read, both stay 0.
  std::ifstream in("/proc/self/statm");
  size_t total_pages = 0;
  size_t resident_pages = 0;
  in >> total_pages >> resident_pages;
  return resident_pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// One state poll on its own connection, as the browser-source page makes
// it: true when the whole answer came.
bool poll_answered(uint16_t port) {
  // Connection: close makes the server end the connection after its answer, which ask_raw waits
  // for. The state is "{}" at this point, so the body after the blank line must be exactly that.
  std::string answer =
      ask_raw(port, "GET /obs-state.json HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  return answer.starts_with("HTTP/1.1 200 OK\r\n") && answer.ends_with("\r\n\r\n{}");
}

// Byte `i` of a file whose content differs from piece to piece.
char pattern_byte(size_t i) {
  // The i/1000 term shifts the 26-letter cycle every 1000 bytes, so a piece sent at the wrong
  // offset shows up. For example, byte 26 is 'a' ((182 + 0) % 26 = 0) but byte 1026 is 'h' ((7182
  // + 1) % 26 = 7).
  return static_cast<char>('a' + (i * 7 + i / 1000) % 26);
}

std::string pattern(size_t bytes) {
  std::string out(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i)
    out[i] = pattern_byte(i);
  return out;
}

TEST_F(ObsHttp, a_large_file_arrives_whole_and_head_gives_its_length) {
  // The size is 17 bytes past 3 MiB, so it is not a multiple of any power-of-two piece size and
  // the last piece is a short one.
  const std::string content = pattern(3 * 1024 * 1024 + 17);
  write_file(root_ / "packs/alpha-chibi/large.bin", content);
  auto res = client().Get("/packs/alpha-chibi/large.bin");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");
  // EXPECT_TRUE on == is used rather than EXPECT_EQ so that a failure does not print 3 MiB twice.
  EXPECT_TRUE(res->body == content) << "the body differs from the file";
  // HEAD must announce the same Content-Length as the GET did, but send no body.
  auto head = client().Head("/packs/alpha-chibi/large.bin");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(content.size()));
  EXPECT_EQ(head->body, "");
  fs::remove(root_ / "packs/alpha-chibi/large.bin");
}

// Clients that ask for a large file and never read it fill every place the
// server has: it holds a piece of the file for each, not the file, and a
// state poll or another download still gets a place.
TEST_F(ObsHttp, clients_that_never_read_a_large_file_hold_little_memory_and_polls_go_on) {
  constexpr size_t kFileBytes = 1024 * 1024;
  const std::string content = pattern(kFileBytes);
  write_file(root_ / "packs/alpha-chibi/large.bin", content);
  const std::string request =
      "GET /packs/alpha-chibi/large.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Resident size before the stalled clients, used as the baseline for what the server keeps for
  // them.
  const size_t before = resident_bytes();

  // Each reads no more than its answer's head, so the server has begun every
  // answer before the next one asks.
  std::vector<int> stalled;
  // Each client reads its answer's head one byte at a time, polling every 100 ms for up to 30 s,
  // so nothing past the head leaves the socket. The rest of the file stays with the socket buffers
  // and the server.
  for (size_t i = 0; i < kObsMaxConnections; ++i) {
    int fd = connect_to_loopback(server_->bound_port);
    ASSERT_GE(fd, 0);
    stalled.push_back(fd);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string head;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (head.find("\r\n\r\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0)
        continue;
      char byte;
      // A recv that returns 0 or an error ends the loop early; the assertion below then shows what
      // head had arrived.
      if (recv(fd, &byte, 1, 0) != 1)
        break;
      head += byte;
    }
    ASSERT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << i << ": " << head;
  }
  // The std::min keeps the unsigned difference from wrapping when resident memory shrank while the
  // clients connected.
  const size_t held = resident_bytes() - std::min(before, resident_bytes());
  // The bound is a quarter of a file per stalled client, which is 256 KiB each for this 1 MiB
  // file. The >>20 shifts turn byte counts into MiB for the failure message.
  EXPECT_LT(held, kObsMaxConnections * kFileBytes / 4)
      << "the server holds " << (held >> 20) << " MiB for " << kObsMaxConnections << " answers of "
      << (kFileBytes >> 20) << " MiB";

  // These run while every stalled socket is still open.
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(poll_answered(server_->bound_port)) << "poll " << i;
  auto whole = client().Get("/packs/alpha-chibi/large.bin");
  ASSERT_TRUE(whole) << httplib::to_string(whole.error());
  EXPECT_TRUE(whole->body == content) << "the body differs from the file";

  for (int fd : stalled)
    close(fd);
  fs::remove(root_ / "packs/alpha-chibi/large.bin");
}

// A file that shrinks while it is sent cannot fill the length its answer
// announced: the connection is cut off instead of waiting for bytes that
// never come.
TEST_F(ObsHttp, a_file_cut_short_while_it_is_sent_ends_the_answer_early) {
  // 32 MiB is far more than the socket buffers hold, so the server is still sending when the file
  // is cut to 1 MiB.
  constexpr size_t kFileBytes = 32 * 1024 * 1024;
  write_file(root_ / "packs/alpha-chibi/shrinking.bin", pattern(kFileBytes));
  int fd = connect_to_loopback(server_->bound_port);
  std::string request = "GET /packs/alpha-chibi/shrinking.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  // Waiting for the first bytes of the answer ensures the server has begun sending before the file
  // shrinks.
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 30'000), 1) << "no answer began";
  fs::resize_file(root_ / "packs/alpha-chibi/shrinking.bin", 1024 * 1024);
  auto answer = read_until_closed(fd, std::chrono::seconds(30));
  close(fd);
  // No value here means the server left the connection open, waiting for bytes it could no longer
  // read.
  ASSERT_TRUE(answer.has_value()) << "the connection was not ended";
  EXPECT_TRUE(answer->starts_with("HTTP/1.1 200 OK\r\n"));
  // The answer carries fewer bytes than the 32 MiB its head announced.
  EXPECT_LT(answer->size(), kFileBytes);
  fs::remove(root_ / "packs/alpha-chibi/shrinking.bin");
}

// Clients that connect and close again at once, in a flood: a poll that
// sends its whole request is answered, never closed unread.
TEST_F(ObsHttp, polls_are_answered_while_other_clients_connect_and_close_in_a_flood) {
  std::atomic<bool> done{false};
  std::vector<std::thread> churn;
  // Four threads connect and close at once without sending anything, until done is set.
  for (int i = 0; i < 4; ++i)
    churn.emplace_back([&] {
      while (!done) {
        int fd = connect_to_loopback(server_->bound_port);
        if (fd >= 0)
          close(fd);
      }
    });
  int answered = 0;
  constexpr int kPolls = 30;
  for (int i = 0; i < kPolls; ++i)
    answered += poll_answered(server_->bound_port);
  done = true;
  for (std::thread& t : churn)
    t.join();
  EXPECT_EQ(answered, kPolls);
}

// A client that keeps sending a request body after its answer is cut off
// once it has sent somewhat more than the server drops, and meanwhile the
// polls are answered.
TEST_F(ObsHttp, a_client_that_sends_without_end_is_cut_off_and_polls_go_on) {
  int fd = connect_to_loopback(server_->bound_port);
  std::string head =
      "POST /obs-state.json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100000000000\r\n\r\n";
  send(fd, head.data(), head.size(), MSG_NOSIGNAL);
  // Far more than the server drops and the sockets' buffers hold together.
  constexpr size_t kGiveUpBytes = 512u * 1024 * 1024;
  std::atomic<size_t> flooded{0};
  std::thread flood([&] {
    const std::string chunk(64 * 1024, 'x');
    while (flooded < kGiveUpBytes) {
      ssize_t put = send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      // send fails once the server has closed the connection; the count then stays as it was.
      if (put <= 0)
        return;  // cut off
      flooded += static_cast<size_t>(put);
    }
  });
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(poll_answered(server_->bound_port)) << "poll " << i;
  flood.join();
  close(fd);
  // Fewer than 64 MiB sent means the connection was cut off early rather than the body being read
  // through.
  EXPECT_LT(flooded.load(), 64u * 1024 * 1024) << "the server kept taking the body";
}

TEST_F(ObsHttp, state_is_empty_object_first_then_each_pushed_text_unchanged) {
  // A default AppState has no cell, so this push changes nothing and the first answer is still
  // "{}".
  update_obs_state(AppState{}, "ignored");  // a record without the cell: nothing happens
  auto before = client().Get("/obs-state.json");
  ASSERT_TRUE(before);
  EXPECT_EQ(before->status, 200);
  EXPECT_EQ(before->body, "{}");

  AppState state;
  state.obs_state = state_;
  update_obs_state(state, "abc");
  // The query string does not change the answer.
  for (const char* target : {"/obs-state.json", "/obs-state.json?ts=1"}) {
    auto after = client().Get(target);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body, "abc");
    EXPECT_EQ(after->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(after->get_header_value_count("Content-Type"), 1u);
    EXPECT_EQ(after->get_header_value("Cache-Control"), "no-store");
  }
  // The cell is shared with every later test, and poll_answered expects "{}", so the state is put
  // back.
  update_obs_state(state, "{}");
}

// POST, PUT, DELETE, OPTIONS and PATCH all get the state document with no-store. HEAD gets the
// same headers with no body. The method does not change routing either, since a POST to an unknown
// path is still a 404.
TEST_F(ObsHttp, every_method_gets_the_same_answer) {
  AppState state;
  state.obs_state = state_;
  update_obs_state(state, R"({"pack_id":"p"})");
  auto c = client();
  std::vector<httplib::Result> answers;
  answers.push_back(c.Post("/obs-state.json", "x=1", "application/x-www-form-urlencoded"));
  answers.push_back(c.Put("/obs-state.json", "", "text/plain"));
  answers.push_back(c.Delete("/obs-state.json"));
  answers.push_back(c.Options("/obs-state.json"));
  answers.push_back(c.Patch("/obs-state.json", "{}", "application/json"));
  for (auto& res : answers) {
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body, R"({"pack_id":"p"})");
    EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  }
  auto head = c.Head("/obs-state.json");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(head->body, "");
  auto post_missing = c.Post("/nothing", "a", "text/plain");
  ASSERT_TRUE(post_missing);
  EXPECT_EQ(post_missing->status, 404);
  // The shared state is reset to "{}" for later tests.
  update_obs_state(state, "{}");
}

TEST_F(ObsHttp, bodies_are_never_compressed) {
  AppState state;
  state.obs_state = state_;
  // The 4000 bytes of padding make the body large enough to be worth compressing, and the
  // Accept-Encoding header offers gzip, deflate and br. The target list also includes a 404.
  std::string big_json = "{\"pad\":\"" + std::string(4000, 'a') + "\"}";
  update_obs_state(state, big_json);
  httplib::Headers accept{{"Accept-Encoding", "gzip, deflate, br"}};
  for (const char* target : {"/obs-state.json", "/obs", "/items/santa_hat.svg", "/nothing"}) {
    auto res = client().Get(target, accept);
    ASSERT_TRUE(res) << target;
    EXPECT_FALSE(res->has_header("Content-Encoding")) << target;
  }
  // With decompression turned off in client(), an equal body shows it went out uncompressed.
  EXPECT_EQ(client().Get("/obs-state.json", accept)->body, big_json);
  update_obs_state(state, "{}");
}

// After a rewrite to a different length and then a deletion, each answer reflects the file as it
// is at that moment, so nothing is cached.
TEST_F(ObsHttp, files_are_read_afresh_for_every_request) {
  write_file(root_ / "items/fresh.json", "1");
  EXPECT_EQ(client().Get("/items/fresh.json")->body, "1");
  write_file(root_ / "items/fresh.json", "22");
  EXPECT_EQ(client().Get("/items/fresh.json")->body, "22");
  fs::remove(root_ / "items/fresh.json");
  EXPECT_EQ(client().Get("/items/fresh.json")->status, 404);
}

TEST_F(ObsHttp, listens_on_127_0_0_1_only) {
  httplib::Client other("127.0.0.2", server_->bound_port);
  other.set_connection_timeout(std::chrono::seconds(2));
  EXPECT_FALSE(other.Get("/obs-state.json"));
  EXPECT_TRUE(client().Get("/obs-state.json"));
}

// Holds a listening socket on 127.0.0.1 at a free port.
struct TakenPort {
  int fd = -1;
  uint16_t port = 0;
  TakenPort() {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(fd, 1);
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~TakenPort() { close(fd); }
};

// run_obs_http_server must return, rather than serve, when the bind fails. The rfind at position 0
// checks the prefix, and the exact comparison then requires a single line ending in the system's
// text for the address-in-use error.
TEST(ObsHttpStart, taken_port_writes_one_failure_line_and_returns) {
  TakenPort taken;
  ASSERT_NE(taken.port, 0);
  ::testing::internal::CaptureStderr();
  run_obs_http_server({"packs", "items", make_cell(std::string("{}")), taken.port});
  std::string err = ::testing::internal::GetCapturedStderr();
  std::string prefix =
      "OBS HTTP server start failed on 127.0.0.1:" + std::to_string(taken.port) + ": ";
  ASSERT_EQ(err.rfind(prefix, 0), 0u) << err;
  EXPECT_EQ(err, prefix + "Address already in use\n");
}

}  // namespace
}  // namespace vesk
