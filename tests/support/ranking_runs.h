// Runs for the ranking-plan tests: enough of them, with mixed experience,
// visibility and ended runs, that a planner with statistics would rather scan
// and sort than use a poor index.
//
//   store->write([](StoreTx& tx) { insert_ranking_runs(tx, 3000); });
//
// Thread rules: the write's thread.
#pragma once

#include <string>

#include "game_store.h"

namespace vesk::testing {

inline void insert_ranking_runs(game::StoreTx& tx, int count) {
  for (int i = 0; i < count; ++i) {
    game::RunRow run;
    run.run_id = "run-" + std::to_string(i);
    run.token_hash = "t" + run.run_id;
    run.recovery_hash = "r" + run.run_id;
    run.pub_code = "PUB-" + std::to_string(i);
    run.friend_code = "FRD-" + std::to_string(i);
    run.xp = (i * 7919) % 5000;
    run.status = i % 10 == 0 ? game::kStatusKilled : game::kStatusHatched;
    run.ranking_visibility = i % 3 == 0 ? "hidden" : "public";
    tx.insert_run(run);
  }
}

}  // namespace vesk::testing
