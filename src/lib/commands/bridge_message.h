// The messages a page sends through its bridge (pages/src/bridge), as JSON
// text: a command call, an event for every window, the application-version
// query, and the bridge's own word that it is in place.
//
//   Result<BridgeMessage> message = parse_bridge_message(text);
//   if (auto* call = std::get_if<BridgeInvoke>(&*message)) ...
//
// A message nests at most `kJsonDepthLimit` levels (lib/base/json_text.h): a
// deeper one is refused before anything reads it.
//
// Any thread (pure).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "lib/base/result.h"

namespace vesk {

// How every refusal of a message's form begins.
inline constexpr std::string_view kInvalidBridgeMessage = "invalid bridge message";

// A command call. `args` is empty when the page passed bytes (or anything
// other than a JSON object) in place of named arguments.
struct BridgeInvoke {
  std::string command;
  std::optional<nlohmann::json> args;
};

// An event the page sends to every window.
struct BridgeEmit {
  std::string event;
  nlohmann::json payload;
};

// The application-version query.
struct BridgeVersion {};

// The channel's first message in a new page: the page's bridge is in place,
// events for this window can be delivered from now on.
struct BridgeReady {};

using BridgeMessage = std::variant<BridgeInvoke, BridgeEmit, BridgeVersion, BridgeReady>;

// Reads one message as the bridge script sends it (JSON text). The error of
// a message that is no JSON, nests too deep or lacks a member begins with
// `kInvalidBridgeMessage`.
Result<BridgeMessage> parse_bridge_message(std::string_view text);

}  // namespace vesk
