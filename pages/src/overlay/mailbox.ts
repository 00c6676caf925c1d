// The mailbox on the overlay: a poll that turns the first new item into a
// speech bubble and a browser-source event, and the celebration when the hub
// collected the mailbox.
//   void pollMailbox();
import { api, loadAuth, playSound, type MailboxCollectResult, type MailboxItem } from '../shared';
import { petRenderer } from './dom';
import { showBubble, spawnParticle } from './feedback';
import { pushObsState } from './obsState';
import { renderPet } from './render';
import { overlay } from './state';
import { travelState } from './travel';

/** The newest mailbox event as the browser-source document carries it. */
export interface MailboxEvent {
  kind: string;
  sender_label: string;
  payload: string;
}

const seenMailboxIds = new Set<string>();
let mailboxPrimed = false;
let seq = 0;
let event: MailboxEvent | null = null;

/** One more with every new mailbox event; 0 when the page starts. */
export function mailboxSeq(): number {
  return seq;
}

/** The newest mailbox event; null until the first. */
export function mailboxEvent(): MailboxEvent | null {
  return event;
}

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
    event = { kind: first.kind, sender_label: first.sender_label, payload: first.payload };
    seq += 1;
    celebrate(first);
    await pushObsState();
  } catch {
    // the next poll tries again
  }
}

/** The `mailbox-collected` event: takes over the level progress and celebrates. */
export function onMailboxCollected(payload: unknown): void {
  if (typeof payload !== 'object' || payload === null) return;
  const result = payload as MailboxCollectResult;
  const run = overlay.currentRun;
  if (run) {
    run.xp = result.xp;
    run.level = result.level;
    run.xp_in_level = result.xp_in_level;
    run.xp_for_next = result.xp_for_next;
    void renderPet();
  }
  const gained = Number(result.xp_gained);
  if (gained > 0) {
    petRenderer.trigger('eat_like');
    playSound('like');
    spawnParticle(`📬 +${gained} XP`, '#22d3ee');
    showBubble(`Briefkasten abgeholt: +${gained} XP! ✨`, 3000);
  }
}
