#include "posix_file_system.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace vesk {
namespace {

Result<void> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return make_error(errno_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return success();
}

// Makes the rename itself durable; a failure here is not worth reporting,
// the file is already in place.
void sync_folder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string errno_error_text(int error_number) {
  return std::generic_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

Result<void> PosixFileSystem::create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return make_error(errno_error_text(error.value()));
  return success();
}

Result<void> PosixFileSystem::replace_file(const std::filesystem::path& path,
                                           std::string_view bytes) {
  auto folder = path.parent_path();
  if (folder.empty())
    folder = ".";
  std::string temp = (folder / ("." + path.filename().string() + ".XXXXXX")).string();
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return make_error(errno_error_text(errno));

  auto fail = [&](int error_number) {
    ::unlink(temp.c_str());
    return make_error(errno_error_text(error_number));
  };
  if (auto written = write_all(fd, bytes); !written) {
    ::close(fd);
    ::unlink(temp.c_str());
    return written;
  }
  if (::fsync(fd) != 0) {
    int error_number = errno;
    ::close(fd);
    return fail(error_number);
  }
  if (::close(fd) != 0)
    return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return fail(errno);
  sync_folder(folder);
  return success();
}

}  // namespace vesk
