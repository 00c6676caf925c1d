// The appearance tab: monitor, edge, position, distance, size, opacity, ghost
// mode, guest visibility and sound. Every change is saved at once and
// announced with config-updated holding only the changed members.
//   await applyConfigChange({ scale: 0.65 });
import {
  CONFIG_SWITCHES,
  emit,
  invoke,
  keyValueFor,
  loadConfig,
  loadOfflineQueue,
  playSound,
  resumeAudio,
  saveConfig,
  switchShowsOn,
  type AppConfig,
  type MonitorEntry,
  type ObsProfile,
  type ObsProfiles,
} from '../shared';
import { byId, setText } from './dom';

const PRIMARY = 'primary';
const PRIMARY_TEXT = 'Hauptmonitor (Standard)';

/** The ten browser-source boxes of the settings tab: element id, profile and member. */
export const OBS_PROFILE_BOXES: ReadonlyArray<readonly [string, keyof ObsProfiles, keyof ObsProfile]> = [
  ['obsIngameName', 'ingame', 'showNameLevel'],
  ['obsIngameGuests', 'ingame', 'showGuests'],
  ['obsIngamePermGuests', 'ingame', 'permanentGuests'],
  ['obsIngameLikes', 'ingame', 'showMailboxLikes'],
  ['obsIngameText', 'ingame', 'showMailboxText'],
  ['obsChatName', 'chat', 'showNameLevel'],
  ['obsChatGuests', 'chat', 'showGuests'],
  ['obsChatPermGuests', 'chat', 'permanentGuests'],
  ['obsChatLikes', 'chat', 'showMailboxLikes'],
  ['obsChatText', 'chat', 'showMailboxText'],
];

function input(id: string): HTMLInputElement | null {
  return byId<HTMLInputElement>(id);
}

function setChecked(id: string, checked: boolean): void {
  const box = input(id);
  if (box) box.checked = checked;
}

function setValue(id: string, value: string): void {
  const control = byId<HTMLInputElement | HTMLSelectElement>(id);
  if (control) control.value = value;
}

/** Selects the option with the wanted value, or "primary" when none has it. */
function selectMonitor(select: HTMLSelectElement, wanted: string): void {
  const has = Array.from(select.options).some((option) => option.value === wanted);
  select.value = has ? wanted : PRIMARY;
}

function percentOf(factor: unknown): number {
  return Math.round(Number(factor) * 100);
}

/** The settings tab's line with the number of actions waiting in the offline queue now. */
export function fillOfflineQueueInfo(): void {
  if (byId('offlineQueueInfo')) {
    setText('offlineQueueInfo', `Offline-Queue: ${loadOfflineQueue().length} wartende Aktion(en)`);
  }
}

/** Sets every configuration control of the hub (both tabs) from the record. */
export function fillConfigControls(config: AppConfig): void {
  const monitor = byId<HTMLSelectElement>('targetMonitorSelect');
  if (monitor) selectMonitor(monitor, config.targetMonitor || PRIMARY);
  setValue('dockEdgeSelect', String(config.dockEdge));
  setChecked('upsideDownCheck', config.upsideDown === true);

  const posX = Math.round(Number(config.posXPercent));
  setValue('posXSlider', String(posX));
  setText('posXLabel', `${posX} %`);
  setValue('offsetYSlider', String(config.offsetY));
  setText('offsetYLabel', `${config.offsetY} px`);
  for (const [name, member] of [
    ['scale', 'scale'],
    ['opacity', 'opacity'],
    ['ghostOpacity', 'ghostOpacity'],
  ] as const) {
    const percent = percentOf(config[member]);
    setValue(`${name}Slider`, String(percent));
    setText(`${name}Label`, `${percent} %`);
  }

  for (const row of CONFIG_SWITCHES) {
    if (row.hubBox !== null) setChecked(row.hubBox, switchShowsOn(row, config[row.key]));
  }

  fillOfflineQueueInfo();
  for (const [id, profile, member] of OBS_PROFILE_BOXES) {
    setChecked(id, config.obsProfiles?.[profile]?.[member] === true);
  }
}

/** Saves the changed members, refills the controls and announces exactly these members. */
export async function applyConfigChange(changes: Partial<AppConfig>): Promise<void> {
  const saved = saveConfig({ ...loadConfig(), ...changes });
  fillConfigControls(saved);
  try {
    await emit('config-updated', changes);
  } catch (err) {
    invoke('append_diag_log', { msg: `HUB emit error: ${String(err)}` }).catch(() => undefined);
  }
}

function onInput(id: string, event: 'input' | 'change', changes: (el: HTMLInputElement) => Partial<AppConfig>): void {
  const el = input(id);
  el?.addEventListener(event, () => {
    void applyConfigChange(changes(el));
  });
}

/** A preset button's number from its data attribute; 1 when missing. */
function presetValue(button: HTMLElement, attribute: string): number {
  const text = button.getAttribute(attribute);
  return text === null ? 1 : Number(text);
}

function bindPresets(className: string, attribute: string, member: 'scale' | 'opacity'): void {
  for (const button of document.querySelectorAll<HTMLElement>(`.${className}`)) {
    button.addEventListener('click', () => {
      void applyConfigChange({ [member]: presetValue(button, attribute) });
    });
  }
}

/** The switches' boxes; ticking the sound box also wakes the audio and plays a pat. */
function bindSwitchBoxes(): void {
  for (const row of CONFIG_SWITCHES) {
    const box = row.hubBox === null ? null : input(row.hubBox);
    const sound = row.key === 'muted';
    box?.addEventListener('change', () => {
      if (sound) resumeAudio();
      void applyConfigChange({ [row.key]: keyValueFor(row, box.checked) }).then(() => {
        if (sound && box.checked) playSound('pat');
      });
    });
  }
}

/** Attaches the handlers of the appearance controls; called once at start-up. */
export function bindAppearanceControls(): void {
  const monitor = byId<HTMLSelectElement>('targetMonitorSelect');
  monitor?.addEventListener('change', () => {
    void applyConfigChange({ targetMonitor: monitor.value || PRIMARY });
  });
  const edge = byId<HTMLSelectElement>('dockEdgeSelect');
  edge?.addEventListener('change', () => {
    void applyConfigChange({ dockEdge: edge.value });
  });
  onInput('upsideDownCheck', 'change', (el) => ({ upsideDown: el.checked }));
  onInput('posXSlider', 'input', (el) => ({ posXPercent: Number(el.value) }));
  onInput('offsetYSlider', 'input', (el) => ({ offsetY: Number(el.value) }));
  onInput('scaleSlider', 'input', (el) => ({ scale: Number(el.value) / 100 }));
  bindPresets('size-preset', 'data-scale', 'scale');
  onInput('opacitySlider', 'input', (el) => ({ opacity: Number(el.value) / 100 }));
  bindPresets('opacity-preset', 'data-opacity', 'opacity');
  onInput('ghostOpacitySlider', 'input', (el) => ({ ghostOpacity: Number(el.value) / 100 }));
  bindSwitchBoxes();
}

function monitorOption(value: string, text: string): HTMLOptionElement {
  const option = document.createElement('option');
  option.value = value;
  option.textContent = text;
  return option;
}

/** The option text of the monitor at index i of the list. */
export function monitorLabel(monitor: MonitorEntry, index: number): string {
  const mark = monitor.is_primary ? 'Hauptanzeige · ' : '';
  return `Monitor ${index + 1} (${mark}${monitor.width}×${monitor.height})`;
}

/** Fills the monitor select from the native monitor list; never rejects. */
export async function loadMonitors(): Promise<void> {
  const select = byId<HTMLSelectElement>('targetMonitorSelect');
  if (!select) return;
  let monitors: MonitorEntry[];
  try {
    const reply = await invoke('get_monitors');
    monitors = Array.isArray(reply) ? reply : [];
  } catch {
    return;
  }
  const wanted = loadConfig().targetMonitor || PRIMARY;
  select.replaceChildren(monitorOption(PRIMARY, PRIMARY_TEXT));
  monitors.forEach((monitor, index) => {
    select.append(monitorOption(String(monitor.device_name), monitorLabel(monitor, index)));
  });
  selectMonitor(select, wanted);
}
