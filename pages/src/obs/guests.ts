// The guest row of the browser source: visiting (or permanently shown) pets
// left of the own pet, with their bubbles, suitcases and one-shot animations.
// Guests are drawn like the own pet but do not blink and change no sprites.
import { AvatarRenderer, getManifest } from '../shared/avatar';
import { obsGuests } from './dom';
import { guestStatesByRunId, isObject, seqOf, textOf, type StateDoc } from './stateDoc';

const GUEST_TRIGGER_CLASSES = ['trigger-pat', 'trigger-eat_like', 'trigger-eat_sub'];
const GUEST_TRIGGER_MS = 650;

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

async function drawGuest(guest: StateDoc, showNameLevel: boolean): Promise<void> {
  const packId = textOf(guest.pack_id);
  await getManifest(packId);
  const column = document.createElement('div');
  column.className = 'obs-pet';
  const bubble = document.createElement('div');
  bubble.className = 'obs-bubble hidden';
  column.appendChild(bubble);
  if (showNameLevel) {
    const pill = document.createElement('div');
    pill.className = 'name-pill';
    pill.textContent = guest.pet_name ? `${String(guest.pet_name)} · Lv.${String(guest.level)}` : `Gast Lv.${String(guest.level)}`;
    column.appendChild(pill);
  }
  const box = document.createElement('div');
  box.className = 'avatar-box';
  column.appendChild(box);
  obsGuests.appendChild(column);
  const pet = new AvatarRenderer(box);
  pet.destroy(); // no blinking: only the own pet blinks
  await pet.render(packId, textOf(guest.color_variant), guest.status === 'egg' ? 'egg' : 'idle');
  pet.setItems(guest.equipped_items);
  const runId = textOf(guest.run_id);
  if (runId !== '') {
    obsGuestBubbles.set(runId, bubble);
    obsGuestPets.set(runId, pet);
  }
}

/**
 * Draws the guest row again when the list or the name flag changed, then
 * shows each registered guest's bubble: its own, or for the active guest
 * without a state entry the fallback bubble. A guest whose pack cannot be
 * loaded ends the drawing there; the row keeps the guests drawn so far.
 */
export async function renderGuests(
  guests: unknown,
  showGuests: boolean,
  showNameLevel: boolean,
  guestStates: unknown,
  fallbackBubble: unknown,
  activeGuestId: string,
): Promise<void> {
  const list: unknown[] = showGuests && Array.isArray(guests) ? guests : [];
  const key = JSON.stringify([list, showNameLevel]);
  if (key !== lastGuestsKey) {
    lastGuestsKey = key;
    obsGuests.replaceChildren();
    obsGuestBubbles.clear();
    obsGuestPets.clear();
    for (const guest of list) await drawGuest(isObject(guest) ? guest : {}, showNameLevel);
  }
  const states = guestStatesByRunId(guestStates);
  for (const [runId, bubble] of obsGuestBubbles) {
    const entry = states.get(runId);
    const text = entry ? entry.bubble : runId === activeGuestId ? fallbackBubble : '';
    if (showGuests && typeof text === 'string' && text !== '') {
      bubble.textContent = text;
      bubble.classList.remove('hidden');
    } else {
      bubble.classList.add('hidden');
    }
  }
}

/**
 * Each guest's suitcase, placed for its facing: shown when its state entry
 * says so, or, without an entry, for the active guest when the document's
 * guest_suitcase does; nothing shows while guests are not shown.
 */
export function showGuestSuitcases(
  guestStates: unknown,
  activeGuestId: string,
  guestSuitcase: unknown,
  showGuests: boolean,
): void {
  const states = guestStatesByRunId(guestStates);
  for (const [runId, pet] of obsGuestPets) {
    const entry = states.get(runId);
    const toShow = entry ? Boolean(entry.suitcase) : runId === activeGuestId && Boolean(guestSuitcase);
    pet.setOrientation(entry?.facing === 'left' ? 'left' : 'right', false);
    pet.setSuitcase(showGuests && toShow);
  }
}

/** Plays each guest's trigger once per new number; guests get no symbols. */
export function playGuestTriggers(guestStates: unknown, showGuests: boolean): void {
  if (!showGuests) return;
  const states = guestStatesByRunId(guestStates);
  for (const [runId, pet] of obsGuestPets) {
    const entry = states.get(runId);
    if (!entry) continue;
    const box = pet.container;
    box.style.transform = '';
    const seq = seqOf(entry.trigger_seq);
    if (seq === 0 || seq === (obsGuestTriggerSeqs.get(runId) ?? 0)) continue;
    obsGuestTriggerSeqs.set(runId, seq);
    const trigger = textOf(entry.trigger);
    if (trigger === '') continue;
    const className = `trigger-${trigger}`;
    restartClass(box, GUEST_TRIGGER_CLASSES, className);
    setTimeout(() => box.classList.remove(className), GUEST_TRIGGER_MS);
  }
}
