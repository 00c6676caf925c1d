// The page bridge: the two scripts the shell injects into the top frame of
// every page at document start (`window.__vesk` in the page's world, and the
// channel to the native side in a world of its own), the messages a page
// sends through it, and the script that hands an event to a page. The two
// scripts are written with the pages (pages/src/bridge), built by the pages'
// build and held in the program as it was built (embed_bridge_scripts.cmake).
//
//   webkit_user_script_new(bridge_script().c_str(), ...);
//   webkit_user_script_new_for_world(bridge_channel_script().c_str(), ..., kBridgeWorldName, ...);
//   auto message = parse_bridge_message(text);   // from the script message
//   if (auto script = event_dispatch_script("config-updated", payload)) evaluate(*script);
//
// Messages and what is written back nest at most `kJsonDepthLimit` levels
// (lib/base/json_text.h): a deeper message is refused before anything reads
// it, and a deeper value is never written.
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

// Name of the script-message handler the bridge posts to, and of the script
// world in which alone it exists.
inline constexpr std::string_view kBridgeHandlerName = "vesk";
inline constexpr std::string_view kBridgeWorldName = "vesk-bridge";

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

// The page's script (the page's world; pages/src/bridge/pageBridge.ts).
// Replies travel as JSON text that the script parses. Events that come
// before the page listens to their name are kept for its first listener of
// that name.
const std::string& bridge_script();

// The channel script (the bridge's world; pages/src/bridge/bridgeChannel.ts):
// carries messages between the page's script and the message handler.
const std::string& bridge_channel_script();

// Reads one message as the bridge script sends it (JSON text). The error of
// a message that is no JSON, nests too deep or lacks a member begins with
// "invalid bridge message".
Result<BridgeMessage> parse_bridge_message(std::string_view text);

// A script that delivers `event` with `payload` to the page's listeners. The
// payload travels as a JSON string literal that the page parses. An error
// for a payload nested deeper than the limit.
Result<std::string> event_dispatch_script(std::string_view event, const nlohmann::json& payload);

// JSON text of `value` as the bridge sends it (invalid UTF-8 is replaced); an
// error for a value nested deeper than the limit.
Result<std::string> bridge_json_text(const nlohmann::json& value);
Result<std::string> bridge_json_text(const nlohmann::ordered_json& value);

}  // namespace vesk
