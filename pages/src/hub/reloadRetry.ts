// The hub's one pending reload while the game server cannot be reached.
// Armed by failed run and friends loads, cancelled by a successful friends load.
import { reloadRunMailboxFriends } from './loads';

export const RELOAD_RETRY_MS = 5000;

let reloadRetryTimer: ReturnType<typeof setTimeout> | null = null;

export function scheduleReloadRetry(): void {
  if (reloadRetryTimer !== null) return;
  reloadRetryTimer = setTimeout(() => {
    reloadRetryTimer = null;
    void reloadRunMailboxFriends();
  }, RELOAD_RETRY_MS);
}

export function cancelReloadRetry(): void {
  if (reloadRetryTimer !== null) clearTimeout(reloadRetryTimer);
  reloadRetryTimer = null;
}
