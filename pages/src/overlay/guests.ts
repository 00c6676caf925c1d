// Hook for visiting guests on the overlay (guest docks, arrivals, walks,
// bubbles). The overlay core already calls everything here; until guest
// visits are built these report no guests and do nothing.
//   const snapshots = activeGuestSnapshots();
import type { AppConfig, FriendSnapshot } from '../shared';

/** One active guest as the browser-source document carries it. */
export interface ObsGuestState {
  run_id: string;
  bubble: string;
  trigger: string | null;
  trigger_seq: number;
  suitcase: boolean;
  facing: 'left' | 'right';
  walking: boolean;
}

/** The first active guest's fields of the browser-source document. */
export interface FirstGuestFields {
  bubble: string;
  trigger: string | null;
  trigger_seq: number;
  suitcase: boolean;
}

/** Snapshot of each active guest, in arrival order (leaving ones included). */
export function activeGuestSnapshots(): FriendSnapshot[] {
  return [];
}

/** State of each active guest, same order as `activeGuestSnapshots`. */
export function activeGuestStates(): ObsGuestState[] {
  return [];
}

/** The earliest arrival's bubble, trigger and suitcase; empty values without guests. */
export function firstGuestFields(): FirstGuestFields {
  return { bubble: '', trigger: null, trigger_seq: 0, suitcase: false };
}

/** The friends' snapshots of the last guest refresh. */
export function guestCandidates(): FriendSnapshot[] {
  return [];
}

/** Places the guest docks for a configuration (called by applyConfig). */
export function relayoutGuests(_config: AppConfig): void {}

/** Reloads the friends' snapshots and the permanent guests. */
export async function refreshGuests(): Promise<void> {}

/** Claims an incoming visit and lets the guest arrive. */
export async function pollIncomingVisits(): Promise<void> {}
