#include "linux/x11_caption.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk {
namespace {

// _MOTIF_WM_HINTS: the flag that says the decorations field counts, and two
// of that field's bits. With "all" set, the other bits name the decorations
// left out.
constexpr std::size_t kMotifFlags = 0;
constexpr std::size_t kMotifDecorations = 2;
constexpr uint32_t kMotifDecorationsCount = 1u << 1;
constexpr uint32_t kMotifDecorAll = 1u << 0;
constexpr uint32_t kMotifDecorTitle = 1u << 3;
// _GTK_FRAME_EXTENTS: left, right, top, bottom.
constexpr std::size_t kClientFrameEdges = 4;

// Whether the Motif hints keep the title bar; hints without a decorations
// field leave it to the window manager, which gives one.
bool motif_keeps_title(const std::vector<uint32_t>& hints) {
  if (hints.size() <= kMotifDecorations || (hints[kMotifFlags] & kMotifDecorationsCount) == 0)
    return true;
  uint32_t decorations = hints[kMotifDecorations];
  bool title_named = (decorations & kMotifDecorTitle) != 0;
  return (decorations & kMotifDecorAll) != 0 ? !title_named : title_named;
}

}  // namespace

bool asks_for_caption(const WindowFacts& facts, xcb_atom_t fullscreen_state) {
  if (facts.override_redirect)
    return false;
  const auto& states = facts.states;
  if (fullscreen_state != XCB_ATOM_NONE &&
      std::find(states.begin(), states.end(), fullscreen_state) != states.end())
    return false;
  // A client that draws its own title bar and frame (client-side
  // decorations) turns the window manager's off and says so here.
  if (facts.client_frame.size() == kClientFrameEdges)
    return true;
  return motif_keeps_title(facts.motif_hints);
}

}  // namespace vesk
