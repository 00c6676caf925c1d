// Loaders of pack manifests and the item catalog (cached per page), and the
// anchor lookup of a pack and colour variant.
//   const manifest = await getManifest('alpha-chibi');
import type { Anchor, ItemCatalog, PackManifest } from './packTypes';

const manifestCache = new Map<string, PackManifest>();
let itemCatalogCache: ItemCatalog | null = null;
let itemCatalogLoad: Promise<ItemCatalog> | null = null;

/** A pack id or file name as one path part, so a name from the server cannot leave its folder. */
export function pathPart(name: string): string {
  return encodeURIComponent(String(name));
}

export function packFileUrl(packId: string, file: string): string {
  return `/packs/${pathPart(packId)}/${pathPart(file)}`;
}

export function itemFileUrl(file: string): string {
  return `/items/${pathPart(file)}`;
}

export async function getManifest(packId: string): Promise<PackManifest> {
  const cached = manifestCache.get(packId);
  if (cached) return cached;
  const response = await fetch(packFileUrl(packId, 'manifest.json'));
  if (!response.ok) throw new Error(`Manifest für Pack '${packId}' nicht gefunden`);
  const manifest = (await response.json()) as PackManifest;
  manifestCache.set(packId, manifest);
  return manifest;
}

function emptyCatalog(): ItemCatalog {
  return { version: 1, max_equipped: 6, items: [] };
}

async function loadCatalog(): Promise<ItemCatalog> {
  try {
    const response = await fetch('/items/catalog.json');
    if (!response.ok) return emptyCatalog();
    const parsed = (await response.json()) as ItemCatalog | null;
    if (!parsed || typeof parsed !== 'object' || !Array.isArray(parsed.items)) return emptyCatalog();
    return parsed;
  } catch {
    return emptyCatalog();
  }
}

/** The item catalog, loaded once per page; the empty catalog when it cannot be loaded. */
export function getItemCatalog(): Promise<ItemCatalog> {
  if (itemCatalogCache) return Promise.resolve(itemCatalogCache);
  if (!itemCatalogLoad) {
    itemCatalogLoad = loadCatalog().then((catalog) => {
      itemCatalogCache = catalog;
      return catalog;
    });
  }
  return itemCatalogLoad;
}

const BUILT_IN_ANCHORS: Record<string, Anchor> = {
  hand: { x: 83, y: 76, z: 20, scale: 1 },
  hand_left: { x: 27, y: 76, z: 12, scale: 0.95 },
  hand_right: { x: 73, y: 76, z: 12, scale: 0.95 },
  head_top: { x: 50, y: 15, z: 12, scale: 1 },
  ear_left: { x: 28, y: 16, z: 12, scale: 0.65 },
};
const CENTRE_ANCHOR: Anchor = { x: 50, y: 50, z: 12, scale: 1 };

function own<T>(table: Record<string, T> | undefined, key: string): T | undefined {
  return table && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
}

export function resolveAnchor(manifest: PackManifest | null, colorVariant: string, key: string): Anchor {
  const variant = manifest ? own(manifest.color_variants, colorVariant) : undefined;
  return (
    own(variant?.anchors, key) ??
    own(manifest?.anchors, key) ??
    own(BUILT_IN_ANCHORS, key) ?? { ...CENTRE_ANCHOR }
  );
}

/** A number for a style, or the fallback when it is missing or not finite. */
export function finiteOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}
