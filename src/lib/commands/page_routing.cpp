#include "lib/commands/page_routing.h"

#include <cstdio>
#include <exception>
#include <utility>

namespace vesk {
namespace {

constexpr std::string_view kAnyCommand = "*";

}  // namespace

std::string not_allowed_error(std::string_view command, std::string_view window_label) {
  return "Befehl " + std::string(command) + " ist für das Fenster " + std::string(window_label) +
         " nicht erlaubt";
}

std::string command_failed_error(std::string_view command) {
  return "Befehl " + std::string(command) + " ist fehlgeschlagen";
}

PageRoute route_page_message(const AppContext& context, std::string_view window_label,
                             PageOrigin origin, std::optional<std::string_view> text) {
  // Only the program's own pages may talk to the native side.
  if (origin != PageOrigin::App)
    return RefusePage{not_allowed_error(kAnyCommand, window_label)};
  if (!text)
    return RefusePage{std::string(kInvalidBridgeMessage)};
  Result<BridgeMessage> message = parse_bridge_message(*text);
  if (!message)
    return RefusePage{message.error()};
  if (auto* call = std::get_if<BridgeInvoke>(&*message))
    return std::move(*call);
  if (std::holds_alternative<BridgeReady>(*message))
    return BridgeReady{};
  if (auto* sent = std::get_if<BridgeEmit>(&*message)) {
    if (!is_shell_command_allowed(context, window_label, kEmitPermission))
      return RefusePage{not_allowed_error(kEmitPermission, window_label)};
    return std::move(*sent);
  }
  if (!is_shell_command_allowed(context, window_label, kVersionPermission))
    return RefusePage{not_allowed_error(kVersionPermission, window_label)};
  return ReplyVersion{context.version};
}

void hand_to_command_handler(const CommandHandler& handler, Shell& app, BridgeInvoke call,
                             std::string window_label,
                             std::function<void(Result<nlohmann::ordered_json>)> respond) {
  std::string command = call.command;
  InvokeCall invoke{std::move(call.command), std::move(call.args), std::move(window_label),
                    respond};
  bool handled = false;
  // The handler runs inside the shell's callbacks, which an exception must
  // not cross: it becomes the call's failure.
  try {
    handled = handler && handler(app, invoke);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "command handler failed: %s\n", e.what());
    respond(make_error(command_failed_error(command)));
    return;
  } catch (...) {
    std::fprintf(stderr, "command handler failed\n");
    respond(make_error(command_failed_error(command)));
    return;
  }
  if (!handled)
    respond(make_error(command_not_found_error(command)));
}

}  // namespace vesk
