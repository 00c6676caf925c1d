// The item studio's arithmetic: rounding with halves up, default placement on
// an anchor and which item a pointer press picks.
import { describe, expect, it } from 'vitest';
import { clampRound2, placeOnAnchor, selectionAfterPress } from '../../../pages/src/hub/itemPlacement';

describe('clampRound2', () => {
  it.each([
    [0.855, 0.25, 1.5, 0.86],
    [1.005, 0, 2, 1.01],
    [0.125, 0, 1, 0.13],
    [2.675, 0, 5, 2.68],
    [-0.125, -1, 1, -0.12],
    [-2.675, -5, 5, -2.67],
    [0.854999, 0, 1, 0.85],
    [1.1, 0, 2, 1.1],
    [0.9 * 0.95, 0.25, 1.5, 0.86],
    [1.7, 0.25, 1.5, 1.5],
    [0.1, 0.25, 1.5, 0.25],
    [-200, -180, 180, -180],
    [1e-7, 0, 1, 0],
    [Number.NaN, 5, 95, 5],
  ])('clampRound2(%s, %s, %s) = %s', (value, min, max, expected) => {
    expect(clampRound2(value, min, max)).toBe(expected);
  });
});

describe('placeOnAnchor', () => {
  const glove = { id: 'glove', name: 'G', file: 'g.svg', default_anchor: 'hand_left', default_scale: 0.9, default_rotation: 10, default_z: 14 };

  it('takes the anchor z over the default z and multiplies the scales', () => {
    expect(placeOnAnchor(glove, { x: 27, y: 76, z: 12, scale: 0.95 })).toEqual({
      item_id: 'glove', x: 27, y: 76, scale: 0.86, rotation: 10, z: 12, flip_x: false,
    });
  });

  it('falls back to the default z, then 12, and limits position, scale and z', () => {
    expect(placeOnAnchor(glove, { x: 99, y: 1, scale: 3 })).toMatchObject({ x: 95, y: 5, scale: 1.5, z: 14 });
    const bare = { id: 'b', name: 'B', file: 'b.svg', default_anchor: 'x' };
    expect(placeOnAnchor(bare, { x: 50, y: 15, z: 40.6 })).toMatchObject({ scale: 1, rotation: 0, z: 25 });
    expect(placeOnAnchor(bare, { x: 50, y: 15 })).toMatchObject({ z: 12 });
  });
});

describe('selectionAfterPress', () => {
  const at = (item_id: string, x: number, y: number) => ({ item_id, x, y });

  it.each([
    ['selected 30 away, other 20 away: the other', [at('a', 20, 50), at('b', 70, 50)], 'a', 50, 50, 'b'],
    ['selected 25 away, other 5 away: keeps the selected', [at('a', 20, 50), at('b', 50, 50)], 'a', 45, 50, 'a'],
    ['selected exactly 26 away: keeps it', [at('a', 24, 50), at('b', 60, 50)], 'a', 50, 50, 'a'],
    ['everything 40 away: keeps the selected', [at('a', 10, 10), at('b', 90, 10)], 'a', 50, 50, 'a'],
    ['nothing selected, nearest within 22', [at('a', 10, 10), at('b', 60, 50)], null, 50, 50, 'b'],
    ['nothing selected, nearest exactly 22 away: none', [at('a', 72, 50)], null, 50, 50, null],
    ['equally near: the first', [at('a', 40, 50), at('b', 60, 50)], null, 50, 50, 'a'],
    ['selection no longer in the list', [at('b', 55, 50)], 'gone', 50, 50, 'b'],
  ])('%s', (_name, items, selected, x, y, expected) => {
    expect(selectionAfterPress(items, selected, x, y)).toBe(expected);
  });
});
