// Pats, likes and subscriptions made while the game server is unreachable,
// kept in local storage (oldest first) until the overlay sends them. Each
// entry keeps the id its action got when it was made (actionId.ts).
//   const { queued } = enqueueOfflineAction('pat', id);
import { newActionId } from './actionId';
import type { ActionType, OfflineAction } from './apiTypes';

export const OFFLINE_QUEUE_KEY = 'vesk_offline_queue_v1';
export const OFFLINE_QUEUE_MAX = 25;

export interface EnqueueResult {
  /** The queue's length after the call. */
  length: number;
  /** False when the queue was full and the action was not kept. */
  queued: boolean;
}

export function loadOfflineQueue(): OfflineAction[] {
  try {
    const text = localStorage.getItem(OFFLINE_QUEUE_KEY);
    if (!text) return [];
    const parsed: unknown = JSON.parse(text);
    return Array.isArray(parsed) ? (parsed as OfflineAction[]) : [];
  } catch {
    return [];
  }
}

export function saveOfflineQueue(queue: OfflineAction[]): void {
  localStorage.setItem(OFFLINE_QUEUE_KEY, JSON.stringify(queue.slice(0, OFFLINE_QUEUE_MAX)));
}

/** Appends the action with its id (a new one when it has none yet). */
export function enqueueOfflineAction(type: ActionType, id?: string): EnqueueResult {
  const queue = loadOfflineQueue();
  if (queue.length >= OFFLINE_QUEUE_MAX) return { length: queue.length, queued: false };
  const now = Date.now();
  queue.push({ id: id ?? newActionId(now), type, queuedAt: now });
  saveOfflineQueue(queue);
  return { length: queue.length, queued: true };
}

export function dequeueOfflineAction(): void {
  const queue = loadOfflineQueue();
  queue.shift();
  saveOfflineQueue(queue);
}
