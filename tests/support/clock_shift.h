// ClockShift: moves the wall clock of a process the test starts, without
// touching the machine's: the process runs with tests/server/clock_shift_preload.c
// preloaded, which adds the shift this object writes to every reading of
// the wall clock; steady clocks go on as they were.
//
//   ClockShift clock;
//   GameServerProcess server({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, {}, clock.environment());
//   clock.set_shift_ms(-3'600'000);  // the server's clock an hour back, at once
//
// Needs VESK_CLOCK_SHIFT_LIB, the preload library's path. Any thread.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::testing {

class ClockShift {
 public:
  ClockShift() {
    char pattern[] = "/tmp/vesk-clock-shift.XXXXXX";
    if (!mkdtemp(pattern)) {
      throw std::runtime_error("mkdtemp");
    }
    m_dir = pattern;
    m_file = (m_dir / "shift").string();
    m_fd = open(m_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
      throw std::runtime_error("cannot create " + m_file);
    }
    set_shift_ms(0);
  }
  ~ClockShift() {
    close(m_fd);
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
  }
  ClockShift(const ClockShift&) = delete;
  ClockShift& operator=(const ClockShift&) = delete;

  // What the process needs in its environment.
  std::vector<std::string> environment() const {
    return {std::string("LD_PRELOAD=") + VESK_CLOCK_SHIFT_LIB, "VESK_CLOCK_SHIFT_FILE=" + m_file};
  }

  // From now on the process's wall clock reads the real time plus this.
  void set_shift_ms(int64_t shift_ms) {
    if (pwrite(m_fd, &shift_ms, sizeof shift_ms, 0) != static_cast<ssize_t>(sizeof shift_ms)) {
      throw std::runtime_error("cannot write " + m_file);
    }
  }

 private:
  std::filesystem::path m_dir;
  std::string m_file;
  int m_fd = -1;
};

}  // namespace vesk::testing
