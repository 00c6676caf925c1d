#include "brotli_stream.h"

#include <brotli/decode.h>
#include <brotli/encode.h>

namespace vesk {
namespace {

// Writes bits least-significant first, as the brotli format packs them.
class BitWriter {
 public:
  void put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (m_used == 0)
        m_out.push_back(0);
      if ((value >> i) & 1u)
        m_out.back() |= static_cast<uint8_t>(1u << m_used);
      m_used = (m_used + 1) % 8;
    }
  }
  void align() { m_used = 0; }
  void bytes(const char* data, std::size_t size) {
    align();
    m_out.insert(m_out.end(), data, data + size);
  }
  std::vector<uint8_t> take() { return std::move(m_out); }

 private:
  std::vector<uint8_t> m_out;
  int m_used = 0;
};

constexpr std::size_t kMaxMetaBlockBytes = std::size_t{1} << 24;

}  // namespace

std::vector<uint8_t> brotli_compress_best(const std::string& plain) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0)
    size = plain.size() + 1024;
  std::vector<uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                             plain.size(), reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             out.data())) {
    return brotli_uncompressed_stream(plain);
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> brotli_uncompressed_stream(const std::string& plain) {
  BitWriter w;
  w.put(1, 1);  // WBITS = 17 + 7 = 24
  w.put(7, 3);
  for (std::size_t at = 0; at < plain.size(); at += kMaxMetaBlockBytes) {
    std::size_t len = std::min(kMaxMetaBlockBytes, plain.size() - at);
    // MLEN - 1 in the fewest nibbles: the format refuses a zero top nibble.
    const auto mlen_minus_one = static_cast<uint32_t>(len - 1);
    const int nibbles = mlen_minus_one < (1u << 16) ? 4 : mlen_minus_one < (1u << 20) ? 5 : 6;
    w.put(0, 1);  // ISLAST
    w.put(static_cast<uint32_t>(nibbles - 4), 2);
    w.put(mlen_minus_one, nibbles * 4);
    w.put(1, 1);  // ISUNCOMPRESSED
    w.bytes(plain.data() + at, len);
  }
  w.put(1, 1);  // ISLAST
  w.put(1, 1);  // ISLASTEMPTY
  return w.take();
}

std::optional<std::string> brotli_decompress(const uint8_t* data, std::size_t size,
                                             std::size_t plain_bytes) {
  std::string out(plain_bytes, '\0');
  std::size_t out_size = plain_bytes;
  if (BrotliDecoderDecompress(size, data, &out_size, reinterpret_cast<uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      out_size != plain_bytes) {
    return std::nullopt;
  }
  return out;
}

}  // namespace vesk
