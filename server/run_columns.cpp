#include "run_columns.h"

namespace vesk::game {

const std::string& run_column_list() {
  static const std::string list = [] {
    std::string names;
    for (const auto& column : kRunColumnTable) {
      names += names.empty() ? "" : ", ";
      names += column.name;
    }
    return names;
  }();
  return list;
}

bool column_differs(const RunColumn& column, const RunRow& before, const RunRow& after) {
  return column.kind == ColumnKind::Integer ? before.*column.integer != after.*column.integer
                                            : before.*column.text != after.*column.text;
}

// The WHERE clauses repeat the partial indexes' conditions word for word:
// only then may the planner use them.
std::string ranking_list_query(std::string_view limit_parameter) {
  return "SELECT " + run_column_list() +
         " FROM runs WHERE status <> 'killed' AND ranking_visibility <> 'hidden' ORDER BY xp "
         "DESC, created_at LIMIT " +
         std::string(limit_parameter);
}

std::string hall_of_fame_list_query(std::string_view limit_parameter) {
  return "SELECT " + run_column_list() +
         " FROM runs WHERE status = 'killed' ORDER BY xp DESC, killed_at LIMIT " +
         std::string(limit_parameter);
}

}  // namespace vesk::game
