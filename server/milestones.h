// Milestones of a run: named thresholds of level and counters. A call that
// changes a run asks for the milestones it newly reached and records them.
//
//   std::vector<std::string> fresh = take_new_milestones(run);  // also stored in run
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <vector>

#include "run_record.h"

namespace vesk::game {

// Milestones the run satisfies now, in the table's order.
std::vector<std::string> reached_milestones(const RunRow& run);

// Those reached now and not yet recorded; adds them to run.milestones_json.
std::vector<std::string> take_new_milestones(RunRow& run);

}  // namespace vesk::game
