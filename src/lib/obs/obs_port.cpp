#include "lib/obs/obs_port.h"

#include <string_view>

namespace vesk {

uint16_t resolve_obs_port(const char* env_value) {
  if (env_value == nullptr)
    return kDefaultObsPort;
  std::string_view text(env_value);
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return kDefaultObsPort;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return kDefaultObsPort;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    if (value > 65535)
      return kDefaultObsPort;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace vesk
