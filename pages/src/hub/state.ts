// What the hub page knows, shared by its modules. Lives as long as the page.
import type { FriendSnapshot, Run } from '../shared';

export interface HubState {
  /** The run shown, fresh from the server or from the last-run cache; null until one is known. */
  currentRun: Run | null;
  /** The friends last shown, fresh or cached. */
  friends: FriendSnapshot[];
  /** Epoch ms of the last successful friends load; 0 before. */
  friendsLoadedAt: number;
  /** Public code of the pet last looked up; target of likes and greetings. */
  visitedPubCode: string;
}

export const hubState: HubState = {
  currentRun: null,
  friends: [],
  friendsLoadedAt: 0,
  visitedPubCode: '',
};
