// FileSystem: what the store file needs of the disk: reading it without ever
// waiting on something that is not a plain file, creating its folder,
// replacing the file as a whole, and clearing what interrupted replacements
// left. Errors carry the system's text in the form "<message> (os error <code>)".
//
//   if (auto saved = files.replace_file(store_path, text); !saved)
//     return saved;  // the old file is untouched
//
// Thread rules: any thread; no state between calls.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace vesk {

enum class FileReadStatus { Read = 1, Missing, Unreadable };

struct FileRead {
  FileReadStatus status = FileReadStatus::Missing;
  std::string bytes;  // Read: the whole file
  std::string error;  // Unreadable: why, as the system's text
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads the file at `path` (links followed) whole. Opens it without
  // blocking and reads only a regular file: a FIFO, a device or a folder in
  // its place is Unreadable. Nothing there is Missing.
  virtual FileRead read_regular_file(const std::filesystem::path& path) = 0;
  // Creates `folder` and every missing folder above it.
  virtual Result<void> create_folders(const std::filesystem::path& folder) = 0;
  // Replaces the file at `path` atomically: the bytes go to a new file in the
  // same folder, are flushed to the disk, and that file is renamed over
  // `path`. On failure the old file is left as it was. When `path` is a
  // symbolic link, the file it leads to is replaced and the link stays.
  virtual Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) = 0;
  // Removes the temporary files that replace_file calls for `path` left
  // behind when the process ended half-way. Errors are ignored.
  virtual void remove_stale_temp_files(const std::filesystem::path& path) = 0;
};

// The file a path finally leads to: symbolic links followed (relative ones
// from the link's folder), up to 40 of them; `path` itself when it is no link.
std::filesystem::path link_target_of(std::filesystem::path path);

// The entries directly in `folder` (the current folder when empty); none
// when it cannot be listed. Never throws.
std::vector<std::filesystem::path> entries_in(const std::filesystem::path& folder);

}  // namespace vesk
