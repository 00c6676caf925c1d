// A worn item as it is drawn: each number within its range (packTypes.ts), so
// that one the game server stored before it checked them is drawn at the
// nearest edge. The renderer draws by it and the item studio edits and saves
// what it gives, so the studio shows and sends what the pet wears on screen.
//   itemWithinRanges({ item_id: 'santa_hat', x: 120, y: 15 }).x === 95
import { finiteOr } from './packLoaders';
import type { EquippedItem, ItemRange } from './packTypes';
import { ITEM_POSITION_RANGE, ITEM_ROTATION_RANGE, ITEM_SCALE_RANGE, ITEM_Z_RANGE } from './packTypes';

/** A worn item with every number it is drawn with; `z` is absent where the catalog's default layer applies. */
export interface ItemInRanges extends EquippedItem {
  scale: number;
  rotation: number;
  flip_x: boolean;
}

/** The value limited to the range. */
export function withinRange(value: number, [low, high]: ItemRange): number {
  return Math.min(high, Math.max(low, value));
}

/** The item's numbers within their ranges; one that is missing or no number takes its default (centre, size 1, upright). */
export function itemWithinRanges(item: EquippedItem): ItemInRanges {
  const placed: ItemInRanges = {
    item_id: item.item_id,
    x: withinRange(finiteOr(item.x, 50), ITEM_POSITION_RANGE),
    y: withinRange(finiteOr(item.y, 50), ITEM_POSITION_RANGE),
    scale: withinRange(finiteOr(item.scale, 1), ITEM_SCALE_RANGE),
    rotation: withinRange(finiteOr(item.rotation, 0), ITEM_ROTATION_RANGE),
    flip_x: item.flip_x === true,
  };
  const z = finiteOr(item.z, Number.NaN);
  if (!Number.isNaN(z)) placed.z = withinRange(Math.round(z), ITEM_Z_RANGE);
  return placed;
}
