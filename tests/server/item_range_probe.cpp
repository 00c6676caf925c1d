// item_range_probe: prints the ranges the game server keeps a worn item's
// numbers in, for the pages' test that holds the item studio's and the
// renderer's ranges (pages/src/shared/packTypes.ts) to the server's.
//
//   item_range_probe
//   {"x":[5.0,95.0],"y":[5.0,95.0],"scale":[0.25,1.5],"rotation":[-180.0,180.0],"z":[0,25]}
#include <iostream>

#include <nlohmann/json.hpp>

#include "item_ranges.h"

int main() {
  nlohmann::ordered_json ranges = nlohmann::ordered_json::object();
  for (const auto& range : vesk::game::kItemPosition) {
    ranges[range.key] = {range.low, range.high};
  }
  for (const auto& range : vesk::game::kItemOptionalNumbers) {
    ranges[range.key] = {range.low, range.high};
  }
  ranges["z"] = {vesk::game::kItemLowestLayer, vesk::game::kItemHighestLayer};
  std::cout << ranges.dump() << '\n';
  return 0;
}
