// The item studio inside the appearance tab: a working copy of the run's worn
// items (kept while edits are unsaved), the live preview, the catalog chips,
// the tune panel, pointer dragging and saving to the run.
//   bindItemStudio(); void renderItemStudio();
import {
  api,
  AvatarRenderer,
  emit,
  getItemCatalog,
  getManifest,
  ITEM_POSITION_RANGE,
  ITEM_ROTATION_RANGE,
  ITEM_SCALE_RANGE,
  itemFileUrl,
  itemWithinRanges,
  loadConfig,
  resolveAnchor,
  saveLastRun,
  type CatalogItem,
  type EquippedItem,
  type ItemCatalog,
  type Run,
} from '../shared';
import { byId, onChange, onClick, setText } from './dom';
import { clampRound2, fallbackAnchor, placeOnAnchor, selectionAfterPress } from './itemPlacement';
import { onSend } from './sending';
import { hubState } from './state';
import { errorMessage, toast } from './toast';

export { clampRound2 } from './itemPlacement';

export interface ItemStudioState {
  /** The working list differs from what was last loaded or saved. */
  itemsDirty: boolean;
  workingItems: EquippedItem[];
  selectedItemId: string | null;
}

export const itemStudio: ItemStudioState = {
  itemsDirty: false,
  workingItems: [],
  selectedItemId: null,
};

const PREVIEW_SIZE_PX = 224;
const DEFAULT_LIMIT = 6;
const DEFAULT_VARIANT = 'alpha-violet';
const Z_OPTIONS = [14, 12, 2, 0];

let previewRenderer: AvatarRenderer | null = null;
let catalog: ItemCatalog | null = null;
let dragging = false;

function previewPet(): { packId: string; variant: string } {
  const run = hubState.currentRun;
  return {
    packId: run?.pack_id || loadConfig().defaultPackId,
    variant: run?.color_variant || DEFAULT_VARIANT,
  };
}

function itemLimit(): number {
  const max = catalog?.max_equipped;
  return typeof max === 'number' && max > 0 ? max : DEFAULT_LIMIT;
}

function selectedItem(): EquippedItem | undefined {
  const id = itemStudio.selectedItemId;
  return id === null ? undefined : itemStudio.workingItems.find((item) => item.item_id === id);
}

function isWorn(id: string): boolean {
  return itemStudio.workingItems.some((item) => item.item_id === id);
}

function coordsText(item: EquippedItem): string {
  return `X ${Math.round(item.x)}% · Y ${Math.round(item.y)}%`;
}

/** A new worn item for a catalog item, at its default anchor on the pet the hub shows. */
export async function defaultItemPlacement(item: CatalogItem): Promise<EquippedItem> {
  const { packId, variant } = previewPet();
  let anchor = fallbackAnchor(item);
  try {
    anchor = resolveAnchor(await getManifest(packId), variant, item.default_anchor);
  } catch {
    // no manifest: the fallback point
  }
  return placeOnAnchor(item, anchor);
}

function chip(entry: CatalogItem): HTMLButtonElement {
  const worn = isWorn(entry.id);
  const button = document.createElement('button');
  button.type = 'button';
  button.className = 'item-chip';
  button.dataset.itemId = entry.id;
  if (worn) button.classList.add('equipped');
  if (entry.id === itemStudio.selectedItemId) button.classList.add('selected');
  const img = document.createElement('img');
  img.src = itemFileUrl(entry.file);
  img.alt = entry.name;
  const text = document.createElement('span');
  text.textContent = worn ? `${entry.name} ✓` : entry.name;
  button.append(img, text);
  button.addEventListener('click', () => void onChipClick(entry));
  return button;
}

async function onChipClick(entry: CatalogItem): Promise<void> {
  if (isWorn(entry.id)) {
    if (itemStudio.selectedItemId === entry.id) return;
    itemStudio.selectedItemId = entry.id;
    await renderItemStudio();
    return;
  }
  const limit = itemLimit();
  if (itemStudio.workingItems.length >= limit) {
    toast(`Maximal ${limit} Accessoires gleichzeitig möglich.`);
    return;
  }
  const placed = await defaultItemPlacement(entry);
  itemStudio.workingItems.push(placed);
  itemStudio.selectedItemId = placed.item_id;
  itemStudio.itemsDirty = true;
  await renderItemStudio();
}

function fillTunePanel(item: EquippedItem): void {
  const entry = catalog?.items.find((c) => c.id === item.item_id);
  setText('selectedItemName', entry ? entry.name : item.item_id);
  setText('selectedItemCoords', coordsText(item));
  const scale = Math.round((typeof item.scale === 'number' ? item.scale : 1) * 100);
  const scaleSlider = byId<HTMLInputElement>('itemScaleSlider');
  if (scaleSlider) scaleSlider.value = String(scale);
  setText('itemScaleLabel', `${scale} %`);
  const rotation = Math.round(typeof item.rotation === 'number' ? item.rotation : 0);
  const rotSlider = byId<HTMLInputElement>('itemRotSlider');
  if (rotSlider) rotSlider.value = String(rotation);
  setText('itemRotLabel', `${rotation}°`);
  const z = typeof item.z === 'number' ? item.z : 12;
  const zSelect = byId<HTMLSelectElement>('itemZSelect');
  if (zSelect) zSelect.value = String(Z_OPTIONS.includes(z) ? z : 12);
  const flip = byId<HTMLInputElement>('itemFlipXCheck');
  if (flip) flip.checked = item.flip_x === true;
}

/** Brings the preview, chips and tune panel up to date; callers usually do not wait. */
export async function renderItemStudio(): Promise<void> {
  const box = byId('itemPreviewBox');
  const chips = byId('itemCatalogList');
  const panel = byId('itemTunePanel');
  if (!box || !chips || !panel) return;
  if (!previewRenderer) {
    previewRenderer = new AvatarRenderer(box);
    previewRenderer.setSize(PREVIEW_SIZE_PX);
    previewRenderer.setOrientation('right', false);
  }
  if (!catalog) catalog = await getItemCatalog();
  const preview = previewRenderer;
  preview.setSuitcase(byId<HTMLInputElement>('previewSuitcaseCheck')?.checked === true);
  preview.setSelectedItem(itemStudio.selectedItemId);
  preview.setItems(itemStudio.workingItems);
  const { packId, variant } = previewPet();
  try {
    await preview.render(packId, variant, 'idle');
  } catch {
    return;
  }
  chips.replaceChildren(...catalog.items.map(chip));
  const item = selectedItem();
  panel.classList.toggle('hidden', !item);
  if (item) fillTunePanel(item);
}

function hasItemId(item: unknown): item is EquippedItem {
  if (typeof item !== 'object' || item === null) return false;
  const id: unknown = (item as EquippedItem).item_id;
  return typeof id === 'string' && id !== '';
}

/**
 * The run's worn items as the pet wears them on screen: a number stored out
 * of range before the game server checked it is moved to the nearest edge,
 * as the renderer draws it, so that a save of the list is not refused for it.
 */
function storedItemsInRanges(run: Run): EquippedItem[] {
  const items: unknown[] = Array.isArray(run.equipped_items) ? run.equipped_items : [];
  return items.filter(hasItemId).map(itemWithinRanges);
}

/** Follows a shown run while nothing is unsaved, then refreshes the studio. */
export function adoptRunItems(run: Run): void {
  if (!itemStudio.itemsDirty) {
    itemStudio.workingItems = storedItemsInRanges(run);
    const ids = itemStudio.workingItems.map((item) => item.item_id);
    const selected = itemStudio.selectedItemId;
    if (selected === null || !ids.includes(selected)) itemStudio.selectedItemId = ids[0] ?? null;
  }
  void renderItemStudio();
}

/** Hands the changed working list to the preview without rebuilding the rest. */
function touchPreview(): void {
  itemStudio.itemsDirty = true;
  previewRenderer?.setItems(itemStudio.workingItems);
}

function pointerPercent(box: HTMLElement, event: PointerEvent): { x: number; y: number } | null {
  const rect = box.getBoundingClientRect();
  if (!(rect.width > 0) || !(rect.height > 0)) return null;
  return {
    x: ((event.clientX - rect.left) / rect.width) * 100,
    y: ((event.clientY - rect.top) / rect.height) * 100,
  };
}

function moveSelectedTo(box: HTMLElement, event: PointerEvent): void {
  const item = selectedItem();
  const point = pointerPercent(box, event);
  if (!item || !point) return;
  item.x = clampRound2(point.x, ...ITEM_POSITION_RANGE);
  item.y = clampRound2(point.y, ...ITEM_POSITION_RANGE);
  touchPreview();
  setText('selectedItemCoords', coordsText(item));
}

function bindPointer(box: HTMLElement): void {
  box.addEventListener('pointerdown', (event) => {
    if (event.button !== 0 || itemStudio.workingItems.length === 0) return;
    const point = pointerPercent(box, event);
    if (point) {
      const next = selectionAfterPress(itemStudio.workingItems, itemStudio.selectedItemId, point.x, point.y);
      if (next !== itemStudio.selectedItemId) {
        itemStudio.selectedItemId = next;
        void renderItemStudio();
      }
    }
    dragging = true;
    try {
      box.setPointerCapture(event.pointerId);
    } catch {
      // dragging works inside the box without the capture
    }
    moveSelectedTo(box, event);
  });
  box.addEventListener('pointermove', (event) => {
    if (dragging) moveSelectedTo(box, event);
  });
  const stop = (): void => {
    dragging = false;
  };
  box.addEventListener('pointerup', stop);
  box.addEventListener('pointercancel', stop);
}

function onSliderInput(id: string, apply: (item: EquippedItem, value: number) => void): void {
  const slider = byId<HTMLInputElement>(id);
  slider?.addEventListener('input', () => {
    const item = selectedItem();
    if (!item) return;
    apply(item, Number(slider.value));
    touchPreview();
  });
}

function bindTuneControls(): void {
  onSliderInput('itemScaleSlider', (item, value) => {
    item.scale = clampRound2(value / 100, ...ITEM_SCALE_RANGE);
    setText('itemScaleLabel', `${value} %`);
  });
  onSliderInput('itemRotSlider', (item, value) => {
    item.rotation = clampRound2(value, ...ITEM_ROTATION_RANGE);
    setText('itemRotLabel', `${value}°`);
  });
  onChange('itemZSelect', () => {
    const item = selectedItem();
    if (!item) return;
    item.z = Number(byId<HTMLSelectElement>('itemZSelect')?.value);
    touchPreview();
  });
  onChange('itemFlipXCheck', () => {
    const item = selectedItem();
    if (!item) return;
    item.flip_x = byId<HTMLInputElement>('itemFlipXCheck')?.checked === true;
    touchPreview();
  });
}

async function resetSelectedToAnchor(): Promise<void> {
  const item = selectedItem();
  const entry = item ? catalog?.items.find((c) => c.id === item.item_id) : undefined;
  if (!item || !entry) return;
  const placed = await defaultItemPlacement(entry);
  const index = itemStudio.workingItems.indexOf(item);
  if (index < 0) return;
  itemStudio.workingItems[index] = placed;
  itemStudio.itemsDirty = true;
  await renderItemStudio();
}

async function removeSelected(): Promise<void> {
  const id = itemStudio.selectedItemId;
  if (id === null) return;
  itemStudio.workingItems = itemStudio.workingItems.filter((item) => item.item_id !== id);
  itemStudio.selectedItemId = itemStudio.workingItems[0]?.item_id ?? null;
  itemStudio.itemsDirty = true;
  await renderItemStudio();
}

async function clearItems(): Promise<void> {
  itemStudio.workingItems = [];
  itemStudio.selectedItemId = null;
  itemStudio.itemsDirty = true;
  await renderItemStudio();
}

/** Saves the working list to the run and announces it with run-changed. */
export async function saveItems(): Promise<void> {
  let stored: EquippedItem[];
  try {
    const reply = await api.updateItems(itemStudio.workingItems);
    stored = Array.isArray(reply.equipped_items) ? reply.equipped_items : [];
  } catch (err) {
    toast(`Speichern fehlgeschlagen: ${errorMessage(err)}`);
    return;
  }
  itemStudio.itemsDirty = false;
  itemStudio.workingItems = stored.map((item) => ({ ...item }));
  const run = hubState.currentRun;
  if (run) {
    run.equipped_items = stored.map((item) => ({ ...item }));
    saveLastRun(run);
  }
  try {
    await emit('run-changed');
  } catch {
    // the overlay follows at its next run load
  }
  await renderItemStudio();
  toast('Accessoires gespeichert & mit Overlay/OBS synchronisiert!');
}

/** Wires the preview's pointer handlers and the card's controls; called once at start-up. */
export function bindItemStudio(): void {
  const box = byId('itemPreviewBox');
  if (box) bindPointer(box);
  bindTuneControls();
  onChange('previewSuitcaseCheck', renderItemStudio);
  onClick('btnResetItemAnchor', resetSelectedToAnchor);
  onClick('btnRemoveSelectedItem', removeSelected);
  onClick('btnClearItems', clearItems);
  onSend('btnSaveItems', 'items', saveItems);
}
