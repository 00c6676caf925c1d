// Formats of a sprite pack's manifest, the item catalog and a worn item.

export interface Anchor {
  x: number;
  y: number;
  z?: number;
  scale?: number;
}

export interface PackLayer {
  id: string;
  file?: string;
  files?: { open?: string; closed?: string };
  tintable?: boolean;
  z: number;
}

export interface ColorVariant {
  label?: string;
  filter?: string;
  accent?: string;
  sprite_file?: string;
  anchors?: Record<string, Anchor>;
}

export interface PackManifest {
  pack_id: string;
  name: string;
  renderer: string;
  box_size: number;
  egg_file: string;
  anchors?: Record<string, Anchor>;
  layers: PackLayer[];
  color_variants: Record<string, ColorVariant>;
}

export interface CatalogItem {
  id: string;
  name: string;
  file: string;
  default_anchor: string;
  default_scale?: number;
  default_rotation?: number;
  default_z?: number;
}

export interface ItemCatalog {
  version: number;
  max_equipped: number;
  items: CatalogItem[];
}

export interface EquippedItem {
  item_id: string;
  x: number;
  y: number;
  scale?: number;
  rotation?: number;
  z?: number;
  flip_x?: boolean;
}

/** Lowest and highest value of one of a worn item's numbers. */
export type ItemRange = readonly [low: number, high: number];

// What the item studio writes and the game server keeps (server/item_ranges.h;
// tests/pages/unit/itemRanges.test.ts holds the two alike); the renderer
// draws a stored number beyond them at the nearest edge.
export const ITEM_POSITION_RANGE: ItemRange = [5, 95];
export const ITEM_SCALE_RANGE: ItemRange = [0.25, 1.5];
export const ITEM_ROTATION_RANGE: ItemRange = [-180, 180];
export const ITEM_Z_RANGE: ItemRange = [0, 25];
