// DisplaySystem: what the overlay control asks of the operating system —
// monitors, a window's DPI, moving a window without activating it, the cursor
// in a window's client coordinates, the foreground window, the notification
// state and a walk over the top-level windows for full-screen detection.
//
//   auto monitors = list_monitors(display);            // sorted
//   auto dpi = display.window_dpi(handle);             // none: ask the shell
//
// Thread rules: every method may be called from any thread (the overlay
// watcher, the main thread and, to open the hub for a second start, the
// single-instance listener call it); implementations serialise their own
// access to the system. Nothing here holds a cell lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// A native window handle (an HWND on Windows, an X11 window id on Linux).
using NativeWindow = uintptr_t;

// A rectangle in physical desktop pixels; right and bottom are exclusive.
struct ScreenRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const ScreenRect&) const = default;
};

// One display monitor. The field order is the JSON key order.
struct MonitorEntry {
  std::string device_name;
  bool is_primary = false;
  int32_t width = 0;
  int32_t height = 0;
  ScreenRect work_rect;
  ScreenRect monitor_rect;
  bool operator==(const MonitorEntry&) const = default;
};

struct MonitorRects {
  ScreenRect work_rect;
  ScreenRect monitor_rect;
};

struct ClientPoint {
  int32_t x = 0;
  int32_t y = 0;
};

// The user notification states that matter to the quick full-screen test.
inline constexpr int kNotificationBusy = 2;
inline constexpr int kNotificationFullScreenD3d = 3;
inline constexpr int kNotificationPresentation = 4;
inline constexpr int kNotificationAcceptsNotifications = 5;

enum class ExtendedStyle : uint32_t {
  None = 0,
  NoActivate = 1u << 0,
  ToolWindow = 1u << 1,
  Transparent = 1u << 2,
};

// Lazy view of one top-level window during a window scan. Each fact is read
// from the system when it is asked for, so that the cheap rules can skip a
// window before its class name is read.
class WindowProbe {
 public:
  virtual ~WindowProbe() = default;
  virtual NativeWindow handle() const = 0;
  virtual bool visible() = 0;
  virtual bool minimized() = 0;
  virtual bool cloaked() = 0;
  // Bits of ExtendedStyle.
  virtual uint32_t extended_styles() = 0;
  virtual int32_t title_length() = 0;
  // At most 63 characters, UTF-8.
  virtual std::string class_name() = 0;
  virtual std::optional<ScreenRect> rect() = 0;
  // Both caption bits set (border and title bar frame).
  virtual bool full_caption() = 0;
};

enum class ScanStep { Continue = 1, Stop };

struct CoverFilter {
  ScreenRect monitor;
  int32_t tolerance = 0;
};
using WindowVisitor = std::function<ScanStep(WindowProbe& window)>;

enum class MoveOutcome { NotNative = 1, Failed, Moved };

class DisplaySystem {
 public:
  virtual ~DisplaySystem() = default;

  // Every monitor in the system's enumeration order (unsorted); a monitor
  // whose facts cannot be read is left out.
  virtual std::vector<MonitorEntry> enumerate_monitors() = 0;
  // The rectangles of the monitor at (0, 0), or of the primary one; none when
  // even they cannot be read.
  virtual std::optional<MonitorRects> primary_monitor_rects() = 0;

  // The window's DPI (96 = scale 1.0; 0 when the system gives none); none when
  // the handle is not a window of this system or the system keeps no DPI per
  // window (then the shell's scale factor counts).
  virtual std::optional<uint32_t> window_dpi(NativeWindow window) = 0;
  // Moves and sizes the window without activating it and makes it a window
  // that never takes the focus. NotNative: the handle is not a window of this
  // system and nothing was done; Failed: the move failed (the no-activate
  // style is still set).
  virtual MoveOutcome set_window_pos_no_activate(NativeWindow window, int32_t x, int32_t y,
                                                 int32_t width, int32_t height) = 0;
  // The cursor in the window's client coordinates; none on failure.
  virtual std::optional<ClientPoint> cursor_in_client(NativeWindow window) = 0;

  // Quick full-screen test inputs: the user notification state (none when it
  // cannot be read), the foreground window and a window's outer rectangle.
  virtual std::optional<int> notification_state() = 0;
  virtual std::optional<NativeWindow> foreground_window() = 0;
  virtual std::optional<ScreenRect> window_rect(NativeWindow window) = 0;

  // Visits the top-level windows from top to bottom until the visitor stops.
  // With `only_covering`, an implementation may leave out windows whose outer
  // rectangle cannot be read or does not cover that rectangle (with the
  // tolerance); the visitor would skip those anyway.
  virtual void scan_top_level_windows(const WindowVisitor& visit,
                                      const std::optional<CoverFilter>& only_covering) = 0;

  // Whether the window system keeps `window` above the others, as it asks
  // to be (on X11: a window manager that offers _NET_WM_STATE_ABOVE does,
  // and a window no window manager handles stays above by itself).
  virtual bool keeps_window_above(NativeWindow) { return true; }
  // Whether other programs' windows can be seen at all, as the full-screen
  // scan needs (on X11 the window manager lists its windows; an X server in
  // a Wayland session shows no Wayland program's window, and weston's window
  // manager for X programs lists none of its own).
  virtual bool sees_other_windows() { return true; }
};

}  // namespace vesk
