// Whether a window counts as captioned on X11 (linux/x11_caption.h): what
// its client asked for, from the window's facts, tested by a table without a
// display.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "linux/x11_caption.h"

namespace vesk {
namespace {

constexpr xcb_atom_t kFullscreen = 501;
constexpr xcb_atom_t kAbove = 502;
constexpr xcb_atom_t kFocused = 503;

// _MOTIF_WM_HINTS with the decorations field counting.
constexpr uint32_t kDecorationsCount = 2;
constexpr uint32_t kFunctionsCount = 1;
constexpr uint32_t kAll = 1, kBorder = 2, kTitle = 8;

std::vector<uint32_t> motif(uint32_t flags, uint32_t decorations) {
  return {flags, 0, decorations, 0, 0};
}

// The facts a case sets; the rest stay as a fresh WindowFacts has them.
struct Facts {
  bool override_redirect = false;
  std::vector<uint32_t> states = {};
  std::vector<uint32_t> extents = {};
  std::vector<uint32_t> motif_hints = {};
  std::vector<uint32_t> client_frame = {};
};

WindowFacts window_facts(const Facts& f) {
  WindowFacts facts;
  facts.visible = true;
  facts.override_redirect = f.override_redirect;
  facts.states = f.states;
  facts.extents = f.extents;
  facts.motif_hints = f.motif_hints;
  facts.client_frame = f.client_frame;
  return facts;
}

struct CaptionCase {
  const char* name;
  Facts facts;
  bool captioned;
};

void PrintTo(const CaptionCase& c, std::ostream* out) {
  *out << c.name;
}

class CaptionRules : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(CaptionRules, follow_what_the_client_asked_for) {
  const CaptionCase& c = GetParam();
  EXPECT_EQ(asks_for_caption(window_facts(c.facts), kFullscreen), c.captioned);
}

INSTANTIATE_TEST_SUITE_P(
    X11Captions, CaptionRules,
    ::testing::Values(
        // What the window manager drew does not count, either way.
        CaptionCase{"ordinary_window_without_a_frame_as_tilers_show_it", {}, true},
        CaptionCase{"ordinary_window_with_a_border_but_no_title_bar_drawn",
                    {.extents = {2, 2, 2, 2}},
                    true},
        CaptionCase{"ordinary_window_in_a_titled_frame", {.extents = {1, 1, 20, 5}}, true},
        CaptionCase{"borderless_window_the_window_manager_framed_all_the_same",
                    {.extents = {1, 1, 20, 5}, .motif_hints = motif(kDecorationsCount, 0)},
                    false},
        // The Motif hints.
        CaptionCase{"decorations_off", {.motif_hints = motif(kDecorationsCount, 0)}, false},
        CaptionCase{"all_decorations", {.motif_hints = motif(kDecorationsCount, kAll)}, true},
        CaptionCase{"title_bar_alone", {.motif_hints = motif(kDecorationsCount, kTitle)}, true},
        CaptionCase{"border_alone", {.motif_hints = motif(kDecorationsCount, kBorder)}, false},
        CaptionCase{"all_but_the_title_bar",
                    {.motif_hints = motif(kDecorationsCount, kAll | kTitle)},
                    false},
        CaptionCase{
            "all_but_the_border", {.motif_hints = motif(kDecorationsCount, kAll | kBorder)}, true},
        CaptionCase{"hints_on_functions_only_leave_the_decorations",
                    {.motif_hints = motif(kFunctionsCount, 0)},
                    true},
        CaptionCase{
            "hints_too_short_to_hold_decorations", {.motif_hints = {kDecorationsCount, 0}}, true},
        CaptionCase{"short_hints_that_end_with_the_decorations",
                    {.motif_hints = {kDecorationsCount, 0, 0}},
                    false},
        // Full-screen state, own frames and windows no window manager frames.
        CaptionCase{"full_screen_state", {.states = {kFullscreen}}, false},
        CaptionCase{
            "full_screen_among_other_states", {.states = {kFocused, kFullscreen, kAbove}}, false},
        CaptionCase{"other_states_only", {.states = {kFocused, kAbove}}, true},
        CaptionCase{"full_screen_and_borderless",
                    {.states = {kFullscreen}, .motif_hints = motif(kDecorationsCount, 0)},
                    false},
        CaptionCase{"client_side_decorations_draw_their_own_title_bar",
                    {.motif_hints = motif(kDecorationsCount, 0), .client_frame = {0, 0, 0, 0}},
                    true},
        CaptionCase{"client_side_decorations_in_full_screen",
                    {.states = {kFullscreen},
                     .motif_hints = motif(kDecorationsCount, 0),
                     .client_frame = {20, 20, 20, 20}},
                    false},
        CaptionCase{"override_redirect_window", {.override_redirect = true}, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A server that could not name the full-screen state leaves only the other facts.
TEST(CaptionRulesWithoutTheFullscreenAtom, an_unnamed_state_is_not_full_screen) {
  EXPECT_TRUE(asks_for_caption(window_facts({.states = {XCB_ATOM_NONE}}), XCB_ATOM_NONE));
}

}  // namespace
}  // namespace vesk
