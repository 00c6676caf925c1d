#include "linux/quit_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

namespace vesk {
namespace {

int g_signal_pipe = -1;

void on_quit_signal(int signal_number) {
  int saved = errno;
  auto byte = static_cast<unsigned char>(signal_number);
  ssize_t ignored = write(g_signal_pipe, &byte, 1);
  (void)ignored;
  errno = saved;
}

// Blocks until the handler wrote a signal; false when the pipe broke.
bool read_signal(int fd) {
  unsigned char byte = 0;
  while (true) {
    ssize_t got = read(fd, &byte, 1);
    if (got == 1)
      return true;
    if (got < 0 && errno == EINTR)
      continue;
    return false;
  }
}

// Waits at most `timeout_ms` for a second signal.
void wait_for_signal(int fd, int timeout_ms) {
  pollfd readable{fd, POLLIN, 0};
  while (poll(&readable, 1, timeout_ms) < 0 && errno == EINTR) {
  }
}

}  // namespace

bool install_quit_signals(AskToQuitFn ask_to_quit, std::chrono::milliseconds grace) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0)
    return false;
  // The handler must never block, even on a full pipe.
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  g_signal_pipe = fds[1];
  int read_end = fds[0];
  std::thread([read_end, ask = std::move(ask_to_quit), grace] {
    if (!read_signal(read_end))
      return;
    if (ask && ask())
      wait_for_signal(read_end, static_cast<int>(grace.count()));
    _exit(0);
  }).detach();

  struct sigaction action {};
  action.sa_handler = on_quit_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGTERM, &action, nullptr) == 0 && sigaction(SIGINT, &action, nullptr) == 0;
}

}  // namespace vesk
