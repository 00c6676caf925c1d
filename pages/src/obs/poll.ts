// The browser source's loop: ten times a second the state document from the
// local server, checked and drawn when it arrives. Polls are not serialised;
// every failure (no server, a body that is no JSON, a drawing error) is
// dropped and the next poll starts on time. A document without a pack (the
// server's "{}" before the overlay's first push) draws nothing and leaves the
// last drawing.
import { readObsState } from '../shared/obsDocument';
import { renderState } from './renderState';

const POLL_MS = 100;

let pollTimer: ReturnType<typeof setInterval> | null = null;

async function pollOnce(): Promise<void> {
  try {
    const response = await fetch('/obs-state.json', { cache: 'no-store' });
    if (!response.ok) return;
    const doc = readObsState(await response.json());
    if (doc) await renderState(doc);
  } catch {
    // the next poll tries again
  }
}

export function pollObsState(): void {
  if (pollTimer !== null) clearInterval(pollTimer);
  pollTimer = setInterval(() => void pollOnce(), POLL_MS);
}
