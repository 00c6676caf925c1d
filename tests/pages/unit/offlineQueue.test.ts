// The offline queue in local storage: its entries' ids, its limit of 25 and
// damaged contents.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  dequeueOfflineAction,
  enqueueOfflineAction,
  loadOfflineQueue,
  OFFLINE_QUEUE_KEY,
} from '../../../pages/src/shared/offlineQueue';
import { installFakes, removeFakes, type FakeShell } from './fakes';

let shell: FakeShell;
beforeEach(() => {
  shell = installFakes();
});
afterEach(removeFakes);

const fill = (n: number) =>
  shell.storage.setItem(
    OFFLINE_QUEUE_KEY,
    JSON.stringify(Array.from({ length: n }, (_, i) => ({ id: `e${i}`, type: 'pat', queuedAt: i }))),
  );
const storedIds = () => (JSON.parse(shell.storage.getItem(OFFLINE_QUEUE_KEY) ?? 'null') as { id: string }[]).map((e) => e.id);

describe('offline queue', () => {
  it('appends a well-formed action', () => {
    const before = Date.now();
    expect(enqueueOfflineAction('like')).toEqual({ length: 1, queued: true });
    const [entry] = loadOfflineQueue();
    expect(entry.type).toBe('like');
    expect(entry.queuedAt).toBeGreaterThanOrEqual(before);
    expect(entry.id).toMatch(new RegExp(`^${entry.queuedAt}-[0-9a-z]{5}$`));
  });

  it('keeps the id the action got when it was made', () => {
    expect(enqueueOfflineAction('pat', '1767225600000-k3x9a')).toEqual({ length: 1, queued: true });
    expect(loadOfflineQueue()[0].id).toBe('1767225600000-k3x9a');
  });

  it('takes a 25th action but refuses a 26th, and says so', () => {
    fill(24);
    expect(enqueueOfflineAction('sub')).toEqual({ length: 25, queued: true });
    expect(enqueueOfflineAction('pat')).toEqual({ length: 25, queued: false });
    expect(loadOfflineQueue()).toHaveLength(25);
    expect(loadOfflineQueue()[24].type).toBe('sub');
  });

  it.each(['{"a":1}', '"x"', 'oops', ''])('a stored %j reads as empty and is overwritten', (text) => {
    shell.storage.setItem(OFFLINE_QUEUE_KEY, text);
    expect(loadOfflineQueue()).toEqual([]);
    expect(enqueueOfflineAction('pat').queued).toBe(true);
    expect(loadOfflineQueue()).toHaveLength(1);
  });

  it('reads an over-long queue whole, refuses to add, and stores at most 25 after a dequeue', () => {
    fill(30);
    expect(loadOfflineQueue()).toHaveLength(30);
    expect(enqueueOfflineAction('pat')).toEqual({ length: 30, queued: false });
    dequeueOfflineAction();
    expect(storedIds()).toEqual(Array.from({ length: 25 }, (_, i) => `e${i + 1}`));
  });

  it('dequeue of an empty queue stores an empty array', () => {
    dequeueOfflineAction();
    expect(shell.storage.getItem(OFFLINE_QUEUE_KEY)).toBe('[]');
  });
});
