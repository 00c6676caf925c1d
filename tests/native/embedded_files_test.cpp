// The embedded-file table reads back every file of the pages' build output
// byte for byte, and streams that do not shrink are stored uncompressed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "brotli_stream.h"
#include "lib/runtime/app_context.h"
#include "lib/runtime/embedded_files.h"
#include "shell/embedded_reader.h"

namespace fs = std::filesystem;

namespace vesk {
namespace {

// Reads the file in binary mode so the bytes compare exactly with the embedded copy.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(EmbeddedFiles, round_trip_every_built_file) {
  // VESK_PAGES_DIST is the build output folder, given as a macro when this test is compiled.
  const fs::path dist = VESK_PAGES_DIST;
  std::size_t seen = 0;
  for (const auto& item : fs::recursive_directory_iterator(dist)) {
    if (!item.is_regular_file())
      continue;
    // A table key is the path relative to the folder, with forward slashes and a leading slash;
    // for example assets/app.js becomes /assets/app.js.
    std::string path = "/" + fs::relative(item.path(), dist).generic_string();
    auto bytes = read_embedded_file(embedded_files(), path);
    ASSERT_TRUE(bytes) << path;
    EXPECT_EQ(*bytes, read_file(item.path())) << path;
    ++seen;
  }
  // Every file on disk was found in the table, so equal counts mean the table holds nothing more.
  EXPECT_EQ(seen, embedded_files().files.size());
  EXPECT_NE(find_embedded_file(embedded_files(), "/index.html"), nullptr);
  EXPECT_NE(find_embedded_file(embedded_files(), "/hub.html"), nullptr);
}

// Each window of the program's context opens a page the built pages hold.
TEST(EmbeddedFiles, hold_the_page_of_every_window) {
  AppContext ctx = build_app_context(embedded_files());
  // The context defines exactly two windows, and window urls carry no leading slash, so one is
  // added before the lookup.
  ASSERT_EQ(ctx.windows.size(), 2u);
  for (const WindowConfig& window : ctx.windows) {
    auto page = read_embedded_file(ctx.assets, "/" + window.url);
    ASSERT_TRUE(page) << window.label << ": " << window.url;
    EXPECT_NE(page->find("<html"), std::string::npos) << window.url;
  }
}

TEST(EmbeddedFiles, unknown_paths_are_not_found) {
  // Lookups match the stored key exactly: the root maps to no index page, case is not folded, and
  // a key without its leading slash or with a trailing slash is unknown.
  for (const char* path : {"/", "/missing.html", "index.html", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_FALSE(read_embedded_file(embedded_files(), path)) << path;
  }
}

TEST(EmbeddedFiles, keep_a_hash_source_per_script) {
  std::size_t scripts = 0;
  for (const EmbeddedFile& f : embedded_files().files)
    scripts += f.path.ends_with(".js");
  ASSERT_EQ(embedded_files().script_hashes.size(), scripts);
  for (std::string_view h : embedded_files().script_hashes) {
    EXPECT_TRUE(h.starts_with("'sha256-")) << h;
    EXPECT_TRUE(h.ends_with("='")) << h;  // 32 bytes encode to 44 characters with one pad
    // The length is 8 characters for the opening quote and sha256- prefix, 44 for the hash, and 1
    // for the closing quote.
    EXPECT_EQ(h.size(), 8u + 44u + 1u);
  }
}

TEST(BrotliStream, stores_incompressible_data_as_one_uncompressed_block) {
  // A fixed seed gives the same noise on every run.
  std::mt19937 rng(7);
  std::string noise(50000, '\0');
  for (char& c : noise)
    c = static_cast<char>(rng());
  auto stream = brotli_uncompressed_stream(noise);
  // Window and block header in 3 bytes, the data, one closing byte.
  EXPECT_EQ(stream.size(), noise.size() + 4);
  // brotli_decompress gets the plain size as its third argument; the full stream must give back
  // the noise exactly.
  EXPECT_EQ(brotli_decompress(stream.data(), stream.size(), noise.size()), noise);
  // A stream missing its closing byte must fail to decompress rather than return the data.
  EXPECT_EQ(brotli_decompress(stream.data(), stream.size() - 1, noise.size()), std::nullopt);
}

TEST(BrotliStream, empty_and_tiny_files_read_back) {
  for (std::string plain : {std::string(), std::string("x")}) {
    // Both the best compressor and the raw stream must read back an empty input and a single byte.
    auto best = brotli_compress_best(plain);
    EXPECT_EQ(brotli_decompress(best.data(), best.size(), plain.size()), plain);
    auto raw = brotli_uncompressed_stream(plain);
    EXPECT_EQ(brotli_decompress(raw.data(), raw.size(), plain.size()), plain);
  }
}

}  // namespace
}  // namespace vesk
