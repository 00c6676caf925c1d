#include "lib/commands/bridge_message.h"

#include "lib/base/json_text.h"

namespace vesk {
namespace {

Result<std::string> string_member(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string())
    return make_error(std::string(kInvalidBridgeMessage));
  return it->get<std::string>();
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto parsed = parse_json_text(text);
  if (!parsed)
    return make_error(std::string(kInvalidBridgeMessage) + ": " + parsed.error());
  nlohmann::json& message = *parsed;
  if (!message.is_object())
    return make_error(std::string(kInvalidBridgeMessage));
  auto kind = string_member(message, "kind");
  if (!kind)
    return make_error(kind.error());
  if (*kind == "invoke") {
    auto command = string_member(message, "cmd");
    if (!command)
      return make_error(command.error());
    BridgeInvoke call{std::move(*command), std::nullopt};
    if (auto args = message.find("args"); args != message.end() && args->is_object())
      call.args = std::move(*args);
    return BridgeMessage(std::move(call));
  }
  if (*kind == "emit") {
    auto event = string_member(message, "event");
    if (!event)
      return make_error(event.error());
    nlohmann::json payload = nullptr;
    if (auto it = message.find("payload"); it != message.end())
      payload = std::move(*it);
    return BridgeMessage(BridgeEmit{std::move(*event), std::move(payload)});
  }
  if (*kind == "version")
    return BridgeMessage(BridgeVersion{});
  if (*kind == "ready")
    return BridgeMessage(BridgeReady{});
  return make_error(std::string(kInvalidBridgeMessage));
}

}  // namespace vesk
