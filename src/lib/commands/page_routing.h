// What a shell does with one message a page sends through its bridge, decided
// in one place for every shell: a page of another origin is refused first,
// then the message is read, then each kind gets what its window may have (a
// command call goes to the command handler, which applies no permission; an
// event needs "event:emit", the version query "app:version"). The shell keeps
// what only it can do: tell the page's origin, hand the reply to its web
// view, and act on the route.
//
//   PageRoute route = route_page_message(context, "main", PageOrigin::App, text);
//   if (auto* call = std::get_if<BridgeInvoke>(&route))
//     hand_to_command_handler(handler, app, std::move(*call), "main", respond);
//
// Thread rules: `route_page_message` is pure (any thread);
// `hand_to_command_handler` runs where the shell delivers calls, the main
// thread.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "lib/base/result.h"
#include "lib/commands/bridge_message.h"
#include "lib/runtime/app_context.h"
#include "lib/runtime/shell.h"

namespace vesk {

// Whether the page that sent a message is one of the program's own, as the
// shell tells from the page's address.
enum class PageOrigin { App = 1, Foreign };

// The message is answered with this error and nothing else happens.
struct RefusePage {
  std::string error;
};

// The message is answered with the application's version.
struct ReplyVersion {
  std::string version;
};

// What to do with one message: refuse it, hand the call to the command
// handler, send the event to every window, answer the version, or take the
// page's bridge as in place.
using PageRoute = std::variant<RefusePage, BridgeInvoke, BridgeEmit, ReplyVersion, BridgeReady>;

// The shell's own page commands a message kind needs.
inline constexpr std::string_view kEmitPermission = "event:emit";
inline constexpr std::string_view kVersionPermission = "app:version";

// "Befehl event:emit ist für das Fenster hub nicht erlaubt"; a page of
// another origin is refused for every command, "*".
std::string not_allowed_error(std::string_view command, std::string_view window_label);
// The answer to a call whose command handler failed (threw).
std::string command_failed_error(std::string_view command);

// The route of `text` (none: the page sent something other than text) from
// the page in the window `window_label`, by the context's permissions.
PageRoute route_page_message(const AppContext& context, std::string_view window_label,
                             PageOrigin origin, std::optional<std::string_view> text);

// Hands a routed call to the program's command handler as the `InvokeCall`
// of the window `window_label`, answered through `respond`, and answers the
// page itself where the handler does not: command-not-found for a name it
// does not serve (and with no handler at all), `command_failed_error` when
// it throws.
void hand_to_command_handler(const CommandHandler& handler, Shell& app, BridgeInvoke call,
                             std::string window_label,
                             std::function<void(Result<nlohmann::ordered_json>)> respond);

}  // namespace vesk
