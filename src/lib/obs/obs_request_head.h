// The head of one request to the browser-source server as far as it has
// arrived: the request line and the header lines up to the empty line. The
// server reads it with limits (size, line count) so that no client can keep
// it busy, and answers only requests whose Host names the loopback address
// as streaming software does, which shuts out pages that rebind their own
// name to 127.0.0.1.
//
//   HeadRead read = read_request_head(received);
//   if (read.status == HeadStatus::Complete && has_loopback_host(read.head)) ...
//
// Thread rules: pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

inline constexpr size_t kMaxRequestHeadBytes = 16 * 1024;
inline constexpr size_t kMaxRequestHeaderLines = 64;

enum class HeadStatus { Incomplete = 1, Complete, Malformed, TooLarge };

struct RequestHead {
  std::string method;
  std::string target;              // exactly as on the request line
  std::vector<std::string> hosts;  // the value of each Host line, trimmed
};

struct HeadRead {
  HeadStatus status = HeadStatus::Incomplete;
  RequestHead head;  // Complete only
};

// Lines end in CR LF or a bare LF. The request line is "<method> <target>
// HTTP/1.<digit>"; a header line "<name>:<value>" with a name free of blanks;
// folded lines are refused. More than the limits, before or without the empty
// line: TooLarge.
HeadRead read_request_head(std::string_view received);

// "127.0.0.1", "localhost" (in any case) or "[::1]", each alone or with
// ":<port>"; nothing else, and not a head with no or several Host lines.
bool has_loopback_host(const RequestHead& head);

}  // namespace vesk
