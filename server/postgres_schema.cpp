#include "postgres_schema.h"

namespace vesk::game {

// Identifiers and codes compare byte by byte (COLLATE "C"): cheaper than a
// language's rules, and they are never sorted for people. The ranking
// indexes have the conditions of the ranking queries (run_columns.h).
namespace {

const SchemaStep kSteps[] = {
    {1, R"sql(
CREATE TABLE runs(
  run_id TEXT COLLATE "C" PRIMARY KEY,
  token_hash BYTEA NOT NULL UNIQUE,
  recovery_hash BYTEA NOT NULL UNIQUE,
  obs_read_hash BYTEA NOT NULL,
  status TEXT NOT NULL,
  xp BIGINT NOT NULL,
  pet_name TEXT NOT NULL,
  pack_id TEXT NOT NULL,
  color_variant TEXT NOT NULL,
  equipped_items TEXT NOT NULL,
  milestones TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  hatch_at BIGINT NOT NULL,
  away_until BIGINT NOT NULL,
  visit_cooldown_until BIGINT NOT NULL,
  last_seen BIGINT NOT NULL,
  killed_at BIGINT NOT NULL,
  pats_given BIGINT NOT NULL,
  likes_given BIGINT NOT NULL,
  subs_given BIGINT NOT NULL,
  pub_code TEXT COLLATE "C" NOT NULL UNIQUE,
  friend_code TEXT COLLATE "C" NOT NULL UNIQUE,
  ranking_visibility TEXT NOT NULL,
  mailbox_mode TEXT NOT NULL,
  max_guests BIGINT NOT NULL);
CREATE INDEX runs_ranked ON runs(xp DESC, created_at)
  WHERE status <> 'killed' AND ranking_visibility <> 'hidden';
CREATE INDEX runs_fallen ON runs(xp DESC, killed_at) WHERE status = 'killed';
CREATE TABLE mailbox(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  run_id TEXT COLLATE "C" NOT NULL,
  kind TEXT NOT NULL,
  sender_label TEXT NOT NULL,
  payload TEXT NOT NULL,
  xp_boost BIGINT NOT NULL,
  likes BIGINT NOT NULL,
  subs BIGINT NOT NULL,
  created_at BIGINT NOT NULL);
CREATE INDEX mailbox_by_run ON mailbox(run_id, id);
CREATE TABLE friendships(
  run_id TEXT COLLATE "C" NOT NULL,
  friend_id TEXT COLLATE "C" NOT NULL,
  PRIMARY KEY(run_id, friend_id));
CREATE TABLE visits(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  host_id TEXT COLLATE "C" NOT NULL,
  guest_id TEXT COLLATE "C" NOT NULL,
  duration_seconds BIGINT NOT NULL,
  message TEXT NOT NULL,
  likes BIGINT NOT NULL,
  subs BIGINT NOT NULL,
  created_at BIGINT NOT NULL,
  claimed_at BIGINT NOT NULL);
CREATE INDEX visits_waiting ON visits(host_id, id) WHERE claimed_at = 0;
-- A client's bucket of one allowance: full again at full_at_ms; a row whose
-- time has passed says nothing and may go.
CREATE TABLE allowances(
  limit_name TEXT COLLATE "C" NOT NULL,
  client_key TEXT COLLATE "C" NOT NULL,
  full_at_ms BIGINT NOT NULL,
  PRIMARY KEY(limit_name, client_key));
)sql"},
    {2, R"sql(
-- How many clients have a bucket of their own in an allowance by address
-- (allowance.h): counted up as clients come, counted anew as buckets go.
-- swept_at_ms: when buckets full again were last dropped to make room.
CREATE TABLE allowance_room(
  limit_name TEXT COLLATE "C" PRIMARY KEY,
  buckets BIGINT NOT NULL,
  swept_at_ms BIGINT NOT NULL);
INSERT INTO allowance_room(limit_name, buckets, swept_at_ms)
  SELECT limit_name, count(*), 0 FROM allowances GROUP BY limit_name;
)sql"},
    {3, R"sql(
-- The ids of the newest actions applied to each run, so that an action
-- sent again is applied once (applied_action_ids.h). The list, about 2 KB,
-- stays in its row uncompressed: it is rewritten with every action.
CREATE TABLE applied_actions(
  run_id TEXT COLLATE "C" PRIMARY KEY,
  action_ids TEXT NOT NULL);
ALTER TABLE applied_actions ALTER COLUMN action_ids SET STORAGE PLAIN;
)sql"},
    {4, R"sql(
-- The length of the visit cooldown set with it (run_timers.h); 0 for one
-- set before.
ALTER TABLE runs ADD COLUMN visit_cooldown_length_ms BIGINT NOT NULL DEFAULT 0;
)sql"},
};

}  // namespace

std::span<const SchemaStep> postgres_schema_steps() {
  return kSteps;
}

}  // namespace vesk::game
