/*
 * Holds standard Base64 and the minisign file parsers. Each file arrives as Base64 of the whole
 * file. Parsing decodes that outer layer, splits the text into lines, and Base64-decodes the key
 * or signature lines. It checks their exact lengths and two-byte algorithm tags, then copies fixed
 * slices into the arrays of the result structs. trusted_comment_version reads a field out of the
 * trusted comment kept by the signature parser.
 */
#include "lib/update/minisign_format.h"

#include <algorithm>
#include <cstring>

namespace vesk {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUntrusted = "untrusted comment: ";
constexpr std::string_view kTrusted = "trusted comment: ";

// Splits on '\n' and drops one trailing '\r' per line, so CRLF files read the same. A final
// newline adds no empty last line, and empty text gives no lines.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    std::string_view line = text.substr(begin, end == std::string_view::npos ? end : end - begin);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    begin = end + 1;
  }
  return lines;
}

std::optional<std::string> decode_file(std::string_view base64_file) {
  auto bytes = decode_base64(base64_file);
  if (!bytes)
    return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

// Copies exactly N bytes from `offset`; callers check the buffer size first (42 = 2 + 8 + 32, 74 =
// 2 + 8 + 64).
template <size_t N>
void copy_into(std::array<uint8_t, N>& out, const std::vector<uint8_t>& in, size_t offset) {
  std::memcpy(out.data(), in.data() + offset, N);
}

}  // namespace

// Each 4 characters give 24 bits. '=' is accepted only at position 2 or 3 of the last group, and a
// non-pad character after a pad fails. Each pad still shifts the group, so bits stay aligned and
// 0, 1 or 2 pads yield 3, 2 or 1 bytes. For example, "TWE=" packs 19, 22, 4 and one pad into
// 5071104, giving bytes 77 and 97. Empty text gives an empty vector.
std::optional<std::vector<uint8_t>> decode_base64(std::string_view text) {
  if (text.size() % 4 != 0)
    return std::nullopt;
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t group = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        group <<= 6;
        continue;
      }
      size_t v = kAlphabet.find(c);
      if (v == std::string_view::npos || pad > 0)
        return std::nullopt;
      group = (group << 6) | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<uint8_t>(group >> 16));
    if (pad < 2)
      out.push_back(static_cast<uint8_t>(group >> 8));
    if (pad < 1)
      out.push_back(static_cast<uint8_t>(group));
  }
  return out;
}

// Every 3 input bytes become 4 characters; a short last group fills its missing positions with
// '=', so one trailing byte ends in "==".
std::string encode_base64(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint32_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<uint32_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size())
      group |= bytes[i + 2];
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back(i + 2 < bytes.size() ? kAlphabet[group & 63] : '=');
  }
  return out;
}

// The key line must decode to 42 bytes: the "Ed" tag, an 8-byte key id and a 32-byte Ed25519 key.
// Lines after the second are ignored.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_file) {
  auto file = decode_file(base64_file);
  if (!file)
    return make_error("the public key is not valid Base64");
  auto lines = split_lines(*file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted))
    return make_error("the public key is not a minisign public-key file");
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 42)
    return make_error("the public key line is not a minisign public key");
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd')
    return make_error("the public key uses an unsupported signature algorithm");
  MinisignPublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

// The signature line must decode to 74 bytes: a 2-byte algorithm tag, an 8-byte key id and a
// 64-byte signature. The third line must carry the trusted-comment prefix.
Result<MinisignSignature> parse_minisign_signature(std::string_view base64_file) {
  auto file = decode_file(base64_file);
  if (!file)
    return make_error("the signature is not valid Base64");
  auto lines = split_lines(*file);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return make_error("the signature is not a minisign signature file");
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 74)
    return make_error("the signature line is not a minisign signature");
  MinisignSignature sig;
  if ((*raw)[0] == 'E' && (*raw)[1] == 'd')
    sig.algorithm = SignatureAlgorithm::Legacy;
  else if ((*raw)[0] == 'E' && (*raw)[1] == 'D')
    sig.algorithm = SignatureAlgorithm::Prehashed;
  else
    return make_error("the signature uses an unsupported signature algorithm");
  copy_into(sig.key_id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  // Kept without its prefix, because the global signature is checked over exactly these bytes.
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  // The fourth line must decode to exactly 64 bytes.
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64)
    return make_error("the global signature is not valid");
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

// Fields are separated by tabs, and the first one starting with "version:" wins, taking the rest
// of that field as it stands. For example, "timestamp:1\tversion:1.2.0" gives "1.2.0". An empty
// comment gives none.
std::optional<std::string> trusted_comment_version(std::string_view comment) {
  constexpr std::string_view kField = "version:";
  size_t begin = 0;
  while (begin <= comment.size()) {
    size_t end = comment.find('\t', begin);
    std::string_view field =
        comment.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    if (field.starts_with(kField))
      return std::string(field.substr(kField.size()));
    if (end == std::string_view::npos)
      break;
    begin = end + 1;
  }
  return std::nullopt;
}

}  // namespace vesk
