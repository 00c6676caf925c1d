// The friends' pets on the overlay as data: the guests now visiting and the
// friends' snapshots of the last refresh, one record shared by the guest
// module that changes them and the browser-source document that reads them.
// Lives as long as the page; only the page's script thread touches it.
//   for (const g of guestState.active) ...
import {
  NO_FIRST_GUEST,
  type AvatarRenderer,
  type Facing,
  type FirstGuestFields,
  type FriendSnapshot,
  type GuestTrigger,
  type ObsGuestState,
} from '../shared';

export interface ActiveGuest {
  uid: string;
  guest: FriendSnapshot;
  dock: HTMLElement;
  bubbleEl: HTMLElement;
  particleLayer: HTMLElement;
  renderer: AvatarRenderer;
  timers: Array<ReturnType<typeof setTimeout>>;
  leftPx: number;
  facing: Facing;
  walking: boolean;
  walkIdleTimer: ReturnType<typeof setTimeout> | null;
  walkAnimFrame: number | null;
  exiting: boolean;
  bubbleTimer: ReturnType<typeof setTimeout> | null;
  bubbleText: string;
  trigger: GuestTrigger | null;
  triggerSeq: number;
}

export interface GuestState {
  /** The guests visiting, in arrival order (leaving ones included). */
  active: ActiveGuest[];
  /** The friends' snapshots of the last guest refresh. */
  candidates: FriendSnapshot[];
}

export const guestState: GuestState = {
  active: [],
  candidates: [],
};

/** Snapshot of each active guest, in arrival order (leaving ones included). */
export function activeGuestSnapshots(): FriendSnapshot[] {
  return guestState.active.map((g) => g.guest);
}

/** State of each active guest, same order as `activeGuestSnapshots`. */
export function activeGuestStates(): ObsGuestState[] {
  return guestState.active.map((g) => ({
    run_id: g.guest.run_id,
    bubble: g.bubbleText,
    trigger: g.trigger,
    trigger_seq: g.triggerSeq,
    suitcase: g.renderer.getSuitcase(),
    facing: g.facing,
    walking: g.walking,
  }));
}

/** The earliest arrival's bubble, trigger and suitcase; empty values without guests. */
export function firstGuestFields(): FirstGuestFields {
  const g = guestState.active[0];
  if (!g) return NO_FIRST_GUEST;
  return { bubble: g.bubbleText, trigger: g.trigger, trigger_seq: g.triggerSeq, suitcase: g.renderer.getSuitcase() };
}

/** The friends' snapshots of the last guest refresh. */
export function guestCandidates(): FriendSnapshot[] {
  return guestState.candidates;
}
