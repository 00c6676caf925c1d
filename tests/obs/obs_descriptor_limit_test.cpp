// The browser-source server when the process has no descriptor left for a
// new connection: it runs in a child process held to 64 open files, more
// clients connect than it may hold, and the server neither takes a whole
// core trying to accept them nor stops answering the connection it has.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_socket.h"
#include "wait_until.h"

namespace vesk {
namespace {

using testing::connect_to_loopback;
using testing::read_until_closed;

constexpr rlim_t kOpenFiles = 64;

// obs_test_server in a child process with at most kOpenFiles descriptors;
// ended with the test.
class LimitedServer {
 public:
  LimitedServer() {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
      throw std::runtime_error("pipe");
    char binary[] = VESK_OBS_TEST_SERVER;
    char packs[] = "--packs";
    char items[] = "--items";
    char port[] = "--port";
    char zero[] = "0";
    char folder[] = ".";
    char* argv[] = {binary, port, zero, packs, folder, items, folder, nullptr};
    m_pid = fork();
    if (m_pid == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      close(in[0]);
      close(in[1]);
      close(out[0]);
      close(out[1]);
      const rlimit files{kOpenFiles, kOpenFiles};
      setrlimit(RLIMIT_NOFILE, &files);
      execv(argv[0], argv);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    m_input = in[1];
    m_port = read_port(out[0]);
    close(out[0]);
  }
  ~LimitedServer() {
    close(m_input);
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
  }
  LimitedServer(const LimitedServer&) = delete;
  LimitedServer& operator=(const LimitedServer&) = delete;

  uint16_t port() const { return m_port; }

  size_t open_files() const {
    size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(m_pid) + "/fd", error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
      ++count;
    return count;
  }

  // The processor time it has used so far, user and system.
  std::chrono::milliseconds cpu_time() const {
    std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the name in parentheses: state is the 3rd, utime the 14th.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 14; ++i)
      fields >> field;
    long long user_ticks = 0;
    long long system_ticks = 0;
    fields >> user_ticks >> system_ticks;
    return std::chrono::milliseconds((user_ticks + system_ticks) * 1000 / sysconf(_SC_CLK_TCK));
  }

 private:
  static uint16_t read_port(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
      line += c;
    if (!line.starts_with("listening "))
      throw std::runtime_error("obs_test_server did not start: " + line);
    return static_cast<uint16_t>(std::stoi(line.substr(10)));
  }

  pid_t m_pid = -1;
  int m_input = -1;
  uint16_t m_port = 0;
};

TEST(ObsDescriptorLimit, the_server_waits_for_a_free_place_and_serves_the_connections_it_has) {
  LimitedServer server;
  // A state poll whose head has begun: the server holds this connection.
  int polling = connect_to_loopback(server.port());
  ASSERT_GE(polling, 0);
  const std::string head_start = "GET /obs-state.json HTTP/1.1\r\n";
  ASSERT_EQ(send(polling, head_start.data(), head_start.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(head_start.size()));

  // Far more silent clients than the server may hold; the rest wait in the
  // system's queue.
  std::vector<int> idle;
  for (int i = 0; i < 200; ++i) {
    int fd = connect_to_loopback(server.port());
    ASSERT_GE(fd, 0) << i;
    idle.push_back(fd);
  }
  ASSERT_TRUE(testing::wait_until([&] { return server.open_files() >= kOpenFiles; }))
      << server.open_files() << " files open";

  const auto cpu_before = server.cpu_time();
  const auto started = std::chrono::steady_clock::now();
  const std::string head_end = "Host: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(send(polling, head_end.data(), head_end.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(head_end.size()));
  auto answer = read_until_closed(polling, std::chrono::seconds(4));
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(answer->starts_with("HTTP/1.1 200 OK\r\n")) << *answer;
  EXPECT_TRUE(answer->ends_with("\r\n\r\n{}")) << *answer;
  close(polling);

  // Over two seconds at the limit the server works only now and then: a
  // loop that keeps trying to accept takes all of them.
  std::this_thread::sleep_until(started + std::chrono::seconds(2));
  const auto cpu = server.cpu_time() - cpu_before;
  const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  EXPECT_LT(cpu * 4, wall) << cpu.count() << " ms of processor time in " << wall.count() << " ms";
  for (int fd : idle)
    close(fd);
}

}  // namespace
}  // namespace vesk
