// The pages' switch table and the native one (src/lib/runtime/tray_switches.h,
// read through build/linux/tests/wiring/command_probe) name the same keys with
// the same defaults and show the same ones negated, and the pages' defaults
// and stored-value rules come from their table.
import { describe, expect, it } from 'vitest';
import { defaultConfig } from '../../../pages/src/shared/store';
import { CONFIG_SWITCHES, keyValueFor, switchShowsOn } from '../../../pages/src/shared/switches';
import { readNativeProbe } from './nativeProbe';

type NativeSwitch = { key: string; default: boolean; negated: boolean };

function nativeSwitches(): NativeSwitch[] {
  return readNativeProbe<{ switches: NativeSwitch[] }>('wiring/command_probe', '[]').switches;
}

const byKey = (a: NativeSwitch, b: NativeSwitch): number => a.key.localeCompare(b.key);

describe('the switches', () => {
  it('are the native table’s keys, defaults and negations', () => {
    const pages = CONFIG_SWITCHES.map((row) => ({
      key: row.key,
      default: row.fallback,
      negated: row.sense === 'negated',
    }));
    const native = nativeSwitches();
    expect(native.length).toBeGreaterThan(0);
    expect([...pages].sort(byKey)).toEqual([...native].sort(byKey));
  });

  it('give defaultConfig its values', () => {
    const config = defaultConfig();
    for (const row of nativeSwitches()) expect([row.key, config[row.key]]).toEqual([row.key, row.default]);
  });

  it.each([
    ['ghostMode', true, true],
    ['ghostMode', false, false],
    ['ghostMode', 1, false],
    ['muted', false, true],
    ['muted', true, false],
    ['muted', null, false],
  ])('show %s stored as %s as on: %s', (key, stored, on) => {
    const row = CONFIG_SWITCHES.find((r) => r.key === key);
    expect(row).toBeDefined();
    if (!row) return;
    expect(switchShowsOn(row, stored)).toBe(on);
    if (typeof stored === 'boolean') expect(keyValueFor(row, on)).toBe(stored);
  });
});
