// The settings the tray's switches mirror, one row each: the configuration
// key, its value when a stored record lacks it, the hub's check box that
// shows it (null: the tray alone switches it) and whether switch and box
// show the key itself or its negation (sound is on while `muted` is false).
// `defaultConfig` and the appearance tab work from this table; a page test
// holds it against the native one (src/lib/runtime/tray_switches.h).
//   const on = switchShowsOn(switchRow('muted'), loadConfig().muted);
export type SwitchSense = 'asIs' | 'negated';

export interface ConfigSwitch {
  readonly key: string;
  readonly fallback: boolean;
  readonly hubBox: string | null;
  readonly sense: SwitchSense;
}

export const CONFIG_SWITCHES = [
  { key: 'ghostMode', fallback: false, hubBox: 'ghostModeCheck', sense: 'asIs' },
  { key: 'walkEnabled', fallback: false, hubBox: 'walkEnabledCheck', sense: 'asIs' },
  { key: 'sleepMode', fallback: false, hubBox: null, sense: 'asIs' },
  { key: 'hideGuests', fallback: false, hubBox: 'hideGuestsCheck', sense: 'asIs' },
  { key: 'muted', fallback: true, hubBox: 'soundEnabledCheck', sense: 'negated' },
] as const satisfies readonly ConfigSwitch[];

export type SwitchKey = (typeof CONFIG_SWITCHES)[number]['key'];
export type SwitchSettings = Record<SwitchKey, boolean>;

/** Every switch's key with its default. */
export function switchDefaults(): SwitchSettings {
  return Object.fromEntries(CONFIG_SWITCHES.map((row) => [row.key, row.fallback])) as SwitchSettings;
}

/** Whether the switch (and its box) shows on for the key's stored value; anything but a boolean shows off. */
export function switchShowsOn(row: ConfigSwitch, value: unknown): boolean {
  return row.sense === 'asIs' ? value === true : value === false;
}

/** The key's value for a switch (or box) that shows `on`. */
export function keyValueFor(row: ConfigSwitch, on: boolean): boolean {
  return row.sense === 'asIs' ? on : !on;
}
