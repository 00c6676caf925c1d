// The port of the browser-source server, from the environment variable
// VESK_OBS_PORT: one optional "+" and decimal digits (leading zeros allowed)
// with a value from 0 to 65535; anything else, or no variable, gives 4815.
// Nothing is trimmed.
//
//   uint16_t port = resolve_obs_port(std::getenv("VESK_OBS_PORT"));
//
// Thread rules: pure; any thread.
#pragma once

#include <cstdint>

namespace vesk {

inline constexpr uint16_t kDefaultObsPort = 4815;

// `env_value` is the variable's value, nullptr when it is not set.
uint16_t resolve_obs_port(const char* env_value);

}  // namespace vesk
