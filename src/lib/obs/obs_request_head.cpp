#include "lib/obs/obs_request_head.h"

#include <algorithm>
#include <cctype>

namespace vesk {
namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

bool is_token(std::string_view s) {
  return !s.empty() &&
         std::none_of(s.begin(), s.end(), [](char c) { return c <= ' ' || c == 0x7F || c == ':'; });
}

bool parse_request_line(std::string_view line, RequestHead& head) {
  size_t first = line.find(' ');
  size_t last = line.rfind(' ');
  if (first == std::string_view::npos || first == last)
    return false;
  std::string_view method = line.substr(0, first);
  std::string_view target = line.substr(first + 1, last - first - 1);
  std::string_view version = line.substr(last + 1);
  if (!is_token(method) || target.empty() || target.find(' ') != std::string_view::npos)
    return false;
  if (version.size() != 8 || !version.starts_with("HTTP/1.") ||
      !std::isdigit(static_cast<unsigned char>(version[7])))
    return false;
  head.method = method;
  head.target = target;
  return true;
}

}  // namespace

HeadRead read_request_head(std::string_view received) {
  HeadRead out;
  RequestHead head;
  size_t start = 0;
  size_t lines = 0;
  while (true) {
    size_t end = received.find('\n', start);
    if (end == std::string_view::npos)
      break;
    std::string_view line = received.substr(start, end - start);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    start = end + 1;
    if (start > kMaxRequestHeadBytes || ++lines > kMaxRequestHeaderLines + 1) {
      out.status = HeadStatus::TooLarge;
      return out;
    }
    if (lines == 1) {
      if (!parse_request_line(line, head)) {
        out.status = HeadStatus::Malformed;
        return out;
      }
      continue;
    }
    if (line.empty()) {
      out.status = HeadStatus::Complete;
      out.head = std::move(head);
      return out;
    }
    size_t colon = line.find(':');
    if (colon == std::string_view::npos || !is_token(line.substr(0, colon))) {
      out.status = HeadStatus::Malformed;
      return out;
    }
    if (equals_ignoring_case(line.substr(0, colon), "Host"))
      head.hosts.emplace_back(trimmed(line.substr(colon + 1)));
  }
  out.status =
      received.size() > kMaxRequestHeadBytes ? HeadStatus::TooLarge : HeadStatus::Incomplete;
  return out;
}

bool has_loopback_host(const RequestHead& head) {
  if (head.hosts.size() != 1)
    return false;
  std::string_view host = head.hosts.front();
  // A port, when there is one: ":" and one to five digits after the name.
  if (size_t colon = host.rfind(':'); colon != std::string_view::npos && !host.ends_with("]")) {
    std::string_view port = host.substr(colon + 1);
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) {
          return std::isdigit(static_cast<unsigned char>(c));
        }))
      return false;
    host = host.substr(0, colon);
  }
  return host == "127.0.0.1" || host == "[::1]" || equals_ignoring_case(host, "localhost");
}

}  // namespace vesk
