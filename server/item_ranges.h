// The ranges of a worn item's numbers: what the item studio writes, and so
// what friends' overlays and browser sources are made to draw: positions in
// percent of the pet's box, a size factor, degrees, a stacking layer. The
// pages hold the same ranges (ITEM_*_RANGE in pages/src/shared/packTypes.ts);
// tests/pages/unit/itemRanges.test.ts holds them to these through
// tests/server/item_range_probe.cpp.
//
//   for (const auto& range : kItemPosition) check(item[range.key], range);
//
// Constants only.
#pragma once

#include <cstdint>

#include "error_texts.h"

namespace vesk::game {

struct ItemNumberRange {
  const char* key;
  double low;
  double high;
  const char* refusal;
};

// Every item has a position.
inline constexpr ItemNumberRange kItemPosition[] = {
    {"x", 5, 95, kItemPositionOutOfRange},
    {"y", 5, 95, kItemPositionOutOfRange},
};

// Each may be left out.
inline constexpr ItemNumberRange kItemOptionalNumbers[] = {
    {"scale", 0.25, 1.5, kItemScaleOutOfRange},
    {"rotation", -180, 180, kItemRotationOutOfRange},
};

// The stacking layer, a whole number that may be left out.
inline constexpr int64_t kItemLowestLayer = 0;
inline constexpr int64_t kItemHighestLayer = 25;

}  // namespace vesk::game
