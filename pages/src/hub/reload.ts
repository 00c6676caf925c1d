// The hub's one entry for loading again what it shows from the game server:
// the groups of loads on its occasions, the one pending retry while the
// server cannot be reached, and the run changes this window announces.
// The loaders are handed in once at start-up, so the views and actions that
// ask for a reload never import them.
//   setHubLoaders({ run: loadRun, mailbox: loadMailbox, ... });
//   await announceRunChange();
import { emit, listen, syncLocalStore } from '../shared';
import { hubState } from './state';

export type HubLoad = 'run' | 'mailbox' | 'friends' | 'ranking' | 'hallOfFame';

/** One loader per thing the hub shows; each never fails towards its caller. */
export type HubLoaders = Record<HubLoad, () => Promise<unknown>>;

export const RELOAD_RETRY_MS = 5000;

let loaders: HubLoaders | null = null;
let reloadRetryTimer: ReturnType<typeof setTimeout> | null = null;
/** Whether this window hears its own `run-changed` (the listener was accepted). */
let hearsRunChanges = false;
/** Announcements waiting for the reload that their `run-changed` starts here. */
let runChangeWaiters: (() => void)[] = [];

export function setHubLoaders(all: HubLoaders): void {
  loaders = all;
}

/** Loads the named things again, together; resolves when all have finished. */
export async function reload(...names: HubLoad[]): Promise<void> {
  const all = loaders;
  if (!all) return;
  await Promise.all(names.map((name) => all[name]()));
}

/** Run, mailbox and friends together. */
export function reloadRunMailboxFriends(): Promise<void> {
  return reload('run', 'mailbox', 'friends');
}

/** Everything the hub shows from the server. */
export function reloadEverything(): Promise<void> {
  return reload('run', 'mailbox', 'friends', 'ranking', 'hallOfFame');
}

/** Run, mailbox and friends, unless the friends were loaded within the given time. */
export function reloadUnlessFresh(freshMs: number): void {
  if (Date.now() - hubState.friendsLoadedAt > freshMs) void reloadRunMailboxFriends();
}

/** Arms the one retry of run, mailbox and friends (failed run and friends loads do). */
export function scheduleReloadRetry(): void {
  if (reloadRetryTimer !== null) return;
  reloadRetryTimer = setTimeout(() => {
    reloadRetryTimer = null;
    void reloadRunMailboxFriends();
  }, RELOAD_RETRY_MS);
}

/** Drops the pending retry (a successful friends load does). */
export function cancelReloadRetry(): void {
  if (reloadRetryTimer !== null) clearTimeout(reloadRetryTimer);
  reloadRetryTimer = null;
}

/** A `run-changed` from any window, this one included: the native store, then run, mailbox and friends. */
async function onRunChanged(): Promise<void> {
  const waiting = runChangeWaiters;
  runChangeWaiters = [];
  try {
    await syncLocalStore();
    await reloadRunMailboxFriends();
  } finally {
    for (const done of waiting) done();
  }
}

/** Listens to `run-changed`; a shell that refuses the listener does not stop the start-up. */
export async function listenToRunChanges(): Promise<void> {
  try {
    await listen<unknown>('run-changed', () => void onRunChanged());
    hearsRunChanges = true;
  } catch {
    // announcements then load here themselves
  }
}

/**
 * Tells every window that the run changed. The event reaches this window too,
 * whose listener loads run, mailbox and friends once; resolves when that load
 * has finished, so the caller's message follows the new state.
 */
export async function announceRunChange(): Promise<void> {
  if (!hearsRunChanges) {
    await emit('run-changed');
    await reloadRunMailboxFriends();
    return;
  }
  const reloaded = new Promise<void>((done) => runChangeWaiters.push(done));
  await emit('run-changed');
  await reloaded;
}
