#include "bridge_message_check.h"

#include <variant>

#include "shell/page_bridge.h"

namespace vesk::testing {

std::string bridge_message_fault(std::string_view text) {
  auto message = parse_bridge_message(text);
  if (!message) {
    if (!message.error().starts_with("invalid bridge message"))
      return "a refusal in another form: " + message.error();
    return {};
  }
  if (const auto* sent = std::get_if<BridgeEmit>(&*message)) {
    if (auto script = event_dispatch_script(sent->event, sent->payload); !script)
      return "an event that was read cannot be handed to the pages: " + script.error();
  }
  if (const auto* call = std::get_if<BridgeInvoke>(&*message); call && call->args) {
    // What a command that answers with its arguments would send back.
    if (auto reply = bridge_json_text(nlohmann::ordered_json(*call->args)); !reply)
      return "arguments that were read cannot be answered: " + reply.error();
  }
  return {};
}

}  // namespace vesk::testing
