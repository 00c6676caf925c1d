// The mailbox on the overlay: a poll that turns the first new item into a
// speech bubble and a browser-source event, and the celebration when the hub
// collected the mailbox.
//   void pollMailbox();
import { api, CARE_ACTIONS, loadAuth, playSound, type MailboxCollectResult, type MailboxItem } from '../shared';
import { petRenderer } from './dom';
import { showBubble, spawnParticle } from './feedback';
import { repaintObsState, repaintPet } from './repaint';
import { copyLevelProgress, overlay, travelState } from './state';

const seenMailboxIds = new Set<string>();
let mailboxPrimed = false;

function celebrate(item: MailboxItem): void {
  if (item.kind === 'visit_boost') {
    if (travelState() !== null) return;
    playSound('like');
    showBubble(`📬 Reisebonus von ${item.sender_label} (+${item.xp_boost} XP im Hub abholen!)`, 4200);
  } else if (item.kind === 'like' || item.kind === 'gift') {
    playSound('pat');
    showBubble(`♥ Briefkasten-Like von ${item.sender_label} wartet!`, 3200);
  }
}

/** Looks for new mailbox items; the first successful poll only records what is there. */
export async function pollMailbox(): Promise<void> {
  if (!loadAuth()?.runToken) return;
  try {
    const reply = await api.getMailbox();
    const items = Array.isArray(reply.items) ? reply.items : [];
    if (!mailboxPrimed) {
      for (const item of items) seenMailboxIds.add(String(item.id));
      mailboxPrimed = true;
      return;
    }
    const fresh = items.filter((item) => !seenMailboxIds.has(String(item.id)));
    if (fresh.length === 0) return;
    for (const item of fresh) seenMailboxIds.add(String(item.id));
    const first = fresh.find((item) => item.kind !== 'visit_greeting');
    if (!first) return;
    overlay.mailboxEvent = { kind: first.kind, sender_label: first.sender_label, payload: first.payload };
    overlay.mailboxSeq += 1;
    celebrate(first);
    await repaintObsState();
  } catch {
    // the next poll tries again
  }
}

/** The `mailbox-collected` event: takes over the level progress and celebrates. */
export function onMailboxCollected(payload: unknown): void {
  if (typeof payload !== 'object' || payload === null) return;
  const result = payload as MailboxCollectResult;
  if (overlay.currentRun) {
    copyLevelProgress(result);
    void repaintPet();
  }
  const gained = Number(result.xp_gained);
  if (gained > 0) {
    // The like's reaction, which the browser source does not replay.
    petRenderer.trigger(CARE_ACTIONS.like.trigger);
    playSound(CARE_ACTIONS.like.sound);
    spawnParticle(`📬 +${gained} XP`, '#22d3ee');
    showBubble(`Briefkasten abgeholt: +${gained} XP! ✨`, 3000);
  }
}
