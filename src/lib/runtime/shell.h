// Shell: the web-view application shell the native core runs in.
//
// The core sees the running application only through this interface: the two
// windows `main` and `hub` addressed by label, events to every page, the
// managed `AppState`, the tray, the data and resource folders, background
// tasks and exit. `AppBuilder` configures and runs it (see start_app.h).
//
//   Result<void> setup(Shell& app) {
//     app.manage_state(state);
//     return app.emit("config-updated", {{"ghostMode", true}});
//   }
//
// Thread rules: window operations and `emit` may be called from any thread;
// when called off the main thread they run on the main loop and the caller
// waits for the answer. Everything else is main thread only unless noted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/base/result.h"

namespace vesk {

struct AppContext;
struct AppState;

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kHubWindow = "hub";

struct PhysicalPosition {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

enum class CursorEvents { Receive = 1, Ignore };
enum class CheckMark { Unchecked = 1, Checked };
enum class ItemEnabled { No = 1, Yes };
enum class CloseAction { Proceed = 1, Prevent };
enum class WindowEvent { CloseRequested = 1, Focused, Blurred, Moved, Resized, Destroyed };
// How a window's place is asked for: as any program asks, or also through the
// window system's own hints for a window that was kept elsewhere (on X11 the
// window manager's move-and-resize message with a fixed gravity).
enum class PlaceRequest { Plain = 1, WithWindowManagerHints };

// One page-to-native command call. `args` is the JSON arguments object, or
// empty when the call carried a raw byte payload. `respond` delivers exactly
// one reply (a JSON value, or an error text the page's promise rejects with);
// it may be called from any thread. The reply keeps its object keys in the
// order the command wrote them: pages and their tests see the documented
// order on the wire.
struct InvokeCall {
  std::string command;
  std::optional<nlohmann::json> args;
  std::string window_label;
  std::function<void(Result<nlohmann::ordered_json>)> respond;
};

// A tray menu entry. Check entries carry a mark that a click flips before the
// menu handler runs, and that code can set: `set_checked` and `checked` from
// any thread (the in-order thread's autostart command sets its entry's mark).
class TrayItem {
 public:
  virtual ~TrayItem() = default;
  virtual const std::string& id() const = 0;
};

class TrayCheckItem : public TrayItem {
 public:
  virtual Result<void> set_checked(CheckMark mark) = 0;
  virtual CheckMark checked() const = 0;
};

class TrayMenu {
 public:
  virtual ~TrayMenu() = default;
};

// A 32x32 RGBA picture, rows top to bottom, 4 bytes per pixel.
struct TrayIcon {
  uint32_t width = 32;
  uint32_t height = 32;
  std::vector<uint8_t> rgba;
};

class Shell;
using TrayMenuHandler = std::function<void(Shell& app, std::string_view item_id)>;

class Shell {
 public:
  virtual ~Shell() = default;

  // The per-user data folder named after the identifier; none when it cannot
  // be named. The resource folder of the installed program; none likewise.
  virtual std::optional<std::filesystem::path> app_data_dir() const = 0;
  virtual std::optional<std::filesystem::path> resource_dir() const = 0;

  // Managed state: the one `AppState` record. Registered once by the set-up
  // step; readable from any thread, null before it is registered.
  virtual void manage_state(std::shared_ptr<const AppState> state) = 0;
  virtual std::shared_ptr<const AppState> app_state() const = 0;

  // Sends an event with a JSON payload to every window, the sender's included.
  // A page that is still starting gets it once it listens to that event: the
  // event is kept until its page has loaded and, in the page, until the first
  // listener of its name is registered.
  virtual Result<void> emit(std::string_view event, const nlohmann::json& payload) = 0;

  // Windows by label. Positions and sizes are the outer frame in physical
  // pixels.
  virtual bool has_window(std::string_view label) const = 0;
  virtual Result<void> show_window(std::string_view label) = 0;
  virtual Result<void> hide_window(std::string_view label) = 0;
  virtual Result<void> focus_window(std::string_view label) = 0;
  virtual Result<bool> is_window_visible(std::string_view label) = 0;
  virtual Result<PhysicalPosition> outer_position(std::string_view label) = 0;
  virtual Result<PhysicalSize> outer_size(std::string_view label) = 0;
  virtual Result<void> set_position(std::string_view label, PhysicalPosition position) = 0;
  virtual Result<void> set_size(std::string_view label, PhysicalSize size) = 0;
  // Moves and sizes the window in one request, so that it never shows with
  // the new place and the old size, or the other way round.
  virtual Result<void> set_position_and_size(std::string_view label, PhysicalPosition position,
                                             PhysicalSize size, PlaceRequest request) = 0;
  // Physical pixels per pixel of the window's page (its CSS pixel).
  virtual Result<double> scale_factor(std::string_view label) = 0;
  // The step in physical pixels in which the window system positions and
  // sizes the window: a place in between lands on a neighbouring step.
  virtual Result<int32_t> placement_step_px(std::string_view label) = 0;
  virtual Result<void> set_cursor_events(std::string_view label, CursorEvents events) = 0;
  // The platform's window handle (an X11 window id, an HWND).
  virtual Result<uintptr_t> native_handle(std::string_view label) = 0;

  // Tray.
  virtual Result<std::shared_ptr<TrayItem>> create_menu_item(std::string id, std::string label,
                                                             ItemEnabled enabled) = 0;
  virtual Result<std::shared_ptr<TrayCheckItem>> create_check_item(std::string id,
                                                                   std::string label,
                                                                   ItemEnabled enabled,
                                                                   CheckMark mark) = 0;
  virtual Result<std::shared_ptr<TrayMenu>> create_menu(
      const std::vector<std::shared_ptr<TrayItem>>& items) = 0;
  virtual Result<void> create_tray_icon(std::shared_ptr<TrayMenu> menu, TrayIcon icon,
                                        TrayMenuHandler handler) = 0;

  // Runs `task` on a thread of its own, started for it and ended with it.
  // Any thread.
  virtual void spawn_task(std::function<void()> task) = 0;

  // Ends the event loop; the process exits with `code`. Any thread.
  virtual void exit(int code) = 0;
};

using SetupHook = std::function<Result<void>(Shell& app)>;
using WindowEventHandler =
    std::function<CloseAction(Shell& app, std::string_view label, WindowEvent event)>;
// Returns true when the call was handled (it is then answered exactly once);
// false leaves the call untouched and the shell answers "command not found".
using CommandHandler = std::function<bool(Shell& app, InvokeCall& call)>;

// Configures the shell, then runs it. `run` creates the windows of the
// context, calls the set-up hook once when the event loop starts and returns
// when the application ends, or at once with an error when the application
// cannot be built.
class AppBuilder {
 public:
  virtual ~AppBuilder() = default;
  virtual void add_updater_plugin() = 0;
  virtual void set_setup_hook(SetupHook hook) = 0;
  virtual void set_window_event_handler(WindowEventHandler handler) = 0;
  virtual void set_command_handler(CommandHandler handler) = 0;
  virtual Result<void> run(const AppContext& context) = 0;
  // The code passed to `Shell::exit` when that ended the application, else 0
  // (a failed set-up hook ends it with 101). Read after `run` returns; the
  // entry point returns it as the process exit code.
  virtual int exit_code() const { return 0; }
};

// The shell's own error texts for calls it cannot hand to a body.
std::string command_not_found_error(std::string_view command);
std::string state_not_managed_error(std::string_view command);
std::string invalid_argument_error(std::string_view command, std::string_view key,
                                   std::string_view reason);

}  // namespace vesk
