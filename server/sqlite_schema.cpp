#include "sqlite_schema.h"

namespace vesk::game {

namespace {

const SchemaStep kSteps[] = {
    // Idempotent: creates what is missing. Also drops friendships with ended
    // runs, which older versions kept.
    {1, R"sql(
CREATE TABLE IF NOT EXISTS runs(
  run_id TEXT PRIMARY KEY,
  token_hash BLOB NOT NULL UNIQUE,
  recovery_hash BLOB NOT NULL UNIQUE,
  obs_read_hash BLOB NOT NULL,
  status TEXT NOT NULL,
  xp INTEGER NOT NULL,
  pet_name TEXT NOT NULL,
  pack_id TEXT NOT NULL,
  color_variant TEXT NOT NULL,
  equipped_items TEXT NOT NULL,
  milestones TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  hatch_at INTEGER NOT NULL,
  away_until INTEGER NOT NULL,
  visit_cooldown_until INTEGER NOT NULL,
  last_seen INTEGER NOT NULL,
  killed_at INTEGER NOT NULL,
  pats_given INTEGER NOT NULL,
  likes_given INTEGER NOT NULL,
  subs_given INTEGER NOT NULL,
  pub_code TEXT NOT NULL UNIQUE,
  friend_code TEXT NOT NULL UNIQUE,
  ranking_visibility TEXT NOT NULL,
  mailbox_mode TEXT NOT NULL,
  max_guests INTEGER NOT NULL);
DROP INDEX IF EXISTS runs_by_status_xp;
CREATE INDEX IF NOT EXISTS runs_ranked ON runs(xp DESC, created_at)
  WHERE status <> 'killed' AND ranking_visibility <> 'hidden';
CREATE INDEX IF NOT EXISTS runs_fallen ON runs(xp DESC, killed_at) WHERE status = 'killed';
CREATE TABLE IF NOT EXISTS mailbox(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  run_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  sender_label TEXT NOT NULL,
  payload TEXT NOT NULL,
  xp_boost INTEGER NOT NULL,
  likes INTEGER NOT NULL,
  subs INTEGER NOT NULL,
  created_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS mailbox_by_run ON mailbox(run_id, id);
CREATE TABLE IF NOT EXISTS friendships(
  run_id TEXT NOT NULL,
  friend_id TEXT NOT NULL,
  PRIMARY KEY(run_id, friend_id)) WITHOUT ROWID;
DELETE FROM friendships WHERE run_id IN (SELECT run_id FROM runs WHERE status = 'killed')
  OR friend_id IN (SELECT run_id FROM runs WHERE status = 'killed');
CREATE TABLE IF NOT EXISTS visits(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  host_id TEXT NOT NULL,
  guest_id TEXT NOT NULL,
  duration_seconds INTEGER NOT NULL,
  message TEXT NOT NULL,
  likes INTEGER NOT NULL,
  subs INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  claimed_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS visits_by_host ON visits(host_id, claimed_at, id);
)sql"},
    {2, R"sql(
-- The ids of the newest actions applied to each run, so that an action
-- sent again is applied once (applied_action_ids.h).
CREATE TABLE applied_actions(
  run_id TEXT PRIMARY KEY,
  action_ids TEXT NOT NULL);
)sql"},
    {3, R"sql(
-- The length of the visit cooldown set with it (run_timers.h); 0 for one
-- set before.
ALTER TABLE runs ADD COLUMN visit_cooldown_length_ms INTEGER NOT NULL DEFAULT 0;
)sql"},
};

}  // namespace

std::span<const SchemaStep> sqlite_schema_steps() {
  return kSteps;
}

const std::string& ranking_query() {
  static const std::string sql = ranking_list_query("?1");
  return sql;
}

const std::string& hall_of_fame_query() {
  static const std::string sql = hall_of_fame_list_query("?1");
  return sql;
}

}  // namespace vesk::game
