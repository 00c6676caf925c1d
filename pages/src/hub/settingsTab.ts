// The settings tab (server address, privacy, autostart, version and updates,
// browser-source profiles, hit-debug line, recovery) — not built yet. The
// hub's start-up already calls these hooks in their places; the two native
// events of this tab are registered here in their order.
import type { AppConfig } from '../shared';
import { byId } from './dom';
import { listenDuringStart } from './shellEvents';
import { activateTab } from './tabs';

/** Start-up: the server field and the two browser-source addresses from the config. */
export function fillSettingsFields(config: AppConfig): void {
  void config; // filled in with the settings tab
}

/** Sets the autostart box, as the tray's toggle reports it. */
export function setAutostartBox(enabled: boolean): void {
  const box = byId<HTMLInputElement>('autostartCheck');
  if (box) box.checked = enabled;
}

/** Checks for an update and shows the result; never rejects. */
export async function runUpdateCheck(): Promise<void> {
  // filled in with the settings tab
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

/**
 * Start-up wiring of the tab, in this order: profile check boxes, copy buttons,
 * autostart state (awaited) and its handler, the autostart-updated listener,
 * the version line (awaited), the update buttons, the trigger-update-check
 * listener, the hit-debug line.
 */
export async function startSettingsTab(): Promise<void> {
  // profile check boxes, copy buttons, autostart state and handler: filled in with the settings tab
  await listenDuringStart('autostart-updated', (payload) => {
    if (isRecord(payload) && typeof payload.enabled === 'boolean') setAutostartBox(payload.enabled);
  });
  // version line, update buttons: filled in with the settings tab
  await listenDuringStart('trigger-update-check', () => {
    activateTab('settings');
    void runUpdateCheck();
  });
  // hit-debug line and its 1000 ms refresh: filled in with the settings tab
}

/** The save, recovery-display and recovery buttons; attached after the first load. */
export function bindSettingsButtons(): void {
  // filled in with the settings tab
}
