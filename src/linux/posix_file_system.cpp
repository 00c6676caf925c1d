#include "linux/posix_file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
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

// ".<name>." and six letters or digits: what mkostemp makes of the pattern.
bool is_temp_name_for(std::string_view name, std::string_view file_name) {
  constexpr size_t kRandomChars = 6;
  std::string prefix = "." + std::string(file_name) + ".";
  if (name.size() != prefix.size() + kRandomChars || !name.starts_with(prefix))
    return false;
  for (char c : name.substr(prefix.size())) {
    bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter_or_digit)
      return false;
  }
  return true;
}

std::string temp_pattern_for(const std::filesystem::path& path) {
  return "." + path.filename().string() + ".XXXXXX";
}

// Where reading or replacing `path` may go: `path` itself when it is no
// symbolic link, the file at the end of the link when that is a regular file
// this user owns, none otherwise. Missing when nothing is at `path`.
struct Destination {
  FileReadStatus status = FileReadStatus::Missing;
  std::filesystem::path path;
  std::string error;  // Unreadable: why
};

bool is_own_regular_file(const struct stat& info) {
  return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

Destination destination_of(const std::filesystem::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    int error_number = errno;
    if (error_number == ENOENT || error_number == ENOTDIR)
      return {FileReadStatus::Missing, path, {}};
    return {FileReadStatus::Unreadable, path, errno_error_text(error_number)};
  }
  if (!S_ISLNK(entry.st_mode))
    return {FileReadStatus::Read, path, {}};
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0 || !is_own_regular_file(target))
    return {FileReadStatus::Unreadable, path, std::string(kLinkNotToOwnFile)};
  return {FileReadStatus::Read, link_target_of(path), {}};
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

FileRead read_at_most(int fd, uint64_t max_bytes) {
  FileRead out{FileReadStatus::Read, {}, {}};
  char buffer[64 * 1024];
  while (true) {
    // One byte past the bound tells a file that holds more.
    const uint64_t room = max_bytes - out.bytes.size();
    const uint64_t wanted = room < sizeof(buffer) ? room + 1 : sizeof(buffer);
    ssize_t got = ::read(fd, buffer, static_cast<size_t>(wanted));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return {FileReadStatus::Unreadable, {}, errno_error_text(errno)};
    }
    if (got == 0)
      return out;
    out.bytes.append(buffer, static_cast<size_t>(got));
    if (out.bytes.size() > max_bytes)
      return {FileReadStatus::TooLarge, {}, too_large_error(max_bytes)};
  }
}

FileRead PosixFileSystem::read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) {
  // A link is looked at before anything behind it is opened.
  Destination destination = destination_of(path);
  if (destination.status != FileReadStatus::Read)
    return {destination.status, {}, std::move(destination.error)};
  const bool through_link = destination.path != path;
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = ::open(destination.path.c_str(),
                  O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (through_link ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    int error_number = errno;
    if (error_number == ENOENT || error_number == ENOTDIR)
      return {FileReadStatus::Missing, {}, {}};
    if (error_number == ELOOP)  // a link put in the file's place since
      return {FileReadStatus::Unreadable, {}, std::string(kLinkNotToOwnFile)};
    return {FileReadStatus::Unreadable, {}, errno_error_text(error_number)};
  }
  auto unreadable = [fd](std::string error) {
    ::close(fd);
    return FileRead{FileReadStatus::Unreadable, {}, std::move(error)};
  };
  struct stat info {};
  if (::fstat(fd, &info) != 0)
    return unreadable(errno_error_text(errno));
  // What was opened, not what was looked at before: the link may have changed.
  if (through_link && !is_own_regular_file(info))
    return unreadable(std::string(kLinkNotToOwnFile));
  if (!S_ISREG(info.st_mode))
    return unreadable("not a regular file");
  if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return {FileReadStatus::TooLarge, {}, too_large_error(max_bytes)};
  }
  FileRead out = read_at_most(fd, max_bytes);
  ::close(fd);
  return out;
}

Result<void> PosixFileSystem::create_folders(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error)
    return make_error(errno_error_text(error.value()));
  return success();
}

Result<void> PosixFileSystem::replace_file(const std::filesystem::path& link_or_file,
                                           std::string_view bytes) {
  // Through a link to a file of this user: that file is replaced, the link
  // stays. Through any other link nothing is written.
  Destination destination = destination_of(link_or_file);
  if (destination.status == FileReadStatus::Unreadable)
    return make_error(destination.error);
  const std::filesystem::path path = destination.path;
  auto folder = path.parent_path();
  if (folder.empty())
    folder = ".";
  std::string temp = (folder / temp_pattern_for(path)).string();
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

void PosixFileSystem::remove_stale_temp_files(const std::filesystem::path& link_or_file) {
  Destination destination = destination_of(link_or_file);
  if (destination.status == FileReadStatus::Unreadable)
    return;
  const std::filesystem::path path = destination.path;
  std::string file_name = path.filename().string();
  for (const auto& entry : entries_in(path.parent_path())) {
    std::error_code ignored;
    if (is_temp_name_for(entry.filename().string(), file_name))
      std::filesystem::remove(entry, ignored);
  }
}

}  // namespace vesk
