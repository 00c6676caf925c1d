// The rules that turn the rest of a /packs/ or /items/ request path into a
// file below the served folder, and the content type of the answer.
// Both "/" and "\" separate parts; empty parts are skipped, and so is "."
// except as the first part. Refused: a rest that begins with a separator
// (root, share or device prefix), a part that begins with a letter and a
// colon (drive), "." as the first part, and ".." anywhere. So every accepted
// path lies below the folder.
//
//   auto file = static_file_path("assets/packs", "alpha-chibi/egg.png");
//   if (file) read(*file); else answer_not_found();
//   static_content_type("egg.png") == "image/png"
//
// Thread rules: pure; any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace vesk {

// The file to read, or nothing when the rest is refused. A rest without any
// part yields the folder itself (which then fails to read as a file).
std::optional<std::filesystem::path> static_file_path(const std::filesystem::path& folder,
                                                      std::string_view rest);

// The "Content-Type" for a file name, by the text after its last "."
// (compared exactly): js, json, css, svg, png; anything else, a name without
// a ".", or one whose only "." is its first character: application/octet-stream.
std::string_view static_content_type(std::string_view file_name);

}  // namespace vesk
