// FileSystem on Windows: reads with CreateFileW (disk files only), folders
// with CreateDirectoryW, the atomic replace with a new file
// "<name>.<pid>.<n>.tmp" in the same folder, FlushFileBuffers and
// MoveFileExW(REPLACE_EXISTING | WRITE_THROUGH). A symbolic link or junction
// in the file's place is neither read nor written through. Error texts
// "<FormatMessageW text> (os error N)".
//
//   Win32FileSystem files;
//   auto saved = files.replace_file(path, bytes);
//
// Thread rules: any thread.
#pragma once

#include <cstdint>

#include "lib/runtime/file_system.h"

namespace vesk {

class Win32FileSystem : public FileSystem {
 public:
  FileRead read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) override;
  Result<void> create_folders(const std::filesystem::path& folder) override;
  Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) override;
  void remove_stale_temp_files(const std::filesystem::path& path) override;
};

}  // namespace vesk
