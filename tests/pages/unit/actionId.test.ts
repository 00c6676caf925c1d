// The id a care action gets when it is made, and which ids go to the game
// server (its own rule: server/run_operations.cpp).
import { describe, expect, it } from 'vitest';
import { isActionId, newActionId } from '../../../pages/src/shared/actionId';

describe('action ids', () => {
  it('are the time in milliseconds, a hyphen and five characters of 0-9 and a-z', () => {
    const ids = Array.from({ length: 200 }, () => newActionId(1767225600000));
    for (const id of ids) expect(id).toMatch(/^1767225600000-[0-9a-z]{5}$/);
    expect(ids.every(isActionId)).toBe(true);
    // Five random characters: 200 ids made in the same millisecond hardly ever meet.
    expect(new Set(ids).size).toBeGreaterThan(195);
  });

  it('take the time of their making', () => {
    const before = Date.now();
    const id = newActionId();
    expect(Number(id.split('-')[0])).toBeGreaterThanOrEqual(before);
  });

  it.each([
    ['1767225600000-k3x9a', true],
    ['0-00000', true],
    ['9999999999999999-zzzzz', true],
    ['17672256000000000-k3x9a', false],
    ['1767225600000-k3x9', false],
    ['1767225600000-k3x9ab', false],
    ['1767225600000-K3X9A', false],
    ['-k3x9a', false],
    ['a', false],
    ['', false],
    [undefined, false],
    [1767225600000, false],
  ])('%j is one the server takes: %s', (value, taken) => {
    expect(isActionId(value)).toBe(taken);
  });
});
