#include "milestones.h"

#include <algorithm>
#include <functional>

#include "level_curve.h"

namespace vesk::game {

namespace {

struct Milestone {
  const char* name;
  std::function<bool(const RunRow&)> reached;
};

const std::vector<Milestone>& milestone_table() {
  static const std::vector<Milestone> table = {
      {"Erste Streicheleinheit", [](const RunRow& r) { return r.pats_given >= 1; }},
      {"Erstes Like", [](const RunRow& r) { return r.likes_given >= 1; }},
      {"Erstes Abo", [](const RunRow& r) { return r.subs_given >= 1; }},
      {"Level 5", [](const RunRow& r) { return level_progress(r.xp).level >= 5; }},
      {"Level 10", [](const RunRow& r) { return level_progress(r.xp).level >= 10; }},
      {"Level 25", [](const RunRow& r) { return level_progress(r.xp).level >= 25; }},
      {"100 Streicheleinheiten", [](const RunRow& r) { return r.pats_given >= 100; }},
      {"100 Likes", [](const RunRow& r) { return r.likes_given >= 100; }},
      {"10 Abos", [](const RunRow& r) { return r.subs_given >= 10; }},
  };
  return table;
}

}  // namespace

std::vector<std::string> reached_milestones(const RunRow& run) {
  std::vector<std::string> names;
  for (const auto& milestone : milestone_table()) {
    if (milestone.reached(run)) {
      names.emplace_back(milestone.name);
    }
  }
  return names;
}

std::vector<std::string> take_new_milestones(RunRow& run) {
  std::vector<std::string> recorded = milestone_list(run);
  std::vector<std::string> fresh;
  for (const auto& name : reached_milestones(run)) {
    if (std::find(recorded.begin(), recorded.end(), name) == recorded.end()) {
      fresh.push_back(name);
      recorded.push_back(name);
    }
  }
  if (!fresh.empty()) {
    run.milestones_json = nlohmann::json(recorded).dump();
  }
  return fresh;
}

}  // namespace vesk::game
