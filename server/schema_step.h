// SchemaStep: one numbered change of a store's schema. Each store keeps the
// number of the last step its database has done and applies the later ones
// at start, in order, each once: changing the schema means adding a step,
// never editing a released one.
//
//   for (const auto& step : steps) if (step.version > done) exec(step.sql);
//
// Plain record; any thread.
#pragma once

#include <cstdint>

namespace vesk::game {

struct SchemaStep {
  int64_t version;
  const char* sql;
};

}  // namespace vesk::game
