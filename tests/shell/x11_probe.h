// Reads what the X server and the window manager say about a window, for the
// shell's desktop tests (xprop / xwininfo and one client message).
//
//   EXPECT_TRUE(wm_state(xid).contains("_NET_WM_STATE_ABOVE"));
//
// Any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::testing {

std::string wm_state(uintptr_t xid);       // the atoms of _NET_WM_STATE
std::string frame_extents(uintptr_t xid);  // "left, right, top, bottom"
uintptr_t active_window();                 // _NET_ACTIVE_WINDOW of the root, 0 when none
std::string map_state(uintptr_t xid);      // "IsViewable", "IsUnMapped", ...
int window_depth(uintptr_t xid);
std::string wm_name(uintptr_t xid);  // _NET_WM_NAME, UTF-8
// Whether the window tells the window manager one size only (minimum and
// maximum size alike): it cannot be resized.
bool fixed_size(uintptr_t xid);
std::string size_hints(uintptr_t xid);  // WM_NORMAL_HINTS as xprop prints them

// The window's own pixel (premultiplied ARGB of a 32-bit window), as the
// compositing manager gets it; 0 when it cannot be read.
uint32_t window_pixel(uintptr_t xid, int x, int y);

// Asks the window manager to close the window, as its close button does.
void request_close(uintptr_t xid);

// A window's place on the screen: x, y, width, height.
struct ScreenPlace {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const ScreenPlace&) const = default;
};

// " (x,y widthxheight)" for each place, for a test's message.
std::string describe(const std::vector<ScreenPlace>& places);

// Records every place a window takes on the screen from now on, from the X
// server's configure events of its top-level ancestor (the window manager's
// frame, or the window itself when it has none).
//
//   PlaceRecord record(xid);
//   ... move the window ...
//   std::vector<ScreenPlace> places = record.until(end, 10s);
class PlaceRecord {
 public:
  explicit PlaceRecord(uintptr_t xid);
  ~PlaceRecord();
  PlaceRecord(const PlaceRecord&) = delete;
  PlaceRecord& operator=(const PlaceRecord&) = delete;

  // Where the window was when the record started.
  ScreenPlace start() const { return m_start; }
  // The places taken until the window reaches `end` (or `timeout` passes).
  std::vector<ScreenPlace> until(const ScreenPlace& end, std::chrono::milliseconds timeout);

 private:
  void* m_display = nullptr;
  unsigned long m_top = 0;
  ScreenPlace m_start;
};

}  // namespace vesk::testing
