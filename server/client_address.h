// Which address a request comes from, for the per-address limits: the
// connecting peer, unless that peer is a configured trusted proxy; then the
// nearest address in X-Forwarded-For that is not a trusted proxy itself
// (entries further left were written by the client and prove nothing).
//
//   client_address("10.0.0.2", "203.0.113.9, 10.0.0.2", {"10.0.0.2"})  // "203.0.113.9"
//   client_address("198.51.100.4", "1.2.3.4", {"10.0.0.2"})           // "198.51.100.4"
//
// Addresses are compared in canonical form ("::ffff:1.2.3.4" is "1.2.3.4").
// Pure function; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk::game {

// The canonical text of an IPv4 or IPv6 address; empty when it is none.
std::string canonical_address(std::string_view text);

// What the per-address limits count by: an IPv4 address (also one mapped
// into IPv6) as it is, an IPv6 address by its /64 network, which one
// subscriber gets whole and takes addresses from at will.
//
//   address_group("2001:db8:1:2:a:b:c:d")  // "2001:db8:1:2::/64"
//   address_group("::ffff:203.0.113.9")    // "203.0.113.9"
//
// Text that is no address stays as it is.
std::string address_group(std::string_view address);

std::string client_address(std::string_view peer, std::string_view forwarded_for,
                           const std::vector<std::string>& trusted_proxies);

}  // namespace vesk::game
