// Brotli streams for the embedded-file table: the encoder's best effort, or,
// when that does not shrink the file, the file as one uncompressed meta-block.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

std::vector<uint8_t> brotli_compress_best(const std::string& plain);
std::vector<uint8_t> brotli_uncompressed_stream(const std::string& plain);
std::optional<std::string> brotli_decompress(const uint8_t* data, std::size_t size,
                                             std::size_t plain_bytes);

}  // namespace vesk
