#include "lib/update/url_parser.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "lib/update/idna.h"

namespace vesk {
namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(char c) {
  return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
char lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

enum class EncodeSet { C0Control = 1, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E)
    return true;
  auto any = [c](std::string_view chars) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
  };
  switch (set) {
    case EncodeSet::C0Control:
      return false;
    case EncodeSet::Fragment:
      return any(" \"<>`");
    case EncodeSet::Query:
      return any(" \"#<>");
    case EncodeSet::SpecialQuery:
      return any(" \"#<>'");
    case EncodeSet::Path:
      return any(" \"#<>?`{}");
    case EncodeSet::Userinfo:
      return any(" \"#<>?`{}/:;=@[\\]^|");
  }
  return true;
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

bool is_special(std::string_view scheme) {
  return default_port(scheme) || scheme == "file";
}

bool is_forbidden_host(char c) {
  return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}
bool is_forbidden_domain(char c) {
  auto u = static_cast<unsigned char>(c);
  return is_forbidden_host(c) || u < 0x20 || c == '%' || u == 0x7F;
}

// One IPv4 part: decimal, 0x-hexadecimal or 0-octal.
std::optional<uint64_t> parse_ipv4_number(std::string_view part) {
  if (part.empty())
    return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  uint64_t value = 0;
  for (char c : part) {
    int digit = radix == 16 ? (is_hex(c) ? hex_value(c) : -1) : (is_digit(c) ? c - '0' : -1);
    if (digit < 0 || digit >= radix)
      return std::nullopt;
    value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digit);
    if (value > (uint64_t{1} << 40))
      value = uint64_t{1} << 40;  // large enough to fail every range check
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t begin = 0;
  while (true) {
    size_t dot = text.find('.', begin);
    parts.push_back(text.substr(begin, dot == std::string_view::npos ? dot : dot - begin));
    if (dot == std::string_view::npos)
      return parts;
    begin = dot + 1;
  }
}

bool ends_in_a_number(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last)
    all_digits = all_digits && is_digit(c);
  if (all_digits)
    return true;
  if (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    for (char c : last.substr(2))
      if (!is_hex(c))
        return false;
    return true;
  }
  return false;
}

Result<std::string> parse_ipv4(std::string_view host) {
  auto parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return make_error(std::string(kUrlInvalidIpv4));
  std::vector<uint64_t> numbers;
  for (auto part : parts) {
    auto number = parse_ipv4_number(part);
    if (!number)
      return make_error(std::string(kUrlInvalidIpv4));
    numbers.push_back(*number);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255)
      return make_error(std::string(kUrlInvalidIpv4));
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size()))))
    return make_error(std::string(kUrlInvalidIpv4));
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift)
      out.push_back('.');
  }
  return out;
}

using Ipv6Pieces = std::array<uint16_t, 8>;

// The dotted IPv4 form at the end of an IPv6 address, from `pointer` to the
// end of `in`: four numbers of at most 255 fill two pieces from `piece` on,
// which then points past them. False for any other form.
bool read_ipv4_tail(std::string_view in, size_t pointer, Ipv6Pieces& address, size_t& piece) {
  auto at = [&](size_t i) { return i < in.size() ? in[i] : '\0'; };
  int seen = 0;
  while (pointer < in.size()) {
    int ipv4_piece = -1;
    if (seen > 0) {
      if (in[pointer] == '.' && seen < 4)
        ++pointer;
      else
        return false;
    }
    if (!is_digit(at(pointer)))
      return false;
    while (is_digit(at(pointer))) {
      int number = in[pointer] - '0';
      if (ipv4_piece == -1)
        ipv4_piece = number;
      else if (ipv4_piece == 0)
        return false;
      else
        ipv4_piece = ipv4_piece * 10 + number;
      if (ipv4_piece > 255)
        return false;
      ++pointer;
    }
    address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + ipv4_piece);
    ++seen;
    if (seen == 2 || seen == 4)
      ++piece;
  }
  return seen == 4;
}

// Moves the pieces read after "::" (from `compress` up to `piece`) to the end
// of the address; the zeros they leave stand for the "::".
void move_pieces_after_compression(Ipv6Pieces& address, size_t piece, size_t compress) {
  size_t swaps = piece - compress;
  piece = 7;
  while (piece != 0 && swaps > 0) {
    std::swap(address[piece], address[compress + swaps - 1]);
    --piece;
    --swaps;
  }
}

// The eight pieces of an IPv6 address written without its brackets.
Result<Ipv6Pieces> read_ipv6_pieces(std::string_view in) {
  const auto fail = [] { return make_error(std::string(kUrlInvalidIpv6)); };
  Ipv6Pieces address{};
  size_t piece = 0, pointer = 0;
  std::optional<size_t> compress;
  auto at = [&](size_t i) { return i < in.size() ? in[i] : '\0'; };
  if (at(0) == ':') {
    if (at(1) != ':')
      return fail();
    pointer = 2;
    compress = ++piece;
  }
  while (pointer < in.size()) {
    if (piece == 8)
      return fail();
    if (in[pointer] == ':') {
      if (compress)
        return fail();
      ++pointer;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && is_hex(at(pointer))) {
      value = value * 16 + static_cast<unsigned>(hex_value(in[pointer]));
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0 || piece > 6 || !read_ipv4_tail(in, pointer - length, address, piece))
        return fail();
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (pointer >= in.size())
        return fail();
    } else if (pointer < in.size()) {
      return fail();
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress)
    move_pieces_after_compression(address, piece, *compress);
  else if (piece != 8)
    return fail();
  return address;
}

// The bracketed text form: lower-case hexadecimal pieces without leading
// zeros, the first longest run of two or more zero pieces written as "::".
std::string serialize_ipv6(const Ipv6Pieces& address) {
  size_t best_start = 8, best_len = 1;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_len - 1;
      continue;
    }
    std::string hex;
    uint16_t v = address[i];
    do {
      hex.insert(hex.begin(), kHex[v & 15]);
      v = static_cast<uint16_t>(v >> 4);
    } while (v);
    out += hex;
    if (i != 7)
      out.push_back(':');
  }
  out.push_back(']');
  return out;
}

Result<std::string> parse_ipv6(std::string_view in) {
  auto address = read_ipv6_pieces(in);
  if (!address)
    return make_error(address.error());
  return serialize_ipv6(*address);
}

Result<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2)
      return make_error(std::string(kUrlInvalidIpv6));
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    for (char c : input)
      if (is_forbidden_host(c))
        return make_error(std::string(kUrlInvalidDomainCharacter));
    std::string out;
    append_encoded(out, input, EncodeSet::C0Control);
    return out;
  }
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii)
    return make_error(std::string(kUrlInvalidDomain));
  for (char c : *ascii)
    if (is_forbidden_domain(c))
      return make_error(std::string(kUrlInvalidDomainCharacter));
  if (ends_in_a_number(*ascii))
    return parse_ipv4(*ascii);
  return *ascii;
}

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}
bool is_double_dot(std::string_view s) {
  static constexpr std::string_view kForms[] = {"..",     ".%2e",   ".%2E",   "%2e.",  "%2E.",
                                                "%2e%2e", "%2E%2E", "%2e%2E", "%2E%2e"};
  for (auto form : kForms)
    if (s == form)
      return true;
  return false;
}

// Path segments after the WHATWG path state, for a path that starts at `in`.
std::string parse_path(std::string_view in, bool special, bool has_host) {
  std::vector<std::string> segments;
  if (!in.empty() && (in[0] == '/' || (special && in[0] == '\\')))
    in.remove_prefix(1);
  else if (in.empty() && !special)
    return "";
  size_t begin = 0;
  while (true) {
    size_t end = begin;
    while (end < in.size() && in[end] != '/' && !(special && in[end] == '\\'))
      ++end;
    std::string_view segment = in.substr(begin, end - begin);
    bool at_end = end >= in.size();
    if (is_double_dot(segment)) {
      if (!segments.empty())
        segments.pop_back();
      if (at_end)
        segments.emplace_back();
    } else if (is_single_dot(segment)) {
      if (at_end)
        segments.emplace_back();
    } else {
      std::string encoded;
      append_encoded(encoded, segment, EncodeSet::Path);
      segments.push_back(std::move(encoded));
    }
    if (at_end)
      break;
    begin = end + 1;
  }
  std::string out;
  if (!has_host && segments.size() > 1 && segments[0].empty())
    out = "/.";
  for (const auto& segment : segments)
    out += "/" + segment;
  return out;
}

// The input without the C0 controls and spaces around it, and without tabs
// and newlines anywhere.
std::string without_outer_space_and_newlines(std::string_view raw) {
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20)
    raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20)
    raw.remove_suffix(1);
  std::string text;
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r')
      text.push_back(c);
  return text;
}

// Where the ':' after the scheme stands; none when `in` does not begin with
// a scheme.
std::optional<size_t> scheme_colon(std::string_view in) {
  if (in.empty() || !is_alpha(in[0]))
    return std::nullopt;
  size_t colon = 0;
  while (colon < in.size() && (is_alpha(in[colon]) || is_digit(in[colon]) || in[colon] == '+' ||
                               in[colon] == '-' || in[colon] == '.'))
    ++colon;
  if (colon >= in.size() || in[colon] != ':')
    return std::nullopt;
  return colon;
}

bool is_slash(char c, bool special) {
  return c == '/' || (special && c == '\\');
}

// Takes what follows the first `marker` off `rest` (the marker too); none
// when `rest` holds no marker.
std::optional<std::string_view> split_off_after(std::string_view& rest, char marker) {
  size_t at = rest.find(marker);
  if (at == std::string_view::npos)
    return std::nullopt;
  std::string_view after = rest.substr(at + 1);
  rest = rest.substr(0, at);
  return after;
}

// Whether an authority follows the scheme; takes the slashes before it off
// `rest`. Special schemes other than file have one after any number of
// slashes, others after exactly two.
bool take_authority_slashes(std::string_view& rest, bool special, bool file) {
  if (special && !file) {
    while (!rest.empty() && is_slash(rest.front(), special))
      rest.remove_prefix(1);
    return true;
  }
  if (rest.size() >= 2 && is_slash(rest[0], special) && is_slash(rest[1], special)) {
    rest.remove_prefix(2);
    return true;
  }
  return false;
}

// Takes the authority off `rest`: everything before the path or the query.
std::string_view take_authority(std::string_view& rest, bool special) {
  size_t end = 0;
  while (end < rest.size() && !is_slash(rest[end], special) && rest[end] != '?')
    ++end;
  std::string_view authority = rest.substr(0, end);
  rest = rest.substr(end);
  return authority;
}

// The authority's parts as written: the user info (percent-encoded), the
// host and port texts, and for a file URL whose host is a drive letter the
// drive as the start of the path.
struct AuthorityText {
  std::string userinfo;
  std::string host;
  std::optional<std::string> port;
  std::string drive_path;
};

AuthorityText read_file_authority(std::string_view authority) {
  const bool drive = authority.size() == 2 && is_alpha(authority[0]) &&
                     (authority[1] == ':' || authority[1] == '|');
  if (drive)
    return {{}, {}, std::nullopt, std::string("/") + std::string(authority)};
  return {{}, std::string(authority), std::nullopt, {}};
}

// "user:password" with both parts percent-encoded; no ':' for an empty
// password.
std::string encoded_userinfo(std::string_view info) {
  std::string userinfo;
  size_t split = info.find(':');
  append_encoded(userinfo, info.substr(0, split), EncodeSet::Userinfo);
  if (split != std::string_view::npos) {
    std::string password;
    append_encoded(password, info.substr(split + 1), EncodeSet::Userinfo);
    if (!password.empty())
      userinfo += ":" + password;
  }
  return userinfo;
}

// The ':' before the port: the first one outside an IPv6 address's brackets.
size_t port_colon(std::string_view authority) {
  bool bracket = false;
  for (size_t i = 0; i < authority.size(); ++i) {
    if (authority[i] == '[')
      bracket = true;
    else if (authority[i] == ']')
      bracket = false;
    else if (authority[i] == ':' && !bracket)
      return i;
  }
  return std::string_view::npos;
}

Result<AuthorityText> read_authority(std::string_view authority, bool special, bool file) {
  if (file)
    return read_file_authority(authority);
  AuthorityText out;
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out.userinfo = encoded_userinfo(authority.substr(0, at));
    authority = authority.substr(at + 1);
    if (authority.empty())
      return make_error(std::string(kUrlEmptyHost));
  }
  size_t colon = port_colon(authority);
  out.host = std::string(authority.substr(0, colon));
  if (colon != std::string_view::npos) {
    if (out.host.empty())
      return make_error(std::string(kUrlEmptyHost));
    out.port = std::string(authority.substr(colon + 1));
  }
  if (special && out.host.empty())
    return make_error(std::string(kUrlEmptyHost));
  return out;
}

// The port of `text` (decimal, at most 65535); none when it is the scheme's
// default.
Result<std::optional<uint16_t>> read_port(std::string_view text, std::string_view scheme) {
  uint32_t value = 0;
  for (char c : text) {
    if (!is_digit(c))
      return make_error(std::string(kUrlInvalidPort));
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535)
      return make_error(std::string(kUrlInvalidPort));
  }
  if (default_port(scheme) == value)
    return std::optional<uint16_t>();
  return std::optional<uint16_t>(static_cast<uint16_t>(value));
}

// Parses the authority's host (a file URL's "localhost" is no host) and port
// into `url`.
Result<void> set_host_and_port(ParsedUrl& url, const AuthorityText& authority, bool special,
                               bool file) {
  url.host = "";
  if (!authority.host.empty()) {
    auto host = parse_host(authority.host, special);
    if (!host)
      return make_error(host.error());
    if (!(file && *host == "localhost"))
      url.host = std::move(*host);
  }
  if (authority.port && !authority.port->empty()) {
    auto port = read_port(*authority.port, url.scheme);
    if (!port)
      return make_error(port.error());
    url.port = *port;
  }
  return success();
}

// The whole URL in its serialized form, each part encoded by its set.
std::string serialize_url(const ParsedUrl& url, std::string_view userinfo, std::string_view path,
                          std::optional<std::string_view> query,
                          std::optional<std::string_view> fragment, bool special) {
  std::string href = url.scheme + ":";
  if (url.host) {
    href += "//";
    if (!userinfo.empty()) {
      href += userinfo;
      href += '@';
    }
    href += *url.host;
    if (url.port) {
      href += ':';
      href += std::to_string(*url.port);
    }
  }
  href += path;
  if (query) {
    href += "?";
    append_encoded(href, *query, special ? EncodeSet::SpecialQuery : EncodeSet::Query);
  }
  if (fragment) {
    href += "#";
    append_encoded(href, *fragment, EncodeSet::Fragment);
  }
  return href;
}

}  // namespace

Result<ParsedUrl> parse_absolute_url(std::string_view raw) {
  if (raw.size() > std::numeric_limits<uint32_t>::max())
    return make_error(std::string(kUrlOverflow));
  const std::string text = without_outer_space_and_newlines(raw);
  const std::string_view in = text;
  const auto colon = scheme_colon(in);
  if (!colon)
    return make_error(std::string(kUrlRelativeWithoutBase));

  ParsedUrl url;
  for (char c : in.substr(0, *colon))
    url.scheme.push_back(lower(c));
  const bool special = is_special(url.scheme);
  const bool file = url.scheme == "file";
  std::string_view rest = in.substr(*colon + 1);

  // The fragment first: no part before it can hold a '#'. The query after
  // the authority, which ends at its '?'.
  const auto fragment = split_off_after(rest, '#');
  const bool has_authority = take_authority_slashes(rest, special, file);
  AuthorityText authority;
  if (has_authority) {
    auto read = read_authority(take_authority(rest, special), special, file);
    if (!read)
      return make_error(read.error());
    authority = std::move(*read);
  }
  const auto query = split_off_after(rest, '?');
  if (has_authority) {
    if (auto set = set_host_and_port(url, authority, special, file); !set)
      return make_error(set.error());
  }

  std::string path;
  if (!has_authority && !special && (rest.empty() || rest[0] != '/'))
    append_encoded(path, rest, EncodeSet::C0Control);  // an opaque path
  else
    path = parse_path(authority.drive_path + std::string(rest), special, url.host.has_value());
  url.href = serialize_url(url, authority.userinfo, path, query, fragment, special);
  return url;
}

}  // namespace vesk
