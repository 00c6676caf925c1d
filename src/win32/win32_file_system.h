// FileSystem on Windows: folders with CreateDirectoryW, the atomic replace
// with a new file in the same folder, FlushFileBuffers and
// MoveFileExW(REPLACE_EXISTING | WRITE_THROUGH). Error texts
// "<FormatMessageW text> (os error N)".
//
//   Win32FileSystem files;
//   auto saved = files.replace_file(path, bytes);
//
// Thread rules: any thread.
#pragma once

#include "file_system.h"

namespace vesk {

class Win32FileSystem : public FileSystem {
 public:
  Result<void> create_folders(const std::filesystem::path& folder) override;
  Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) override;
};

}  // namespace vesk
