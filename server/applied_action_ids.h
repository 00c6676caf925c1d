// The ids of a run's newest applied actions as the stores keep them: one
// text per run, the ids oldest first, separated by single blanks (an id
// holds none). An action reads one row and writes it back (on PostgreSQL
// in one statement that does the same in SQL): on SQLite, where every
// write waits for the one before, a row per id (an insert and a delete in
// two indexes each time) cost a fifth of the requests a second at the
// ceiling.
//
//   if (holds_action_id(ids, id)) return std::nullopt;  // applied already
//   keep(with_action_id(ids, id, kAppliedActionIdsKept));
//
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::game {

// Whether the list holds the id, as a whole.
bool holds_action_id(std::string_view ids, std::string_view id);

// The list with the id added as the newest, and only the newest `kept`.
std::string with_action_id(std::string_view ids, std::string_view id, size_t kept);

}  // namespace vesk::game
