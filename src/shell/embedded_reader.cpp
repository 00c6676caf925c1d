#include "embedded_reader.h"

#include "brotli_stream.h"

namespace vesk {

std::optional<std::string> read_embedded_file(const EmbeddedFiles& files, std::string_view path) {
  const EmbeddedFile* file = find_embedded_file(files, path);
  if (!file)
    return std::nullopt;
  return brotli_decompress(file->brotli.data(), file->brotli.size(), file->plain_bytes);
}

}  // namespace vesk
