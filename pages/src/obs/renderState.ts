// Draws one state document on the browser source: the own pet with its name,
// items, suitcase and trigger, the guest row, and the newest mailbox event.
//   const doc = readObsState(json); if (doc) await renderState(doc);
import { getManifest } from '../shared/avatar';
import type { ObsState } from '../shared/obsDocument';
import { obsBox, obsNamePill, petRenderer } from './dom';
import { keepOwnBubbleInView, showObsBubble, spawnParticle, spawnTriggerSymbols } from './effects';
import { playGuestTriggers, renderGuests, showGuestSuitcases } from './guests';
import { pageProfile } from './profiles';

const AWAY_OPACITY = '0.15';

// JSON text of the worn items last handed to the renderer.
let lastItemsKey = '';
let lastTriggerSeq = 0;
let lastMailboxSeq = 0;

function namePillText(s: ObsState): string {
  const label = s.status === 'egg' ? 'Ei' : `Lv.${s.level}`;
  return s.pet_name ? `${s.pet_name} · ${label}` : label;
}

function showMailboxEvent(s: ObsState, showLikes: boolean, showText: boolean): void {
  const event = s.mailbox_event;
  if (!event) return;
  if ((event.kind === 'like' || event.kind === 'gift') && showLikes) {
    spawnParticle('♥ Community-Like', '#fb7185');
  } else if (event.kind === 'greeting' && showText && event.payload !== '') {
    showObsBubble(`${event.sender_label}: ${event.payload}`);
  }
}

/** Draws `s`; a pack that cannot be loaded ends the drawing with its error. */
export async function renderState(s: ObsState): Promise<void> {
  const profile = pageProfile(s.profiles);
  await getManifest(s.pack_id);

  // The renderer rebuilds on a new pack, status or sprite and recolours on a new variant.
  await petRenderer.render(s.pack_id, s.color_variant, s.status);
  obsBox.style.opacity = s.away ? AWAY_OPACITY : '1';

  if (profile.showNameLevel) {
    obsNamePill.textContent = namePillText(s);
    obsNamePill.classList.remove('hidden');
  } else {
    obsNamePill.classList.add('hidden');
  }

  petRenderer.setOrientation(s.facing, false);
  const itemsKey = JSON.stringify(s.equipped_items);
  if (itemsKey !== lastItemsKey) {
    lastItemsKey = itemsKey;
    petRenderer.setItems(s.equipped_items);
  }
  petRenderer.setSuitcase(s.suitcase);

  const activeGuestId = s.guests[0]?.run_id ?? '';
  const shownGuests = profile.permanentGuests && s.permanent_guests.length > 0 ? s.permanent_guests : s.guests;
  await renderGuests(shownGuests, profile.showGuests, profile.showNameLevel, s.guest_states, s.guest_bubble, activeGuestId);
  // The row is centred: a changed row or source moves the pet, and its bubble with it.
  keepOwnBubbleInView();
  showGuestSuitcases(s.guest_states, activeGuestId, s.guest_suitcase, profile.showGuests);
  playGuestTriggers(s.guest_states, profile.showGuests);

  if (s.trigger_seq !== 0 && s.trigger_seq !== lastTriggerSeq) {
    lastTriggerSeq = s.trigger_seq;
    if (s.trigger !== null) {
      petRenderer.trigger(s.trigger);
      spawnTriggerSymbols(s.trigger);
    }
  }

  if (s.mailbox_seq !== 0 && s.mailbox_seq !== lastMailboxSeq) {
    const firstSeen = lastMailboxSeq === 0;
    lastMailboxSeq = s.mailbox_seq;
    // The first number seen after loading is only recorded.
    if (!firstSeen) showMailboxEvent(s, profile.showMailboxLikes, profile.showMailboxText);
  }
}
