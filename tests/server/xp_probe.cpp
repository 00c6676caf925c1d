// xp_probe: prints the experience the game server grants for each care
// action, for the pages' test that holds their table (the amounts the pet's
// symbols and buttons show) to the server's.
//
//   xp_probe
//   {"like":25,"pat":10,"sub":150}
#include <iostream>

#include <nlohmann/json.hpp>

#include "level_curve.h"

int main() {
  const nlohmann::json amounts = {
      {"pat", vesk::game::kPatXp}, {"like", vesk::game::kLikeXp}, {"sub", vesk::game::kSubXp}};
  std::cout << amounts.dump() << '\n';
  return 0;
}
