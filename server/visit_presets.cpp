#include "visit_presets.h"

#include <algorithm>
#include <array>

namespace vesk::game {

namespace {

constexpr std::array<VisitPreset, 5> kPresets = {{
    {"quick", 60, 2, 0},
    {"coffee", 180, 4, 0},
    {"cozy", 300, 6, 0},
    {"long", 600, 10, 1},
    {"marathon", 900, 15, 2},
}};

}  // namespace

const VisitPreset* find_visit_preset(std::string_view key) {
  for (const auto& preset : kPresets) {
    if (preset.key == key) {
      return &preset;
    }
  }
  return nullptr;
}

const VisitPreset& longest_visit_preset() {
  return *std::ranges::max_element(kPresets, {}, &VisitPreset::duration_seconds);
}

}  // namespace vesk::game
