// FileSystem: the two writes of the store file that must not go wrong
// half-way: creating its folder and replacing the file as a whole. Errors
// carry the system's text in the form "<message> (os error <code>)".
//
//   if (auto saved = files.replace_file(store_path, text); !saved)
//     return saved;  // the old file is untouched
//
// Thread rules: any thread; no state between calls.
#pragma once

#include <filesystem>
#include <string_view>

#include "result.h"

namespace vesk {

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates `folder` and every missing folder above it.
  virtual Result<void> create_folders(const std::filesystem::path& folder) = 0;
  // Replaces the file at `path` atomically: the bytes go to a new file in the
  // same folder, are flushed to the disk, and that file is renamed over
  // `path`. On failure the old file is left as it was.
  virtual Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) = 0;
};

}  // namespace vesk
