#include "store_open.h"

#include "postgres_address.h"
#include "postgres_store.h"
#include "sqlite_store.h"

namespace vesk::game {

Result<std::unique_ptr<GameStore>> open_game_store(const std::string& db, AllowanceClock clock) {
  if (is_postgres_url(db)) {
    auto store = PostgresStore::open(db, std::move(clock));
    if (!store) {
      return make_error(store.error());
    }
    return std::unique_ptr<GameStore>(std::move(*store));
  }
  auto store = SqliteStore::open(db, std::move(clock));
  if (!store) {
    return make_error(store.error());
  }
  return std::unique_ptr<GameStore>(std::move(*store));
}

}  // namespace vesk::game
