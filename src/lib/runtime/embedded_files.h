// The table of files built into the program: every page, script, style, pack
// and item file under its URL path, each stored as a brotli stream. The table
// is generated at build time from the pages' build output (tools/embed_files).
//
//   const EmbeddedFiles& files = embedded_files();
//   if (const EmbeddedFile* f = find_embedded_file(files, "/index.html")) ...
//
// Decompression lives with the shell, which serves the files to the pages.
//
// Thread rules: constant data; any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vesk {

struct EmbeddedFile {
  std::string_view path;  // absolute URL path, e.g. "/assets/main-Ab12.js"
  std::span<const unsigned char> brotli;
  std::size_t plain_bytes = 0;
};

struct EmbeddedFiles {
  std::span<const EmbeddedFile> files;  // sorted by path
  // Content-security-policy hash sources of the script files, in the form
  // 'sha256-<base64 digest>' with the single quotes.
  std::span<const std::string_view> script_hashes;
};

// Binary search by exact path; nullptr when the path is not in the table.
const EmbeddedFile* find_embedded_file(const EmbeddedFiles& files, std::string_view path);

}  // namespace vesk

namespace vesk {

// The program's own table, generated from the pages' build output.
const EmbeddedFiles& embedded_files();

}  // namespace vesk
