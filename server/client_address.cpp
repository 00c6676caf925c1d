#include "client_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

#include "api_request.h"

namespace vesk::game {

std::string canonical_address(std::string_view text) {
  const std::string plain(text);
  unsigned char bytes[16];
  char shown[INET6_ADDRSTRLEN];
  if (inet_pton(AF_INET, plain.c_str(), bytes) == 1) {
    return inet_ntop(AF_INET, bytes, shown, sizeof shown) ? shown : "";
  }
  if (inet_pton(AF_INET6, plain.c_str(), bytes) != 1) {
    return {};
  }
  // An IPv4 client on a dual-stack socket.
  static constexpr unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes, kMappedPrefix, sizeof kMappedPrefix) == 0) {
    return inet_ntop(AF_INET, bytes + 12, shown, sizeof shown) ? shown : "";
  }
  return inet_ntop(AF_INET6, bytes, shown, sizeof shown) ? shown : "";
}

std::string address_group(std::string_view address) {
  const std::string canonical = canonical_address(address);
  unsigned char bytes[16];
  if (canonical.empty() || inet_pton(AF_INET6, canonical.c_str(), bytes) != 1) {
    return canonical.empty() ? std::string(address) : canonical;  // IPv4, or none
  }
  std::memset(bytes + 8, 0, 8);
  char shown[INET6_ADDRSTRLEN];
  return inet_ntop(AF_INET6, bytes, shown, sizeof shown) ? std::string(shown) + "/64" : canonical;
}

std::string client_address(std::string_view peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted_proxies) {
  auto is_trusted = [&](const std::string& address) {
    return std::any_of(
        trusted_proxies.begin(), trusted_proxies.end(),
        [&](const std::string& proxy) { return canonical_address(proxy) == address; });
  };
  std::string nearest = canonical_address(peer);
  if (nearest.empty()) {
    return std::string(peer);
  }
  // From the right: each trusted hop vouches for the entry it appended.
  std::string_view rest = forwarded_for;
  while (is_trusted(nearest) && !rest.empty()) {
    const size_t comma = rest.rfind(',');
    const std::string_view entry = comma == std::string_view::npos ? rest : rest.substr(comma + 1);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
    std::string address = canonical_address(trim_blanks(entry));
    if (address.empty()) {
      break;
    }
    nearest = std::move(address);
  }
  return nearest;
}

}  // namespace vesk::game
