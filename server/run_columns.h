// The columns of a run as both stores keep them: one table of names, kinds
// and RunRow members drives reading, inserting, binding and comparing a run.
//
//   for (const auto& column : kRunColumnTable) bind(column, run);
//   if (column_differs(column, before, after)) ...
//
// Constants and pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run_record.h"

namespace vesk::game {

enum class ColumnKind { Text = 1, Blob, Integer };

struct RunColumn {
  const char* name;
  ColumnKind kind;
  std::string RunRow::*text;  // Text and Blob
  int64_t RunRow::*integer;   // Integer
};

// Every column of `runs` in table order; run_id first.
inline constexpr RunColumn kRunColumnTable[] = {
    {"run_id", ColumnKind::Text, &RunRow::run_id, nullptr},
    {"token_hash", ColumnKind::Blob, &RunRow::token_hash, nullptr},
    {"recovery_hash", ColumnKind::Blob, &RunRow::recovery_hash, nullptr},
    {"obs_read_hash", ColumnKind::Blob, &RunRow::obs_read_hash, nullptr},
    {"status", ColumnKind::Text, &RunRow::status, nullptr},
    {"xp", ColumnKind::Integer, nullptr, &RunRow::xp},
    {"pet_name", ColumnKind::Text, &RunRow::pet_name, nullptr},
    {"pack_id", ColumnKind::Text, &RunRow::pack_id, nullptr},
    {"color_variant", ColumnKind::Text, &RunRow::color_variant, nullptr},
    {"equipped_items", ColumnKind::Text, &RunRow::equipped_items_json, nullptr},
    {"milestones", ColumnKind::Text, &RunRow::milestones_json, nullptr},
    {"created_at", ColumnKind::Integer, nullptr, &RunRow::created_at_ms},
    {"hatch_at", ColumnKind::Integer, nullptr, &RunRow::hatch_at_ms},
    {"away_until", ColumnKind::Integer, nullptr, &RunRow::away_until_ms},
    {"visit_cooldown_until", ColumnKind::Integer, nullptr, &RunRow::visit_cooldown_until_ms},
    {"visit_cooldown_length_ms", ColumnKind::Integer, nullptr, &RunRow::visit_cooldown_length_ms},
    {"last_seen", ColumnKind::Integer, nullptr, &RunRow::last_seen_ms},
    {"killed_at", ColumnKind::Integer, nullptr, &RunRow::killed_at_ms},
    {"pats_given", ColumnKind::Integer, nullptr, &RunRow::pats_given},
    {"likes_given", ColumnKind::Integer, nullptr, &RunRow::likes_given},
    {"subs_given", ColumnKind::Integer, nullptr, &RunRow::subs_given},
    {"pub_code", ColumnKind::Text, &RunRow::pub_code, nullptr},
    {"friend_code", ColumnKind::Text, &RunRow::friend_code, nullptr},
    {"ranking_visibility", ColumnKind::Text, &RunRow::ranking_visibility, nullptr},
    {"mailbox_mode", ColumnKind::Text, &RunRow::mailbox_mode, nullptr},
    {"max_guests", ColumnKind::Integer, nullptr, &RunRow::max_guests},
};

// "run_id, token_hash, ...": every column in table order.
const std::string& run_column_list();

// Whether the column holds different values in the two runs.
bool column_differs(const RunColumn& column, const RunRow& before, const RunRow& after);

// The ranking lists: live, listed runs and ended runs by experience, with
// the limit in the store's parameter (`?1`, `$1`). Their conditions are
// those of the partial indexes runs_ranked and runs_fallen in each schema.
std::string ranking_list_query(std::string_view limit_parameter);
std::string hall_of_fame_list_query(std::string_view limit_parameter);

}  // namespace vesk::game
