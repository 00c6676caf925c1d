#include "page_bridge.h"

#include "lib/base/json_text.h"

namespace vesk {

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
