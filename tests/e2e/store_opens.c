/* A store file on a disk that misbehaves, for the journeys: preloaded into
 * the app, it acts on the successive opens of files named run_store.json as
 * VESK_STORE_OPENS lists, comma-separated, one entry per open: "eio" fails
 * that open with an input/output error, a number delays it by that many
 * milliseconds (a disk that answers late), an empty entry lets it through.
 * Opens past the list, and of every other file, go through unchanged. With
 * VESK_STORE_OPENS_LOG set, a line "opened <n> <ms>" is appended to that
 * file each time the open numbered n (from 0) has returned, with the
 * monotonic clock in milliseconds.
 *
 *   LD_PRELOAD=libe2e_store_opens.so VESK_STORE_OPENS=eio vesk-lumo-lumo      # a passing error
 *   LD_PRELOAD=libe2e_store_opens.so VESK_STORE_OPENS=,4000,4000 vesk-lumo-lumo
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <string.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

static atomic_int opens_seen = 0;

/* The list's entry for the open numbered `index` (from 0) into `entry`. */
static void entry_for(int index, char* entry, size_t size) {
  entry[0] = '\0';
  const char* list = getenv("VESK_STORE_OPENS");
  for (int at = 0; list && at < index; ++at) {
    list = strchr(list, ',');
    if (list)
      ++list;
  }
  if (!list)
    return;
  size_t length = strcspn(list, ",");
  if (length >= size)
    length = size - 1;
  memcpy(entry, list, length);
  entry[length] = '\0';
}

static int is_store_file(const char* path) {
  const char* name = path ? strrchr(path, '/') : NULL;
  name = name ? name + 1 : path;
  return name && strcmp(name, "run_store.json") == 0;
}

typedef int (*OpenFn)(const char*, int, ...);

static int forward(const char* symbol, const char* path, int flags, mode_t mode) {
  OpenFn real;
  /* POSIX's way to take a function from dlsym without an object-to-function cast. */
  *(void**)(&real) = dlsym(RTLD_NEXT, symbol);
  return real(path, flags, mode);
}

static void note_opened(int index) {
  const char* log = getenv("VESK_STORE_OPENS_LOG");
  if (!log)
    return;
  int fd = forward("open", log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0)
    return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  char line[64];
  int length = snprintf(line, sizeof line, "opened %d %lld\n", index,
                        (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000);
  if (length > 0)
    (void)!write(fd, line, (size_t)length);
  close(fd);
}

/* 0: open it; else the errno to fail with. */
static int act_on(int index) {
  char entry[32];
  entry_for(index, entry, sizeof entry);
  if (strcmp(entry, "eio") == 0)
    return EIO;
  long delay_ms = atol(entry);
  if (delay_ms > 0) {
    struct timespec pause = {delay_ms / 1000, (delay_ms % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
  }
  return 0;
}

static mode_t mode_of(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
}

static int store_open(const char* symbol, const char* path, int flags, mode_t mode) {
  if (!is_store_file(path))
    return forward(symbol, path, flags, mode);
  int index = atomic_fetch_add(&opens_seen, 1);
  int error = act_on(index);
  int fd = -1;
  if (error)
    errno = error;
  else
    fd = forward(symbol, path, flags, mode);
  int saved = errno;
  note_opened(index);
  errno = saved;
  return fd;
}

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return store_open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  mode_t mode = mode_of(flags, args);
  va_end(args);
  return store_open("open64", path, flags, mode);
}
