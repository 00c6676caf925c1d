// Draws one state document on the browser source: the own pet with its name,
// items, suitcase and trigger, the guest row, and the newest mailbox event.
//   await renderState(JSON.parse(body));
import { getManifest, type AvatarState } from '../shared/avatar';
import { obsBox, obsNamePill, petRenderer } from './dom';
import { showObsBubble, spawnParticle, spawnTriggerSymbols } from './effects';
import { playGuestTriggers, renderGuests, showGuestSuitcases } from './guests';
import { profileFrom } from './profiles';
import { isObject, seqOf, textOf, type StateDoc } from './stateDoc';

const AWAY_OPACITY = '0.15';

// JSON text of the worn items last handed to the renderer.
let lastItemsKey = '';
let lastTriggerSeq = 0;
let lastMailboxSeq = 0;

function namePillText(s: StateDoc): string {
  const label = s.status === 'egg' ? 'Ei' : `Lv.${String(s.level)}`;
  return s.pet_name ? `${String(s.pet_name)} · ${label}` : label;
}

function showMailboxEvent(s: StateDoc, showLikes: boolean, showText: boolean): void {
  const event = s.mailbox_event;
  if (!isObject(event)) return;
  if ((event.kind === 'like' || event.kind === 'gift') && showLikes) {
    spawnParticle('♥ Community-Like', '#fb7185');
  } else if (event.kind === 'greeting' && showText && typeof event.payload === 'string' && event.payload !== '') {
    showObsBubble(`${String(event.sender_label)}: ${event.payload}`);
  }
}

/**
 * Draws `s`. A document without a pack id draws nothing and leaves the last
 * drawing; a pack that cannot be loaded ends the drawing with its error.
 */
export async function renderState(s: unknown): Promise<void> {
  if (!isObject(s) || typeof s.pack_id !== 'string' || s.pack_id === '') return;
  const profile = profileFrom(s.profiles);
  const packId = s.pack_id;
  await getManifest(packId);

  // The renderer rebuilds on a new pack, status or sprite and recolours on a new variant.
  await petRenderer.render(packId, textOf(s.color_variant), String(s.status) as AvatarState);
  obsBox.style.opacity = s.away ? AWAY_OPACITY : '1';

  if (profile.showNameLevel) {
    obsNamePill.textContent = namePillText(s);
    obsNamePill.classList.remove('hidden');
  } else {
    obsNamePill.classList.add('hidden');
  }

  petRenderer.setOrientation(s.facing === 'left' ? 'left' : 'right', false);
  const items = s.equipped_items ?? [];
  const itemsKey = JSON.stringify(items);
  if (itemsKey !== lastItemsKey) {
    lastItemsKey = itemsKey;
    petRenderer.setItems(items);
  }
  petRenderer.setSuitcase(Boolean(s.suitcase));

  const guests = Array.isArray(s.guests) ? s.guests : [];
  const firstGuest: unknown = guests[0];
  const activeGuestId = isObject(firstGuest) ? textOf(firstGuest.run_id) : '';
  const permanent = Array.isArray(s.permanent_guests) ? s.permanent_guests : [];
  const shownGuests = profile.permanentGuests && permanent.length > 0 ? permanent : s.guests;
  await renderGuests(shownGuests, profile.showGuests, profile.showNameLevel, s.guest_states, s.guest_bubble, activeGuestId);
  showGuestSuitcases(s.guest_states, activeGuestId, s.guest_suitcase, profile.showGuests);
  playGuestTriggers(s.guest_states, profile.showGuests);

  const triggerSeq = seqOf(s.trigger_seq);
  if (triggerSeq !== 0 && triggerSeq !== lastTriggerSeq) {
    lastTriggerSeq = triggerSeq;
    const trigger = textOf(s.trigger);
    if (trigger !== '') {
      petRenderer.trigger(trigger);
      spawnTriggerSymbols(trigger);
    }
  }

  const mailboxSeq = seqOf(s.mailbox_seq);
  if (mailboxSeq !== 0 && mailboxSeq !== lastMailboxSeq) {
    const firstSeen = lastMailboxSeq === 0;
    lastMailboxSeq = mailboxSeq;
    // The first number seen after loading is only recorded.
    if (!firstSeen) showMailboxEvent(s, profile.showMailboxLikes, profile.showMailboxText);
  }
}
