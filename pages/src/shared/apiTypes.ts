// Records of the game server as the pages read them (snake_case, as sent).
// Only the fields a page reads are listed.
import type { EquippedItem } from './packTypes';

export interface LevelProgress {
  xp: number;
  level: number;
  xp_in_level: number;
  xp_for_next: number;
}

export interface RunPrivacy {
  pub_code: string;
  friend_code: string;
  ranking_visibility: string;
  mailbox_mode: string;
  max_guests: number;
}

export interface Run extends LevelProgress {
  run_id: string;
  status: string;
  pet_name: string | null;
  pack_id: string;
  color_variant: string;
  equipped_items?: EquippedItem[];
  hatch_at: string;
  away_until: string | null;
  visit_cooldown_until: string | null;
  visit_cooldown_base_seconds?: number;
  visit_cooldown_per_friend_seconds?: number;
  milestones?: string[];
  pats_given: number;
  likes_given: number;
  subs_given: number;
  privacy: RunPrivacy;
}

export interface HeartbeatResult extends LevelProgress {
  status: string;
  away_until?: string | null;
  visit_cooldown_until?: string | null;
  hatched_now: boolean;
  new_milestones?: string[];
}

export interface ActionResult extends LevelProgress {
  new_milestones?: string[];
}

export interface NewRun {
  run_id: string;
  run_token: string;
  recovery_secret: string;
  obs_read_token: string;
}

export interface PublicVisit {
  pub_code: string;
  pet_name: string | null;
  pack_id: string;
  color_variant: string;
  level: number;
  status: string;
}

export interface MailboxItem {
  id: string | number;
  kind: string;
  sender_label: string;
  payload: string;
  xp_boost: number;
}

export interface MailboxCollectResult extends LevelProgress {
  collected: number;
  xp_gained: number;
  likes_gained: number;
}

export interface FriendSnapshot {
  run_id: string;
  pet_name: string | null;
  level: number;
  status: string;
  pack_id: string;
  color_variant: string;
  equipped_items?: EquippedItem[];
}

export interface FriendVisitResult {
  target_name: string;
  duration_seconds: number;
  away_until: string | null;
  visit_cooldown_until: string | null;
  cooldown_seconds?: number;
  message: string;
  travel_bonus_likes: number;
  travel_bonus_subs: number;
  travel_bonus_xp: number;
}

export interface IncomingVisit extends LevelProgress {
  guest: FriendSnapshot;
  duration_seconds: number;
  message: string;
  likes_exchanged: number;
  subs_exchanged: number;
  xp_gained: number;
  new_milestones?: string[];
}

export interface VisitTextsReply {
  changed: boolean;
  version: string;
  texts: Record<string, string[]>;
}

export interface RankingEntry {
  display_name: string;
  color_variant: string | number;
  level: number;
  xp: number;
}

export interface HallOfFameEntry {
  pet_name: string | null;
  pack_id: string | number;
  color_variant: string | number;
  final_level: number;
  final_xp: number;
}

export interface PrivacySettings {
  ranking_visibility: string;
  mailbox_mode: string;
  max_guests: number;
}

export type ActionType = 'pat' | 'like' | 'sub';

export interface OfflineAction {
  /** The action's id (actionId.ts); an entry queued by an older version may hold another text. */
  id: string;
  type: ActionType;
  queuedAt: number;
}
