// ClockShift: moves the wall clock of a process the test starts, without
// touching the machine's: the process runs with tests/server/clock_shift_preload.c
// preloaded, which adds the shift this object writes to every reading of
// the wall clock; steady clocks go on as they were.
//
//   ClockShift clock;
//   GameServerProcess server({}, RLIM_INFINITY, VESK_GAME_SERVER_BIN, {}, clock.environment());
//   clock.set_shift_ms(-3'600'000);  // the server's clock an hour back, at once
//   const int64_t server_now_ms = wall_clock_ms() - 3'600'000;
//   epoch_ms_of(run["hatch_at"]);     // a time text of the server, in epoch ms
//
// Needs VESK_CLOCK_SHIFT_LIB, the preload library's path. Any thread.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vesk::testing {

// The test's own wall clock, in epoch milliseconds; a shifted server reads
// this plus its shift.
inline int64_t wall_clock_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Epoch milliseconds of the server's time texts ("2026-12-13T14:39:12.000Z").
inline int64_t epoch_ms_of(const std::string& iso) {
  std::tm parts{};
  int millis = 0;
  if (std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec, &millis) != 7) {
    throw std::runtime_error("not a time: " + iso);
  }
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&parts)) * 1000 + millis;
}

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
