// The appearance tab (position, size, transparency) — not built yet. The hub's
// start-up and its config events already call these; each does nothing yet.
import type { AppConfig } from '../shared';

/** Attaches the handlers of the appearance controls; called once at start-up. */
export function bindAppearanceControls(): void {
  // filled in with the appearance tab
}

/** Sets every configuration control of the hub (both tabs) from the record. */
export function fillConfigControls(config: AppConfig): void {
  void config; // filled in with the appearance tab
}

/** Fills the monitor select from the native monitor list; never rejects. */
export async function loadMonitors(): Promise<void> {
  // filled in with the appearance tab
}
