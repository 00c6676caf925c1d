#include "page_bridge.h"

#include "lib/base/json_text.h"

namespace vesk {
namespace {

constexpr std::string_view kInvalidMessage = "invalid bridge message";

Result<std::string> string_member(const nlohmann::json& message, const char* key) {
  auto it = message.find(key);
  if (it == message.end() || !it->is_string())
    return make_error(std::string(kInvalidMessage));
  return it->get<std::string>();
}

}  // namespace

Result<BridgeMessage> parse_bridge_message(std::string_view text) {
  auto parsed = parse_json_text(text);
  if (!parsed)
    return make_error(std::string(kInvalidMessage) + ": " + parsed.error());
  nlohmann::json& message = *parsed;
  if (!message.is_object())
    return make_error(std::string(kInvalidMessage));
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
  return make_error(std::string(kInvalidMessage));
}

Result<std::string> bridge_json_text(const nlohmann::json& value) {
  if (!json_within_depth(value))
    return make_error(too_deep_to_write_error());
  return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

Result<std::string> bridge_json_text(const nlohmann::ordered_json& value) {
  if (!json_within_depth(value))
    return make_error(too_deep_to_write_error());
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

Result<std::string> event_dispatch_script(std::string_view event, const nlohmann::json& payload) {
  auto payload_text = bridge_json_text(payload);
  if (!payload_text)
    return make_error(payload_text.error());
  // Two strings: always within the limit.
  std::string event_literal = *bridge_json_text(nlohmann::json(std::string(event)));
  std::string payload_literal = *bridge_json_text(nlohmann::json(std::move(*payload_text)));
  return "window.__veskDispatch && window.__veskDispatch(" + event_literal + ", " +
         payload_literal + ");";
}

}  // namespace vesk
