/*
 * Routes one message as the app's own page in the main window and checks each outcome by kind: a
 * refusal must start with the invalid-message prefix, an event must become a dispatch script, and
 * a call's arguments must serialize back.
 */
#include "bridge_message_check.h"

#include <variant>

#include "lib/commands/page_routing.h"
#include "shell/page_bridge.h"

namespace vesk::testing {

std::string bridge_message_fault(std::string_view text) {
  // Built once and shared by every input.
  static const AppContext context = build_app_context(EmbeddedFiles{});
  PageRoute route = route_page_message(context, kMainWindow, PageOrigin::App, text);
  if (const auto* refused = std::get_if<RefusePage>(&route)) {
    if (!refused->error.starts_with(kInvalidBridgeMessage))
      return "a refusal in another form: " + refused->error;
    return {};
  }
  if (const auto* sent = std::get_if<BridgeEmit>(&route)) {
    if (auto script = event_dispatch_script(sent->event, sent->payload); !script)
      return "an event that was read cannot be handed to the pages: " + script.error();
  }
  // A call without arguments has nothing to write back.
  if (const auto* call = std::get_if<BridgeInvoke>(&route); call && call->args) {
    // What a command that answers with its arguments would send back.
    if (auto reply = bridge_json_text(nlohmann::ordered_json(*call->args)); !reply)
      return "arguments that were read cannot be answered: " + reply.error();
  }
  return {};
}

}  // namespace vesk::testing
