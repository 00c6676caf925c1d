// What each X event makes stale in the display's cache
// (linux/x11_event_cache.h): pure rules over a cache record, tested by a
// table, without a display. The cache holds one client of the window manager
// and one override-redirect window, everything fresh, before each event.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "linux/x11_event_cache.h"

namespace vesk {
namespace {

// Passed to apply_event as the root and written by about() into each structure event's event
// field, so the cache code sees these events as reports from the root's substructure.
constexpr xcb_window_t kRoot = 1;
constexpr xcb_window_t kClient = 0x400001;
constexpr xcb_window_t kOverride = 0x600001;
constexpr xcb_window_t kUnknown = 0x700001;
// Kept apart from every atom in kAtoms (301 to 313), so a property event with it can only be
// recognised through the cache's listed_workareas record set in fresh_cache.
constexpr xcb_atom_t kListedWorkareas = 400;
// Equals no atom in kAtoms and differs from kListedWorkareas, so a root property event with it
// should mark nothing.
constexpr xcb_atom_t kOtherAtom = 499;
// Set by the X server on events another client sent (SendEvent).
constexpr uint8_t kSentByAClient = 0x80;

// Every field gets its own value, so a rule that checked the wrong atom would hit a different
// table case and fail.
X11Atoms test_atoms() {
  X11Atoms a;
  a.client_list_stacking = 301;
  a.active_window = 302;
  a.wm_state = 303;
  a.frame_extents = 304;
  a.workarea = 305;
  a.current_desktop = 306;
  a.strut = 307;
  a.strut_partial = 308;
  a.supporting_wm_check = 309;
  a.supported = 310;
  a.motif_wm_hints = 311;
  a.gtk_frame_extents = 312;
  a.client_list = 313;
  return a;
}

// Built once at static initialisation, before the parameter table below reads its fields.
const X11Atoms kAtoms = test_atoms();

// Everything the cache can be told is stale, as a flat record to compare.
struct Stale {
  bool monitors = false;
  bool client_list = false;
  bool overrides = false;
  bool active = false;
  bool desktop = false;
  bool client_geometry = false;
  bool client_details = false;
  bool override_geometry = false;
  bool override_details = false;
  // The defaulted comparison checks all nine flags member by member, so EXPECT_EQ fails on a
  // missing flag and on an extra one alike.
  bool operator==(const Stale&) const = default;
};

// gtest finds this overload by argument-dependent lookup and uses it in failure messages, which
// then name each flag instead of dumping raw bytes.
void PrintTo(const Stale& s, std::ostream* out) {
  *out << "monitors " << s.monitors << ", client list " << s.client_list << ", overrides "
       << s.overrides << ", active " << s.active << ", desktop " << s.desktop
       << ", client geometry " << s.client_geometry << ", client details " << s.client_details
       << ", override geometry " << s.override_geometry << ", override details "
       << s.override_details;
}

// The chained assignment clears the five cache-wide flags, so any true flag in stale_of's record
// must come from the one event under test.
DisplayCache fresh_cache() {
  DisplayCache cache;
  cache.clients.push_back(CachedWindow{kClient, false, false, {}});
  cache.overrides.push_back(CachedWindow{kOverride, false, false, {}});
  // Records kListedWorkareas as the work-area atom last read, which the listed_work_areas case
  // needs in order to expect monitors stale.
  cache.listed_workareas = DesktopAtom{0, kListedWorkareas};
  cache.monitors_stale = cache.list_stale = cache.overrides_stale = cache.active_stale =
      cache.desktop_stale = false;
  return cache;
}

// at(0) throws std::out_of_range if handling the event dropped the client or the override window,
// so that shows up as a test error and not as a read past the vector.
Stale stale_of(const DisplayCache& cache) {
  return Stale{cache.monitors_stale,
               cache.list_stale,
               cache.overrides_stale,
               cache.active_stale,
               cache.desktop_stale,
               cache.clients.at(0).geometry_stale,
               cache.clients.at(0).details_stale,
               cache.overrides.at(0).geometry_stale,
               cache.overrides.at(0).details_stale};
}

// The static_assert keeps the memcpy within the 32-byte generic event; copying into a zeroed
// record leaves any trailing bytes zero and avoids reading one struct type through a pointer to
// another.
template <class Event>
xcb_generic_event_t as_generic(const Event& event) {
  static_assert(sizeof(Event) <= sizeof(xcb_generic_event_t));
  xcb_generic_event_t generic{};
  std::memcpy(&generic, &event, sizeof event);
  return generic;
}

// Only the type, window and atom are set; state and time stay zero.
xcb_generic_event_t property(xcb_window_t window, xcb_atom_t atom) {
  xcb_property_notify_event_t e{};
  e.response_type = XCB_PROPERTY_NOTIFY;
  e.window = window;
  e.atom = atom;
  return as_generic(e);
}

// A structure event about `window` as the root's substructure reports it.
template <class Event>
Event about(uint8_t type, xcb_window_t window) {
  Event e{};
  e.response_type = type;
  // Marks the event as reported to the root for a child window, rather than to the window itself.
  e.event = kRoot;
  e.window = window;
  return e;
}

// sent is ORed into response_type's high bit, the flag the server sets on events another client
// sent: 22 (XCB_CONFIGURE_NOTIFY) with 0x80 gives 150. The cast is needed because | promotes to
// int.
xcb_generic_event_t configure(xcb_window_t window, uint8_t sent = 0) {
  return as_generic(about<xcb_configure_notify_event_t>(
      static_cast<uint8_t>(XCB_CONFIGURE_NOTIFY | sent), window));
}

// map() turns Override into override_redirect 1 and WindowManager into 0.
enum class Redirect { WindowManager = 1, Override };

xcb_generic_event_t map(xcb_window_t window, Redirect redirect) {
  auto e = about<xcb_map_notify_event_t>(XCB_MAP_NOTIFY, window);
  e.override_redirect = redirect == Redirect::Override ? 1 : 0;
  return as_generic(e);
}

xcb_generic_event_t unmap(xcb_window_t window) {
  return as_generic(about<xcb_unmap_notify_event_t>(XCB_UNMAP_NOTIFY, window));
}

xcb_generic_event_t reparent(xcb_window_t window) {
  auto e = about<xcb_reparent_notify_event_t>(XCB_REPARENT_NOTIFY, window);
  // The new parent is neither the root nor any window the cache holds.
  e.parent = 0x800001;
  return as_generic(e);
}

xcb_generic_event_t destroy(xcb_window_t window) {
  return as_generic(about<xcb_destroy_notify_event_t>(XCB_DESTROY_NOTIFY, window));
}

// name also becomes the gtest test name through the generator lambda, so it may hold only letters,
// digits and underscores.
struct EventCase {
  const char* name;
  xcb_generic_event_t event;
  Stale stale;
};

// Prints only the name, so gtest does not dump the 32 raw event bytes when a case fails.
void PrintTo(const EventCase& c, std::ostream* out) {
  *out << c.name;
}

class EventRules : public ::testing::TestWithParam<EventCase> {};

// Each case starts from a new fresh_cache, applies one event and compares the whole record, so
// events cannot leak flags into later cases.
TEST_P(EventRules, mark_stale_exactly_what_the_event_touches) {
  const EventCase& c = GetParam();
  DisplayCache cache = fresh_cache();
  apply_event(kRoot, kAtoms, cache, c.event);
  EXPECT_EQ(stale_of(cache), c.stale);
}

// The lambda names each instantiation after its case, so a failure reports which event rule broke
// instead of a bare index.
INSTANTIATE_TEST_SUITE_P(
    X11Events, EventRules,
    ::testing::Values(
        // The root's properties.
        EventCase{"client_list_changes_the_lists_and_the_work_areas",
                  property(kRoot, kAtoms.client_list_stacking),
                  {.monitors = true, .client_list = true, .overrides = true}},
        EventCase{"plain_client_list_changes_the_same",
                  property(kRoot, kAtoms.client_list),
                  {.monitors = true, .client_list = true, .overrides = true}},
        EventCase{"active_window", property(kRoot, kAtoms.active_window), {.active = true}},
        EventCase{"screen_wide_work_area", property(kRoot, kAtoms.workarea), {.monitors = true}},
        EventCase{"window_manager_starts_or_ends",
                  property(kRoot, kAtoms.supporting_wm_check),
                  {.monitors = true}},
        EventCase{"listed_work_areas_of_the_desktop_read_last",
                  property(kRoot, kListedWorkareas),
                  {.monitors = true}},
        EventCase{"desktop_switch_changes_work_areas_and_every_clients_map_state",
                  property(kRoot, kAtoms.current_desktop),
                  {.monitors = true, .desktop = true, .client_details = true}},
        EventCase{"another_root_property", property(kRoot, kOtherAtom), {}},
        // A client's properties.
        EventCase{"frame_extents_are_geometry",
                  property(kClient, kAtoms.frame_extents),
                  {.client_geometry = true}},
        EventCase{
            "state_is_a_detail", property(kClient, kAtoms.wm_state), {.client_details = true}},
        EventCase{"decorations_asked_for_are_a_detail",
                  property(kClient, kAtoms.motif_wm_hints),
                  {.client_details = true}},
        EventCase{"own_frame_is_a_detail",
                  property(kClient, kAtoms.gtk_frame_extents),
                  {.client_details = true}},
        EventCase{"partial_strut_changes_the_work_areas",
                  property(kClient, kAtoms.strut_partial),
                  {.monitors = true, .client_details = true}},
        EventCase{"older_strut_changes_the_work_areas",
                  property(kClient, kAtoms.strut),
                  {.monitors = true, .client_details = true}},
        EventCase{"property_of_a_window_not_followed", property(kUnknown, kAtoms.wm_state), {}},
        // Structure.
        EventCase{"screen_resized", configure(kRoot), {.monitors = true}},
        EventCase{"client_moved", configure(kClient), {.client_geometry = true}},
        EventCase{"frame_moved_as_the_window_manager_tells_it",
                  configure(kClient, kSentByAClient),
                  {.client_geometry = true}},
        EventCase{
            "override_redirect_window_moved", configure(kOverride), {.override_geometry = true}},
        EventCase{"override_redirect_window_mapped",
                  map(kUnknown, Redirect::Override),
                  {.overrides = true}},
        EventCase{"managed_window_mapped", map(kUnknown, Redirect::WindowManager), {}},
        EventCase{"client_mapped_again",
                  map(kClient, Redirect::WindowManager),
                  {.client_geometry = true, .client_details = true}},
        EventCase{
            "client_unmapped", unmap(kClient), {.client_geometry = true, .client_details = true}},
        EventCase{"override_redirect_window_unmapped", unmap(kOverride), {.overrides = true}},
        EventCase{"client_put_into_a_frame",
                  reparent(kClient),
                  {.overrides = true, .client_geometry = true, .client_details = true}},
        EventCase{"client_destroyed",
                  destroy(kClient),
                  {.client_list = true, .client_geometry = true, .client_details = true}},
        EventCase{"override_redirect_window_destroyed", destroy(kOverride), {.overrides = true}},
        EventCase{"unknown_window_destroyed", destroy(kUnknown), {}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vesk
