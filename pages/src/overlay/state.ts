// The overlay page's module-level state, one record shared by the overlay
// modules. Lives as long as the page; only the page's script thread touches it.
//   if (overlay.offlineMode) ...
import type { Facing, LevelProgress, MailboxEvent, PetTrigger, Run } from '../shared';

/** Where the own pet is on a trip to a friend; null while it is home. */
export type TravelState = null | 'departing' | 'away' | 'returning';

export interface OverlayState {
  /** The run shown: the cache at start, replaced by every successful getMe; null after the sign-in was refused. */
  currentRun: Run | null;
  /** The own pet's trip; only the trip's walks change it. */
  trip: TravelState;
  /** One more with every new mailbox event; 0 when the page starts. */
  mailboxSeq: number;
  /** The newest mailbox event; null until the first. */
  mailboxEvent: MailboxEvent | null;
  /** The game server failed and has not answered since. */
  offlineMode: boolean;
  ensureRetryTimer: ReturnType<typeof setTimeout> | null;
  /** Change key of the run last written to the LastRunCache. */
  lastRunKey: string;
  ownTrigger: PetTrigger | null;
  ownTriggerSeq: number;
  petFacing: Facing;
  /** The dock's current position percent; follows walks and drags. */
  livePosXPercent: number;
  wandering: boolean;
  dragActive: boolean;
  suppressNextClick: boolean;
  wanderTimer: ReturnType<typeof setTimeout> | null;
  wanderAnimFrame: number | null;
  /** Key of the last layout the native side accepted. */
  lastLayoutKey: string;
  lastHitRectsAt: number;
  /** JSON of the last hit-rectangle list the native side accepted. */
  lastHitRectsJson: string;
  flushingQueue: boolean;
  hatchCheckLock: boolean;
}

export const overlay: OverlayState = {
  currentRun: null,
  trip: null,
  mailboxSeq: 0,
  mailboxEvent: null,
  offlineMode: false,
  ensureRetryTimer: null,
  lastRunKey: '',
  ownTrigger: null,
  ownTriggerSeq: 0,
  petFacing: 'right',
  livePosXPercent: 95,
  wandering: false,
  dragActive: false,
  suppressNextClick: false,
  wanderTimer: null,
  wanderAnimFrame: null,
  lastLayoutKey: '',
  lastHitRectsAt: 0,
  lastHitRectsJson: '',
  flushingQueue: false,
  hatchCheckLock: false,
};

/** Where the own pet is on a trip; null while it is home. */
export function travelState(): TravelState {
  return overlay.trip;
}

/** Takes over the level progress of a server reply into the current run; nothing without a run. */
export function copyLevelProgress(from: LevelProgress): void {
  const run = overlay.currentRun;
  if (!run) return;
  run.xp = from.xp;
  run.level = from.level;
  run.xp_in_level = from.xp_in_level;
  run.xp_for_next = from.xp_for_next;
}

/** Records an own trigger for the browser source: name and a counter that only grows. */
export function recordOwnTrigger(name: PetTrigger): void {
  overlay.ownTrigger = name;
  overlay.ownTriggerSeq += 1;
}

/** The `away_until` of the current run in epoch ms; 0 when absent or unparsable. */
export function awayUntilMs(): number {
  const text = overlay.currentRun?.away_until;
  if (!text) return 0;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : 0;
}

/** Whole seconds (rounded up) until `awayUntilMs`; 0 when that is not in the future. */
export function awaySecondsLeft(): number {
  const left = awayUntilMs() - Date.now();
  return left > 0 ? Math.ceil(left / 1000) : 0;
}
