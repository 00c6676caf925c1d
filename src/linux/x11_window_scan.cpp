#include "linux/x11_window_scan.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "linux/x11_caption.h"

namespace vesk {
namespace {

// _NET_WM_DESKTOP of a window shown on every desktop.
constexpr uint32_t kAllDesktops = 0xFFFFFFFFu;
constexpr std::size_t kClassNameChars = 63;

std::string utf8_prefix(std::string text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == max_chars)
        return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

// One window's facts as the full-screen rules ask for them.
class X11Probe : public WindowProbe {
 public:
  X11Probe(const ScannedWindow& window, const X11Atoms& atoms,
           std::optional<uint32_t> current_desktop)
      : m_window(window.window),
        m_facts(window.facts),
        m_atoms(atoms),
        m_current_desktop(current_desktop) {}
  NativeWindow handle() const override { return m_window; }
  bool visible() override { return m_facts.visible; }
  bool minimized() override {
    const auto& s = m_facts.states;
    return std::find(s.begin(), s.end(), m_atoms.state_hidden) != s.end();
  }
  // A window on another virtual desktop is the counterpart of a cloaked one.
  bool cloaked() override {
    const auto& desktop = m_facts.desktop;
    return m_current_desktop && !desktop.empty() && desktop[0] != kAllDesktops &&
           desktop[0] != *m_current_desktop;
  }
  // Docks, desktops and utility windows take the place of tool windows.
  uint32_t extended_styles() override {
    for (auto type : m_facts.types)
      if (type == m_atoms.type_dock || type == m_atoms.type_desktop || type == m_atoms.type_utility)
        return static_cast<uint32_t>(ExtendedStyle::ToolWindow);
    return 0;
  }
  int32_t title_length() override { return m_facts.title_length; }
  // WM_CLASS holds the instance and the class name, each ending in a zero.
  std::string class_name() override {
    const std::string& value = m_facts.wm_class;
    auto first_end = value.find('\0');
    if (first_end == std::string::npos)
      return utf8_prefix(value, kClassNameChars);
    std::string name = value.substr(first_end + 1);
    auto second_end = name.find('\0');
    if (second_end != std::string::npos)
      name.resize(second_end);
    return utf8_prefix(name, kClassNameChars);
  }
  std::optional<ScreenRect> rect() override { return m_facts.rect; }
  // What the client asked for, not the frame the window manager drew.
  bool full_caption() override { return asks_for_caption(m_facts, m_atoms.state_fullscreen); }

 private:
  xcb_window_t m_window;
  const WindowFacts& m_facts;
  const X11Atoms& m_atoms;
  std::optional<uint32_t> m_current_desktop;
};

}  // namespace

bool covers(const ScreenRect& r, const CoverFilter& filter) {
  const ScreenRect& m = filter.monitor;
  int64_t t = filter.tolerance;
  return r.left <= m.left + t && r.top <= m.top + t && r.right >= m.right - t &&
         r.bottom >= m.bottom - t;
}

void collect_scanned(const X11Link& link, std::vector<CachedWindow>& windows,
                     const std::optional<CoverFilter>& only_covering, FactBuffers& buffers,
                     std::vector<ScannedWindow>& out) {
  auto& wanted = buffers.wanted;
  auto& stale = buffers.stale;
  stale.clear();
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (windows[i].geometry_stale)
      stale.push_back(i);
  read_geometry(link, windows, stale, buffers);
  // Only windows that can still qualify need their other facts.
  wanted.clear();
  for (std::size_t i = 0; i < windows.size(); ++i) {
    const auto& rect = windows[i].facts.rect;
    if (!only_covering || (rect && covers(*rect, *only_covering)))
      wanted.push_back(i);
  }
  stale.clear();
  for (std::size_t i : wanted)
    if (windows[i].details_stale)
      stale.push_back(i);
  read_details(link, windows, stale, buffers);
  for (std::size_t k = wanted.size(); k-- > 0;) {
    const CachedWindow& window = windows[wanted[k]];
    out.push_back({window.window, window.facts});
  }
}

ScanStep visit_scanned(const std::vector<ScannedWindow>& shown, const X11Atoms& atoms,
                       std::optional<uint32_t> current_desktop, const WindowVisitor& visit) {
  for (const ScannedWindow& window : shown) {
    X11Probe probe(window, atoms, current_desktop);
    if (visit(probe) == ScanStep::Stop)
      return ScanStep::Stop;
  }
  return ScanStep::Continue;
}

}  // namespace vesk
