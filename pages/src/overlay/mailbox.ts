// Hook for the mailbox on the overlay (poll, celebration, browser-source
// event). The overlay core already calls everything here; until the mailbox
// is built there are no events.
//   const seq = mailboxSeq();

/** The newest mailbox event as the browser-source document carries it. */
export interface MailboxEvent {
  kind: string;
  sender_label: string;
  payload: string;
}

/** One more with every new mailbox event; 0 when the page starts. */
export function mailboxSeq(): number {
  return 0;
}

/** The newest mailbox event; null until the first. */
export function mailboxEvent(): MailboxEvent | null {
  return null;
}

/** Looks for new mailbox items. */
export async function pollMailbox(): Promise<void> {}

/** The `mailbox-collected` event: takes over the level progress and celebrates. */
export function onMailboxCollected(_payload: unknown): void {}
