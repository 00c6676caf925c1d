// The browser-source state document: what the overlay page builds and hands to
// the native side, which serves the text unread as /obs-state.json, and what
// the browser-source page draws. One type for both sides, in the document's
// key order. The page gets it over HTTP, so it reads it with `readObsState`,
// which takes any JSON and gives the document with every field checked: a
// field that is missing or of another type reads as its empty value.
//   const doc = readObsState(await response.json()); if (doc) await renderState(doc);
import type { FriendSnapshot } from './apiTypes';
import type { AvatarState, Facing } from './avatar';
import type { EquippedItem } from './packTypes';
import { defaultObsProfiles, type ObsProfile, type ObsProfiles } from './store';

/** One visiting guest as the browser source draws it. */
export interface ObsGuestState {
  run_id: string;
  /** The guest's speech bubble; "" while it has none. */
  bubble: string;
  /** The guest's last trigger, a GuestTrigger as the overlay writes it; null before the first. */
  trigger: string | null;
  /** One more with every guest trigger; 0 when the guest is created. */
  trigger_seq: number;
  suitcase: boolean;
  facing: Facing;
  walking: boolean;
}

/** The newest mailbox event. */
export interface MailboxEvent {
  kind: string;
  sender_label: string;
  payload: string;
}

export interface ObsState {
  /** The own pet's display state. */
  status: AvatarState;
  /** The run's status as the game server reports it. */
  raw_status: string;
  pack_id: string;
  color_variant: string;
  pet_name: string | null;
  equipped_items: EquippedItem[];
  level: number;
  facing: Facing;
  /** The own pet's last trigger, a PetTrigger as the overlay writes it; null until the first. */
  trigger: string | null;
  /** One more with every own trigger; the page plays a trigger whenever it changes. */
  trigger_seq: number;
  suitcase: boolean;
  away: boolean;
  profiles: ObsProfiles;
  guests: FriendSnapshot[];
  /** One per guest, in the order of `guests`. */
  guest_states: ObsGuestState[];
  permanent_guests: FriendSnapshot[];
  /** The first guest's bubble, trigger, trigger number and suitcase. */
  guest_bubble: string;
  guest_trigger: string | null;
  guest_trigger_seq: number;
  guest_suitcase: boolean;
  /** One more with every new mailbox event. */
  mailbox_seq: number;
  mailbox_event: MailboxEvent | null;
}

/** The first guest's fields of the document, and their values without a guest. */
export type FirstGuestFields = Pick<ObsGuestState, 'bubble' | 'trigger' | 'trigger_seq' | 'suitcase'>;

export const NO_FIRST_GUEST: Readonly<FirstGuestFields> = { bubble: '', trigger: null, trigger_seq: 0, suitcase: false };

type JsonObject = Record<string, unknown>;

const AVATAR_STATES: readonly AvatarState[] = ['egg', 'idle', 'sleep', 'walk'];
const FIRST_LEVEL = 1;

function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

function textOf(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** A name: a non-empty text, else null. */
function nameOf(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** A trigger: a non-empty text, else null. */
function triggerOf(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

/** A counter; 0 for anything that is not a number. */
function seqOf(value: unknown): number {
  return Number(value) || 0;
}

function levelOf(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : FIRST_LEVEL;
}

function facingOf(value: unknown): Facing {
  return value === 'left' ? 'left' : 'right';
}

function statusOf(value: unknown): AvatarState {
  return AVATAR_STATES.find((state) => state === value) ?? 'idle';
}

function listOf(value: unknown): unknown[] {
  return Array.isArray(value) ? value : [];
}

/** Worn items: the objects of the list; the renderer checks each item's numbers and id. */
function itemsOf(value: unknown): EquippedItem[] {
  return listOf(value).filter(isObject) as unknown as EquippedItem[];
}

/** A guest's snapshot; an entry that is no object reads as one without a pack, which cannot be drawn. */
function snapshotOf(value: unknown): FriendSnapshot {
  const s = isObject(value) ? value : {};
  return {
    run_id: textOf(s.run_id),
    pet_name: nameOf(s.pet_name),
    level: levelOf(s.level),
    status: textOf(s.status),
    pack_id: textOf(s.pack_id),
    color_variant: textOf(s.color_variant),
    equipped_items: itemsOf(s.equipped_items),
  };
}

function guestStateOf(value: unknown): ObsGuestState | null {
  if (!isObject(value)) return null;
  return {
    run_id: textOf(value.run_id),
    bubble: textOf(value.bubble),
    trigger: triggerOf(value.trigger),
    trigger_seq: seqOf(value.trigger_seq),
    suitcase: Boolean(value.suitcase),
    facing: facingOf(value.facing),
    walking: Boolean(value.walking),
  };
}

/** One profile as sent: a missing flag is off. */
function profileOf(sent: JsonObject): ObsProfile {
  return {
    showNameLevel: sent.showNameLevel === true,
    showGuests: sent.showGuests === true,
    permanentGuests: sent.permanentGuests === true,
    showMailboxLikes: sent.showMailboxLikes === true,
    showMailboxText: sent.showMailboxText === true,
  };
}

/** Each profile the streamer set, or the built-in one where none was sent. */
function profilesOf(value: unknown): ObsProfiles {
  const profiles = defaultObsProfiles();
  const sent = isObject(value) ? value : {};
  for (const key of Object.keys(profiles) as Array<keyof ObsProfiles>) {
    const entry = sent[key];
    if (isObject(entry)) profiles[key] = profileOf(entry);
    else if (entry) profiles[key] = profileOf({});
  }
  return profiles;
}

function mailboxEventOf(value: unknown): MailboxEvent | null {
  if (!isObject(value)) return null;
  return { kind: textOf(value.kind), sender_label: textOf(value.sender_label), payload: textOf(value.payload) };
}

/**
 * The document in `value` with every field checked; null for anything that
 * is no object or names no pack (the server's "{}" before the first push).
 */
export function readObsState(value: unknown): ObsState | null {
  if (!isObject(value) || typeof value.pack_id !== 'string' || value.pack_id === '') return null;
  return {
    status: statusOf(value.status),
    raw_status: textOf(value.raw_status),
    pack_id: value.pack_id,
    color_variant: textOf(value.color_variant),
    pet_name: nameOf(value.pet_name),
    equipped_items: itemsOf(value.equipped_items),
    level: levelOf(value.level),
    facing: facingOf(value.facing),
    trigger: triggerOf(value.trigger),
    trigger_seq: seqOf(value.trigger_seq),
    suitcase: Boolean(value.suitcase),
    away: Boolean(value.away),
    profiles: profilesOf(value.profiles),
    guests: listOf(value.guests).map(snapshotOf),
    guest_states: listOf(value.guest_states).flatMap((entry) => guestStateOf(entry) ?? []),
    permanent_guests: listOf(value.permanent_guests).map(snapshotOf),
    guest_bubble: textOf(value.guest_bubble),
    guest_trigger: triggerOf(value.guest_trigger),
    guest_trigger_seq: seqOf(value.guest_trigger_seq),
    guest_suitcase: Boolean(value.guest_suitcase),
    mailbox_seq: seqOf(value.mailbox_seq),
    mailbox_event: mailboxEventOf(value.mailbox_event),
  };
}
