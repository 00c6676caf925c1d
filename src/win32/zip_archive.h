// Reads the files of a zip archive held in memory (stored or deflated
// entries, inflated with zlib), for installers that come zip-wrapped.
// The whole central directory is checked before anything is inflated, and
// the whole archive refused when an entry's name would leave the folder it
// is unpacked into (absolute, drive-qualified or with a ".." step), when the
// entries' declared sizes together pass `max_expanded_bytes`, when an entry
// lies outside the archive or in its directory, or when two entries share
// bytes (one stream named many times cannot multiply what is inflated); an
// entry that then inflates to other than its declared size is refused as
// well.
//
//   auto files = read_zip_archive(package, kPackageLimits.max_body_bytes);
//   if (!files) return make_error(files.error());
//
// Pure computation; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lib/base/result.h"

namespace vesk {

struct ZipFile {
  std::string name;  // relative, "/"-separated
  std::vector<uint8_t> bytes;
};

Result<std::vector<ZipFile>> read_zip_archive(const std::vector<uint8_t>& archive,
                                              size_t max_expanded_bytes);

}  // namespace vesk
