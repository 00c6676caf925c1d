// The guest row of the browser source: visiting (or permanently shown) pets
// left of the own pet, with their bubbles, suitcases and one-shot animations.
// Guests are drawn like the own pet but do not blink and change no sprites.
import type { FriendSnapshot } from '../shared/apiTypes';
import { AvatarRenderer, getManifest } from '../shared/avatar';
import { setBubbleText } from '../shared/bubble';
import { GUEST_TRIGGERS, TRIGGER_MS, triggerClass } from '../shared/careActions';
import type { ObsGuestState } from '../shared/obsDocument';
import { obsGuests } from './dom';

const GUEST_TRIGGER_CLASSES = GUEST_TRIGGERS.map(triggerClass);

// JSON text of the drawn list and the name flag.
let lastGuestsKey = '';
// Per guest run id; guests without a run id are drawn but never updated.
const obsGuestBubbles = new Map<string, HTMLElement>();
const obsGuestPets = new Map<string, AvatarRenderer>();
// Last played trigger number per guest; kept when the row is drawn again.
const obsGuestTriggerSeqs = new Map<string, number>();

/** Restarts a one-shot animation class: the others off, a layout, the class on. */
export function restartClass(element: HTMLElement, removeList: string[], className: string): void {
  element.classList.remove(...removeList);
  void element.offsetWidth;
  element.classList.add(className);
}

/** The guest states by run id; entries without one are left out. */
function statesByRunId(guestStates: readonly ObsGuestState[]): Map<string, ObsGuestState> {
  const states = new Map<string, ObsGuestState>();
  for (const entry of guestStates) if (entry.run_id !== '') states.set(entry.run_id, entry);
  return states;
}

async function drawGuest(guest: FriendSnapshot, showNameLevel: boolean): Promise<void> {
  await getManifest(guest.pack_id);
  const column = document.createElement('div');
  column.className = 'obs-pet';
  const bubble = document.createElement('div');
  bubble.className = 'obs-bubble hidden';
  column.appendChild(bubble);
  if (showNameLevel) {
    const pill = document.createElement('div');
    pill.className = 'name-pill';
    pill.textContent = guest.pet_name ? `${guest.pet_name} · Lv.${guest.level}` : `Gast Lv.${guest.level}`;
    column.appendChild(pill);
  }
  const box = document.createElement('div');
  box.className = 'avatar-box';
  column.appendChild(box);
  obsGuests.appendChild(column);
  const pet = new AvatarRenderer(box);
  pet.destroy(); // no blinking: only the own pet blinks
  await pet.render(guest.pack_id, guest.color_variant, guest.status === 'egg' ? 'egg' : 'idle');
  pet.setItems(guest.equipped_items);
  if (guest.run_id !== '') {
    obsGuestBubbles.set(guest.run_id, bubble);
    obsGuestPets.set(guest.run_id, pet);
  }
}

/**
 * Draws the guest row again when the list or the name flag changed, then
 * shows each registered guest's bubble: its own, or for the active guest
 * without a state entry the fallback bubble. A guest whose pack cannot be
 * loaded ends the drawing there; the row keeps the guests drawn so far.
 */
export async function renderGuests(
  guests: readonly FriendSnapshot[],
  showGuests: boolean,
  showNameLevel: boolean,
  guestStates: readonly ObsGuestState[],
  fallbackBubble: string,
  activeGuestId: string,
): Promise<void> {
  const list = showGuests ? guests : [];
  const key = JSON.stringify([list, showNameLevel]);
  if (key !== lastGuestsKey) {
    lastGuestsKey = key;
    obsGuests.replaceChildren();
    obsGuestBubbles.clear();
    obsGuestPets.clear();
    for (const guest of list) await drawGuest(guest, showNameLevel);
  }
  const states = statesByRunId(guestStates);
  for (const [runId, bubble] of obsGuestBubbles) {
    const entry = states.get(runId);
    const text = entry ? entry.bubble : runId === activeGuestId ? fallbackBubble : '';
    setBubbleText(bubble, showGuests ? text : '');
  }
}

/**
 * Each guest's suitcase, placed for its facing: shown when its state entry
 * says so, or, without an entry, for the active guest when the document's
 * guest_suitcase does; nothing shows while guests are not shown.
 */
export function showGuestSuitcases(
  guestStates: readonly ObsGuestState[],
  activeGuestId: string,
  guestSuitcase: boolean,
  showGuests: boolean,
): void {
  const states = statesByRunId(guestStates);
  for (const [runId, pet] of obsGuestPets) {
    const entry = states.get(runId);
    const toShow = entry ? entry.suitcase : runId === activeGuestId && guestSuitcase;
    pet.setOrientation(entry?.facing ?? 'right', false);
    pet.setSuitcase(showGuests && toShow);
  }
}

/** Plays each guest's trigger once per new number; guests get no symbols. */
export function playGuestTriggers(guestStates: readonly ObsGuestState[], showGuests: boolean): void {
  if (!showGuests) return;
  const states = statesByRunId(guestStates);
  for (const [runId, pet] of obsGuestPets) {
    const entry = states.get(runId);
    if (!entry) continue;
    const box = pet.container;
    box.style.transform = '';
    const seq = entry.trigger_seq;
    if (seq === 0 || seq === (obsGuestTriggerSeqs.get(runId) ?? 0)) continue;
    obsGuestTriggerSeqs.set(runId, seq);
    if (entry.trigger === null) continue;
    const className = triggerClass(entry.trigger);
    restartClass(box, GUEST_TRIGGER_CLASSES, className);
    setTimeout(() => box.classList.remove(className), TRIGGER_MS);
  }
}
