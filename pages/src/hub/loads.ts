// The groups of loads that the hub starts together on its occasions.
import { loadHallOfFame, loadRanking } from './ranking';
import { loadRun } from './runLoad';
import { loadFriends } from './social/friends';
import { loadMailbox } from './social/mailbox';
import { hubState } from './state';

/** Run, mailbox and friends together; resolves when all three have finished. */
export async function reloadRunMailboxFriends(): Promise<void> {
  await Promise.all([loadRun(), loadMailbox(), loadFriends()]);
}

/** Everything the hub shows from the server; resolves when all five have finished. */
export async function reloadEverything(): Promise<void> {
  await Promise.all([loadRun(), loadMailbox(), loadFriends(), loadRanking(), loadHallOfFame()]);
}

/** Run, mailbox and friends, unless the friends were loaded within the given time. */
export function reloadUnlessFresh(freshMs: number): void {
  if (Date.now() - hubState.friendsLoadedAt > freshMs) void reloadRunMailboxFriends();
}
