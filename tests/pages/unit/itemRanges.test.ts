// The ranges the item studio writes a worn item's numbers in and the
// renderer draws by (pages/src/shared/packTypes.ts), held to the ranges the
// game server keeps them in (server/item_ranges.h, read through
// build/linux/tests/server/item_range_probe): a range changed on one side
// only would have the studio write what the server refuses, or friends draw
// at an edge what the server kept.
import { describe, expect, it } from 'vitest';
import {
  ITEM_POSITION_RANGE,
  ITEM_ROTATION_RANGE,
  ITEM_SCALE_RANGE,
  ITEM_Z_RANGE,
  type ItemRange,
} from '../../../pages/src/shared/packTypes';
import { readNativeProbe } from './nativeProbe';

function serverRanges(): Record<string, ItemRange> {
  return readNativeProbe('server/item_range_probe');
}

describe('the worn items', () => {
  it('keep every number in the range the game server keeps it in, and no number it does not know', () => {
    const pages: Record<string, ItemRange> = {
      x: ITEM_POSITION_RANGE,
      y: ITEM_POSITION_RANGE,
      scale: ITEM_SCALE_RANGE,
      rotation: ITEM_ROTATION_RANGE,
      z: ITEM_Z_RANGE,
    };
    expect(pages).toEqual(serverRanges());
  });
});
