// Reads one file of the embedded-file table, decompressed, as the shell
// serves it to the pages.
//
//   std::optional<std::string> page = read_embedded_file(embedded_files(), "/index.html");
//
// Thread rules: any thread; nothing kept between calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/runtime/embedded_files.h"

namespace vesk {

// The file's bytes, or nothing when the path is not in the table (or its
// stream is damaged).
std::optional<std::string> read_embedded_file(const EmbeddedFiles& files, std::string_view path);

}  // namespace vesk
