#include "linux/linux_installer.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vesk {
namespace {

std::string os_error(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::string safe_file_part(std::string_view version) {
  std::string out;
  for (char c : version) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 c == '.' || c == '-';
    out.push_back(plain ? c : '_');
  }
  return out;
}

Result<void> write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return make_error(os_error(errno));
    }
    done += static_cast<size_t>(n);
  }
  return success();
}

// Starts `path` in a new session through an intermediate child that exits at
// once, so the installer is not our child; exec failures come back through a
// close-on-exec pipe.
Result<void> spawn_detached(const std::string& path) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return make_error(os_error(errno));
  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return make_error(os_error(err));
  }
  if (child == 0) {
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild == 0) {
      int null_fd = ::open("/dev/null", O_RDONLY);
      if (null_fd >= 0)
        ::dup2(null_fd, STDIN_FILENO);
      ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
      char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
      ::execv(path.c_str(), argv);
      int err = errno;
      [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &err, sizeof err);
      ::_exit(127);
    }
    if (grandchild < 0) {
      int err = errno;
      [[maybe_unused]] ssize_t n = ::write(pipe_fds[1], &err, sizeof err);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = ::read(pipe_fds[0], &exec_error, sizeof exec_error);
  } while (got < 0 && errno == EINTR);
  ::close(pipe_fds[0]);
  if (got == static_cast<ssize_t>(sizeof exec_error))
    return make_error(os_error(exec_error));
  return success();
}

}  // namespace

Result<void> LinuxInstallerLauncher::start_installer(const std::vector<uint8_t>& package,
                                                     std::string_view version) {
  std::filesystem::path root = m_temp_root.value_or([] {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp");
  }());
  std::string dir_template = (root / "vesk-update-XXXXXX").string();
  if (::mkdtemp(dir_template.data()) == nullptr)  // mode 0700
    return make_error(os_error(errno));
  const std::filesystem::path dir = dir_template;
  const std::string file =
      (dir / ("vesk-lumo-lumo-" + safe_file_part(version) + "-installer")).string();
  auto discard = [&] {
    ::unlink(file.c_str());
    ::rmdir(dir.c_str());
  };

  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    int err = errno;
    discard();
    return make_error(os_error(err));
  }
  auto written = write_all(fd, package);
  if (written && ::fchmod(fd, 0700) != 0)
    written = make_error(os_error(errno));
  if (::close(fd) != 0 && written)
    written = make_error(os_error(errno));
  if (!written) {
    discard();
    return written;
  }
  auto started = spawn_detached(file);
  if (!started)
    discard();
  return started;
}

}  // namespace vesk
