// The page bridge: the two scripts the shell injects into the top frame of
// every page at document start (`window.__vesk` in the page's world, and the
// channel to the native side in a world of its own), and what the shell
// writes back through it: replies as JSON text and the script that hands an
// event to a page. The two scripts are written with the pages
// (pages/src/bridge), built by the pages' build and held in the program as it
// was built (embed_bridge_scripts.cmake). The messages a page sends through
// the channel are read and routed by the core (lib/commands/page_routing.h).
//
//   webkit_user_script_new(bridge_script().c_str(), ...);
//   webkit_user_script_new_for_world(bridge_channel_script().c_str(), ..., kBridgeWorldName, ...);
//   if (auto script = event_dispatch_script("config-updated", payload)) evaluate(*script);
//
// What is written back nests at most `kJsonDepthLimit` levels
// (lib/base/json_text.h): a deeper value is never written.
//
// Any thread (pure).
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/base/result.h"

namespace vesk {

// Name of the script-message handler the bridge posts to, and of the script
// world in which alone it exists.
inline constexpr std::string_view kBridgeHandlerName = "vesk";
inline constexpr std::string_view kBridgeWorldName = "vesk-bridge";

// The page's script (the page's world; pages/src/bridge/pageBridge.ts).
// Replies travel as JSON text that the script parses. Events that come
// before the page listens to their name are kept for its first listener of
// that name.
const std::string& bridge_script();

// The channel script (the bridge's world; pages/src/bridge/bridgeChannel.ts):
// carries messages between the page's script and the message handler.
const std::string& bridge_channel_script();

// A script that delivers `event` with `payload` to the page's listeners. The
// payload travels as a JSON string literal that the page parses. An error
// for a payload nested deeper than the limit.
Result<std::string> event_dispatch_script(std::string_view event, const nlohmann::json& payload);

// JSON text of `value` as the bridge sends it (invalid UTF-8 is replaced); an
// error for a value nested deeper than the limit.
Result<std::string> bridge_json_text(const nlohmann::json& value);
Result<std::string> bridge_json_text(const nlohmann::ordered_json& value);

}  // namespace vesk
