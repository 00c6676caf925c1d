/* A library preloaded into a process under test (LD_PRELOAD) that moves its
 * wall clock: clock_gettime for CLOCK_REALTIME and CLOCK_REALTIME_COARSE,
 * gettimeofday and time answer the real time plus a shift in milliseconds.
 * The shift is the first 8 bytes (int64_t, the machine's byte order) of the
 * file VESK_CLOCK_SHIFT_FILE names, read at every call, so a test moves the
 * clock of the running process by writing the file
 * (tests/support/clock_shift.h). The steady clocks are left alone, as a real
 * clock change leaves them.
 *
 *   LD_PRELOAD=libvesk_clock_shift.so VESK_CLOCK_SHIFT_FILE=/tmp/x/shift vesk-game-server
 *
 * Any thread; reading the shift takes no lock. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

typedef int (*clock_gettime_fn)(clockid_t, struct timespec*);

static clock_gettime_fn real_clock_gettime;
static const volatile int64_t* shift_ms;

static clock_gettime_fn real(void) {
  if (!real_clock_gettime) {
    /* POSIX's way to take a function from dlsym without an object-to-function cast. */
    *(void**)(&real_clock_gettime) = dlsym(RTLD_NEXT, "clock_gettime");
  }
  return real_clock_gettime;
}

__attribute__((constructor)) static void open_shift(void) {
  const char* path = getenv("VESK_CLOCK_SHIFT_FILE");
  if (!path) {
    return;
  }
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  void* mapped = mmap(NULL, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped != MAP_FAILED) {
    shift_ms = (const volatile int64_t*)mapped;
  }
}

static int64_t current_shift_ms(void) {
  return shift_ms ? __atomic_load_n(shift_ms, __ATOMIC_RELAXED) : 0;
}

static void shift(struct timespec* time) {
  const int64_t by_ms = current_shift_ms();
  const int64_t nanoseconds = (int64_t)time->tv_nsec + (by_ms % 1000) * 1000000;
  time->tv_sec += (time_t)(by_ms / 1000 + nanoseconds / 1000000000);
  time->tv_nsec = (long)(nanoseconds % 1000000000);
  if (time->tv_nsec < 0) {
    time->tv_nsec += 1000000000;
    time->tv_sec -= 1;
  }
}

int clock_gettime(clockid_t clock, struct timespec* time) {
  const int result = real()(clock, time);
  if (result == 0 && (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
    shift(time);
  }
  return result;
}

int gettimeofday(struct timeval* restrict time, void* restrict zone) {
  (void)zone;
  struct timespec now;
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
    return -1;
  }
  time->tv_sec = now.tv_sec;
  time->tv_usec = now.tv_nsec / 1000;
  return 0;
}

time_t time(time_t* result) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  if (result) {
    *result = now.tv_sec;
  }
  return now.tv_sec;
}
