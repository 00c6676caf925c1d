// FileSystem on Linux: reads through a non-blocking open and fstat, folders
// through std::filesystem, the atomic replace through mkstemp, fsync and
// rename (temporary files ".<name>.XXXXXX" beside the file). A symbolic link
// counts only when it leads to a regular file owned by the effective user.
// Error texts "<strerror> (os error N)".
//
//   PosixFileSystem files;
//   auto saved = files.replace_file(path, bytes);
//
// Thread rules: any thread.
#pragma once

#include <cstdint>
#include <string>

#include "lib/runtime/file_system.h"

namespace vesk {

// "<system message> (os error <errno>)".
std::string errno_error_text(int error_number);

// Reads what the open `fd` gives until its end, or TooLarge as soon as it
// gives more than `max_bytes` (then nothing more is read). Leaves `fd` open.
FileRead read_at_most(int fd, uint64_t max_bytes);

class PosixFileSystem : public FileSystem {
 public:
  FileRead read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) override;
  Result<void> create_folders(const std::filesystem::path& folder) override;
  Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) override;
  void remove_stale_temp_files(const std::filesystem::path& path) override;
};

}  // namespace vesk
