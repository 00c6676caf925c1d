// How far a speech bubble moves to stay inside the page's width: no further
// than it has to, and not at all where it fits.
import { describe, expect, it } from 'vitest';
import { inwardShiftPx } from '../../../pages/src/shared/bubble';

describe('a bubble near the page’s edge', () => {
  it.each([
    // left, right, page width, margin, shift
    [100, 300, 1280, 4, 0],
    [4, 200, 1280, 4, 0],
    [-43, 209, 1280, 4, 47],
    [-400, -200, 1280, 4, 404],
    [1100, 1323, 1280, 4, -47],
    [1076, 1276, 1280, 4, 0],
    // Wider than the page: its left side stays in view.
    [-50, 350, 300, 4, 54],
    [20, 420, 300, 4, -16],
  ])('from %i to %i on a page %i wide (margin %i) moves %i', (left, right, width, margin, shift) => {
    expect(inwardShiftPx(left, right, width, margin)).toBe(shift);
  });
});
