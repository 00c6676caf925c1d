// Reads the files of a zip archive held in memory (stored or deflated
// entries, inflated with zlib), for installers that come zip-wrapped.
// Refuses the whole archive when an entry's name would leave the folder it
// is unpacked into (absolute, drive-qualified or with a ".." step) and when
// the entries together would expand past `max_expanded_bytes`; an entry that
// inflates to more than its header says is refused as well.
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
