// The settings tab's wiring: server field and browser-source addresses, the
// ten profile boxes, copy buttons, start with the system, version and update
// buttons, the hit-debug line, and (after the first load) save and recovery.
import { invoke, loadConfig, OFFLINE_QUEUE_KEY, type AppConfig, type ObsProfile, type ObsProfiles } from '../shared';
import { applyConfigChange, fillOfflineQueueInfo, OBS_PROFILE_BOXES } from './appearance';
import { byId, onChange, onClick, setText } from './dom';
import { startHitDebugRefresh } from './hitDebug';
import { recoverRun, toggleRecoverySecret } from './recovery';
import { onSend, sendOnce } from './sending';
import { saveSettings } from './settingsSave';
import { listenDuringStart } from './shellEvents';
import { activateTab } from './tabs';
import { errorMessage, toast } from './toast';
import { fillVersionLine, installUpdate, runUpdateCheck } from './updates';

export { runUpdateCheck } from './updates';

const UPDATE_CHECK_KEY = 'updateCheck';

/** The browser-source address of a profile at the configured port. */
export function obsUrl(port: unknown, profile: keyof ObsProfiles): string {
  return `http://127.0.0.1:${String(port)}/obs?profile=${profile}`;
}

/**
 * The autostart box's text for the system the hub runs on: Windows keeps a
 * registry value, other systems an autostart entry started at log-in.
 */
export function autostartLabel(platform: string): string {
  return /^win/i.test(platform)
    ? 'Mit Windows starten (Autostart in Registry)'
    : 'Beim Anmelden starten (Autostart-Eintrag)';
}

/** Start-up: the server field, the two browser-source addresses and the autostart box's text. */
export function fillSettingsFields(config: AppConfig): void {
  const field = byId<HTMLInputElement>('apiUrlInput');
  if (field) field.value = config.apiBaseUrl;
  setText('obsUrlIngame', obsUrl(config.obsLocalPort, 'ingame'));
  setText('obsUrlChat', obsUrl(config.obsLocalPort, 'chat'));
  setText('autostartLabel', autostartLabel(navigator.platform));
}

/**
 * Keeps the offline-queue line true while it can be seen: the overlay fills
 * and empties the queue in the storage both pages share, and the other page's
 * writes arrive as storage events.
 */
function followOfflineQueue(): void {
  window.addEventListener('storage', (event) => {
    if (event.key === OFFLINE_QUEUE_KEY || event.key === null) fillOfflineQueueInfo();
  });
}

/** Sets the autostart box, as the tray's toggle reports it. */
export function setAutostartBox(enabled: boolean): void {
  const box = byId<HTMLInputElement>('autostartCheck');
  if (box) box.checked = enabled;
}

/** Changes some members of one browser-source profile; config-updated carries both profiles. */
export async function updateObsProfile(profile: keyof ObsProfiles, changed: Partial<ObsProfile>): Promise<void> {
  const profiles = loadConfig().obsProfiles;
  const next: ObsProfiles = { ...profiles, [profile]: { ...profiles[profile], ...changed } };
  await applyConfigChange({ obsProfiles: next });
  toast(`OBS-Profil „${profile}“ aktualisiert.`);
}

function bindObsCheckbox(id: string, profile: keyof ObsProfiles, member: keyof ObsProfile): void {
  const box = byId<HTMLInputElement>(id);
  box?.addEventListener('change', () => {
    void updateObsProfile(profile, { [member]: box.checked });
  });
}

function bindCopyButton(buttonId: string, addressId: string, message: string): void {
  onClick(buttonId, async () => {
    try {
      await navigator.clipboard.writeText(byId(addressId)?.textContent ?? '');
      toast(message);
    } catch {
      // a refused clipboard shows nothing
    }
  });
}

async function readAutostart(): Promise<void> {
  try {
    setAutostartBox((await invoke('get_autostart')) === true);
  } catch {
    // the box stays as it is
  }
}

async function onAutostartChange(): Promise<void> {
  const enabled = byId<HTMLInputElement>('autostartCheck')?.checked === true;
  try {
    await invoke('set_autostart', { enabled });
    toast(enabled ? 'Autostart aktiviert.' : 'Autostart deaktiviert.');
  } catch (err) {
    toast(`Autostart-Fehler: ${errorMessage(err)}`);
  }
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
  followOfflineQueue();
  for (const [id, profile, member] of OBS_PROFILE_BOXES) bindObsCheckbox(id, profile, member);
  bindCopyButton('btnCopyObsIngame', 'obsUrlIngame', 'In-Game OBS-URL kopiert!');
  bindCopyButton('btnCopyObsChat', 'obsUrlChat', 'Just-Chatting OBS-URL kopiert!');
  await readAutostart();
  onChange('autostartCheck', onAutostartChange);
  await listenDuringStart('autostart-updated', (payload) => {
    if (isRecord(payload) && typeof payload.enabled === 'boolean') setAutostartBox(payload.enabled);
  });
  await fillVersionLine();
  onSend('btnCheckUpdate', UPDATE_CHECK_KEY, runUpdateCheck);
  onSend('btnInstallUpdate', 'updateInstall', installUpdate);
  await listenDuringStart('trigger-update-check', () => {
    activateTab('settings');
    void sendOnce(UPDATE_CHECK_KEY, runUpdateCheck);
  });
  startHitDebugRefresh();
}

/** The save, recovery-display and recovery buttons; attached after the first load. */
export function bindSettingsButtons(): void {
  onSend('btnSaveSettings', 'settings', saveSettings);
  onClick('btnToggleRecovery', toggleRecoverySecret);
  onSend('btnRecoverRun', 'recover', recoverRun);
}
