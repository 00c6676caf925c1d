#include "lib/update/idna.h"

#include <cstdint>

namespace vesk {
namespace {

constexpr uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr uint32_t kInitialBias = 72, kInitialN = 128;

uint32_t adapt(uint32_t delta, uint32_t points, bool first) {
  delta = first ? delta / kDamp : delta / 2;
  delta += delta / points;
  uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char encode_digit(uint32_t d) {
  return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26));
}

std::optional<uint32_t> decode_digit(char c) {
  if (c >= 'a' && c <= 'z')
    return static_cast<uint32_t>(c - 'a');
  if (c >= 'A' && c <= 'Z')
    return static_cast<uint32_t>(c - 'A');
  if (c >= '0' && c <= '9')
    return static_cast<uint32_t>(c - '0' + 26);
  return std::nullopt;
}

std::optional<std::u32string> decode_utf8(std::string_view text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > text.size())
      return std::nullopt;
    char32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) {
      auto c = static_cast<unsigned char>(text[i + k]);
      if ((c >> 6) != 2)
        return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF)
      return std::nullopt;
    out.push_back(cp);
    i += len;
  }
  return out;
}

bool is_ignored(char32_t cp) {
  return cp == 0xAD || cp == 0x34F || (cp >= 0x180B && cp <= 0x180D) || cp == 0x200B ||
         cp == 0x2060 || (cp >= 0xFE00 && cp <= 0xFE0F) || cp == 0xFEFF;
}

bool is_disallowed(char32_t cp) {
  return (cp >= 0x80 && cp <= 0x9F) || cp == 0x200C || cp == 0x200D ||
         (cp >= 0xD800 && cp <= 0xF8FF) || (cp >= 0xFDD0 && cp <= 0xFDEF) ||
         (cp & 0xFFFE) == 0xFFFE || (cp >= 0xFFF9 && cp <= 0xFFFD) || cp >= 0xF0000;
}

bool is_space_mapped(char32_t cp) {
  return cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Lower-case mapping for the scripts host names commonly use.
char32_t to_lower(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z')
    return cp + 0x20;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
    return cp + 0x20;
  if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177))
    return (cp % 2 == 0) ? cp + 1 : cp;
  if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
    return (cp % 2 == 1) ? cp + 1 : cp;
  if (cp == 0x178)
    return 0xFF;
  if (cp == 0x17F)
    return 's';
  if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2)
    return cp + 0x20;
  if (cp >= 0x410 && cp <= 0x42F)
    return cp + 0x20;
  if (cp >= 0x400 && cp <= 0x40F)
    return cp + 0x50;
  return cp;
}

std::optional<std::u32string> map_code_points(const std::u32string& input) {
  std::u32string out;
  for (char32_t cp : input) {
    if (cp == 0x3002 || cp == 0xFF0E || cp == 0xFF61) {
      out.push_back('.');
    } else if (cp >= 0xFF01 && cp <= 0xFF5E) {
      out.push_back(to_lower(cp - 0xFEE0));
    } else if (is_ignored(cp)) {
      continue;
    } else if (is_disallowed(cp)) {
      return std::nullopt;
    } else if (is_space_mapped(cp)) {
      out.push_back(' ');
    } else if (cp == 0x130) {
      out += U"i\u0307";
    } else {
      out.push_back(to_lower(cp));
    }
  }
  return out;
}

bool is_ascii(std::u32string_view label) {
  for (char32_t cp : label)
    if (cp >= 0x80)
      return false;
  return true;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view label) {
  std::string out;
  for (char32_t cp : label)
    if (cp < 0x80)
      out.push_back(static_cast<char>(cp));
  const uint32_t basic = static_cast<uint32_t>(out.size());
  uint32_t handled = basic;
  if (basic > 0)
    out.push_back('-');
  uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
  const auto total = static_cast<uint32_t>(label.size());
  while (handled < total) {
    uint32_t m = UINT32_MAX;
    for (char32_t cp : label)
      if (cp >= n && cp < m)
        m = cp;
    if ((m - n) > (UINT32_MAX - delta) / (handled + 1))
      return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t cp : label) {
      if (cp < n && ++delta == 0)
        return std::nullopt;
      if (cp != n)
        continue;
      uint32_t q = delta;
      for (uint32_t k = kBase;; k += kBase) {
        uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
        if (q < t)
          break;
        out.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view encoded) {
  std::u32string out;
  size_t dash = encoded.rfind('-');
  size_t start = 0;
  if (dash != std::string_view::npos) {
    for (size_t i = 0; i < dash; ++i) {
      if (static_cast<unsigned char>(encoded[i]) >= 0x80)
        return std::nullopt;
      out.push_back(static_cast<char32_t>(encoded[i]));
    }
    start = dash + 1;
  }
  uint32_t n = kInitialN, i = 0, bias = kInitialBias;
  for (size_t pos = start; pos < encoded.size();) {
    uint32_t old_i = i, w = 1;
    for (uint32_t k = kBase;; k += kBase) {
      if (pos >= encoded.size())
        return std::nullopt;
      auto digit = decode_digit(encoded[pos++]);
      if (!digit || *digit > (UINT32_MAX - i) / w)
        return std::nullopt;
      i += *digit * w;
      uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
      if (*digit < t)
        break;
      if (w > UINT32_MAX / (kBase - t))
        return std::nullopt;
      w *= kBase - t;
    }
    auto count = static_cast<uint32_t>(out.size() + 1);
    bias = adapt(i - old_i, count, old_i == 0);
    if (i / count > 0x10FFFF - n)
      return std::nullopt;
    n += i / count;
    i %= count;
    if (n < 0x80 || (n >= 0xD800 && n <= 0xDFFF))
      return std::nullopt;
    out.insert(out.begin() + i, static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  auto decoded = decode_utf8(domain);
  if (!decoded)
    return std::nullopt;
  auto mapped = map_code_points(*decoded);
  if (!mapped)
    return std::nullopt;
  std::string result;
  size_t begin = 0;
  while (true) {
    size_t end = mapped->find(U'.', begin);
    std::u32string_view label(mapped->data() + begin,
                              (end == std::u32string::npos ? mapped->size() : end) - begin);
    if (is_ascii(label)) {
      std::string ascii(label.begin(), label.end());
      if (ascii.starts_with("xn--")) {
        auto inner = punycode_decode(std::string_view(ascii).substr(4));
        if (!inner || inner->empty() || is_ascii(*inner) || !map_code_points(*inner) ||
            *map_code_points(*inner) != *inner)
          return std::nullopt;
      }
      result += ascii;
    } else {
      auto encoded = punycode_encode(label);
      if (!encoded)
        return std::nullopt;
      result += "xn--" + *encoded;
    }
    if (end == std::u32string::npos)
      break;
    result.push_back('.');
    begin = end + 1;
  }
  if (result.empty())
    return std::nullopt;
  return result;
}

}  // namespace vesk
