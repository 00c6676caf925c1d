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

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace vesk {

// TooLarge: the file holds more than the reader takes; it is not read whole.
enum class FileReadStatus { Read = 1, Missing, Unreadable, TooLarge };

struct FileRead {
  FileReadStatus status = FileReadStatus::Missing;
  std::string bytes;  // Read: the whole file
  std::string error;  // Unreadable: why, as the system's text; TooLarge: the bound
};

// The error of a TooLarge read: "more than <max_bytes> bytes".
std::string too_large_error(uint64_t max_bytes);

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Reads the file at `path` whole when it holds at most `max_bytes`. Opens
  // it without blocking and reads only a regular file: a FIFO, a device or a
  // folder in its place is Unreadable. A symbolic link is followed only to a
  // regular file that this user owns; any other link (to a folder, a device,
  // another user's file, nothing) is Unreadable. Nothing there is Missing.
  // A larger file is TooLarge, told by its size before anything is read,
  // and the read stops one byte past `max_bytes` should it have grown since.
  virtual FileRead read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) = 0;
  // Creates `folder` and every missing folder above it.
  virtual Result<void> create_folders(const std::filesystem::path& folder) = 0;
  // Replaces the file at `path` atomically: the bytes go to a new file in the
  // same folder, are flushed to the disk, and that file is renamed over
  // `path`. On failure the old file is left as it was. When `path` is a
  // symbolic link to a regular file of this user, that file is replaced and
  // the link stays; through any other link nothing is written (an error).
  virtual Result<void> replace_file(const std::filesystem::path& path, std::string_view bytes) = 0;
  // Removes the temporary files that replace_file calls for `path` left
  // behind when the process ended half-way. Errors are ignored; nothing is
  // removed through a link that replace_file would not write through.
  virtual void remove_stale_temp_files(const std::filesystem::path& path) = 0;
};

// The file a path finally leads to: symbolic links followed (relative ones
// from the link's folder), up to 40 of them; `path` itself when it is no link.
std::filesystem::path link_target_of(std::filesystem::path path);

// Why a store file behind a symbolic link is neither read nor written.
inline constexpr std::string_view kLinkNotToOwnFile =
    "a link to something other than a regular file of this user";

// The entries directly in `folder` (the current folder when empty); none
// when it cannot be listed. Never throws.
std::vector<std::filesystem::path> entries_in(const std::filesystem::path& folder);

}  // namespace vesk
