// The item studio's arithmetic: two-decimal rounding with halves up, default
// placement of a catalog item on an anchor, and which worn item a pointer
// press picks. Plain functions without page state.
//   clampRound2(0.855, 0.25, 1.5) === 0.86
import type { Anchor, CatalogItem, EquippedItem } from '../shared';
import { ITEM_POSITION_RANGE, ITEM_ROTATION_RANGE, ITEM_SCALE_RANGE, ITEM_Z_RANGE, withinRange } from '../shared';

/** Limits the value to [min, max], then rounds to two decimals, halves towards the larger number. */
export function clampRound2(value: number, min: number, max: number): number {
  const limited = Number.isNaN(value) ? min : Math.min(max, Math.max(min, value));
  // Shift the decimal point in the number's shortest text form, so 0.855 is
  // rounded as 85.5 and not as the binary 85.49999….
  const [mantissa, exponent = '0'] = String(limited).split('e');
  const hundredths = Math.round(Number(`${mantissa}e${Number(exponent) + 2}`));
  const [m2, e2 = '0'] = String(hundredths).split('e');
  return Number(`${m2}e${Number(e2) - 2}`);
}

function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

/** The point an item goes to when no manifest could be loaded. */
export function fallbackAnchor(item: CatalogItem): Anchor {
  return { x: 50, y: 15, z: item.default_z, scale: 1 };
}

/** A new worn item for a catalog item at the given anchor. */
export function placeOnAnchor(item: CatalogItem, anchor: Anchor): EquippedItem {
  const scale = (finite(anchor.scale) ?? 1) * (finite(item.default_scale) ?? 1);
  const z = finite(anchor.z) ?? finite(item.default_z) ?? 12;
  return {
    item_id: item.id,
    x: clampRound2(Number(anchor.x), ...ITEM_POSITION_RANGE),
    y: clampRound2(Number(anchor.y), ...ITEM_POSITION_RANGE),
    scale: clampRound2(scale, ...ITEM_SCALE_RANGE),
    rotation: clampRound2(finite(item.default_rotation) ?? 0, ...ITEM_ROTATION_RANGE),
    z: withinRange(Math.round(z), ITEM_Z_RANGE),
    flip_x: false,
  };
}

/** Radius within which a press keeps dragging the selected item. */
export const KEEP_SELECTED_RADIUS = 26;
/** A press must lie closer than this to pick another item. */
export const PICK_RADIUS = 22;

function distance(item: EquippedItem, x: number, y: number): number {
  return Math.hypot(Number(item.x) - x, Number(item.y) - y);
}

/** The selection after a press at (x, y), in percent of the preview box. */
export function selectionAfterPress(
  items: readonly EquippedItem[],
  selectedId: string | null,
  x: number,
  y: number,
): string | null {
  const selected = items.find((item) => item.item_id === selectedId);
  if (selected && distance(selected, x, y) <= KEEP_SELECTED_RADIUS) return selectedId;
  let nearest: EquippedItem | undefined;
  let nearestDistance = Infinity;
  for (const item of items) {
    const d = distance(item, x, y);
    if (d < nearestDistance) {
      nearest = item;
      nearestDistance = d;
    }
  }
  if (nearest && nearest.item_id !== selectedId && nearestDistance < PICK_RADIUS) return nearest.item_id;
  return selectedId;
}
