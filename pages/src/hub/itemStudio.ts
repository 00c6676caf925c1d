// The item studio inside the appearance tab: its working copy of the run's
// worn items (kept while edits are unsaved) and its rendering. The rendering
// and the controls are not built yet; adopting a shown run's items is.
import type { EquippedItem, Run } from '../shared';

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

/** Wires the preview's pointer handlers and the card's controls; called once at start-up. */
export function bindItemStudio(): void {
  // filled in with the item studio
}

/** Brings the preview, chips and tune panel up to date; callers usually do not wait. */
export async function renderItemStudio(): Promise<void> {
  // filled in with the item studio
}

/** Follows a shown run while nothing is unsaved, then refreshes the studio. */
export function adoptRunItems(run: Run): void {
  if (!itemStudio.itemsDirty) {
    const items = Array.isArray(run.equipped_items) ? run.equipped_items : [];
    itemStudio.workingItems = items.map((item) => ({ ...item }));
    const ids = itemStudio.workingItems.map((item) => item.item_id);
    const selected = itemStudio.selectedItemId;
    if (selected === null || !ids.includes(selected)) itemStudio.selectedItemId = ids[0] ?? null;
  }
  void renderItemStudio();
}
