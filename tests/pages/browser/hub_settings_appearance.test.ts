// The hub's appearance tab: each change saved and announced with only its
// members, the native save 150 ms after the last step, labels from stored
// values, the monitor list and the tray's ghost toggle.
import { describe, expect, it } from 'vitest';
import { unusedAddress } from './gameServer';
import type { Hub, HubOptions } from './hubHarness';
import { useHubSuite } from './hubSuite';
import { nativeReplies, type NativeReplies } from './nativeReplies';


const MONITORS = [
  { device_name: '\\\\.\\DISPLAY1', is_primary: true, width: 2560, height: 1440, work_rect: [0, 0, 2560, 1400], monitor_rect: [0, 0, 2560, 1440] },
  { device_name: '\\\\.\\DISPLAY2', is_primary: false, width: 1920, height: 1080, work_rect: [2560, 0, 4480, 1040], monitor_rect: [2560, 0, 4480, 1080] },
];

// The appearance tab needs no game server; the hub's loads fail quietly.
const suite = useHubSuite({ gameServer: 'none' });

async function appearanceHub(config: Record<string, unknown> = {}, replies: NativeReplies = {}, extra: Partial<HubOptions> = {}): Promise<Hub> {
  const hub = await suite.open({
    config: { apiBaseUrl: await unusedAddress(), ...config },
    beforeLoad: nativeReplies(replies),
    ...extra,
  });
  // The settings wiring ends with the first hit-debug query; the appearance handlers are bound before it.
  await expect.poll(async () => (await hub.invokes('get_hit_debug')).length).toBeGreaterThan(0);
  await hub.page.click('.tab[data-tab="appearance"]');
  return hub;
}

async function configUpdates(hub: Hub, from: number): Promise<unknown[]> {
  return (await hub.emits('config-updated')).slice(from).map((e) => e.payload);
}

describe('slider drag', () => {
  it('announces every step and saves natively once, 150 ms after the last step', async () => {
    const hub = await appearanceHub({}, {}, { fakeClock: true });
    await expect.poll(() => hub.text('#scaleLabel')).toBe('100 %');
    const emitted = (await hub.emits('config-updated')).length;
    const saves = (await hub.invokes('save_config_store')).length;
    const steps = [95, 90, 85, 80, 75, 70, 65];
    for (const value of steps) {
      await hub.page.evaluate((v) => {
        const slider = document.getElementById('scaleSlider') as HTMLInputElement;
        slider.value = String(v);
        slider.dispatchEvent(new Event('input', { bubbles: true }));
      }, value);
      await hub.page.clock.runFor(100);
    }
    await expect.poll(() => configUpdates(hub, emitted)).toEqual(steps.map((v) => ({ scale: v / 100 })));
    expect(await hub.text('#scaleLabel')).toBe('65 %');
    expect((await hub.invokes('save_config_store')).length).toBe(saves);
    await hub.page.clock.runFor(40);
    expect((await hub.invokes('save_config_store')).length).toBe(saves);
    await hub.page.clock.runFor(20);
    await expect.poll(async () => (await hub.invokes('save_config_store')).length).toBe(saves + 1);
    const native = JSON.parse(String((await hub.invokes('save_config_store')).at(-1)?.args.configJson)) as Record<string, unknown>;
    expect(native.scale).toBe(0.65);
    await hub.close();
  });
});

describe('presets and boxes', () => {
  it('sends only the preset member, and the sound box its inverted member', async () => {
    const hub = await appearanceHub();
    const emitted = (await hub.emits('config-updated')).length;
    await hub.page.click('button.size-preset:text("Klein (65 %)")');
    await hub.page.click('button.size-preset:text("Normal (100 %)")');
    await hub.page.click('button.opacity-preset:text("35 %")');
    await hub.page.selectOption('#dockEdgeSelect', 'top');
    await hub.page.click('#soundEnabledCheck');
    await hub.page.click('#soundEnabledCheck');
    await expect.poll(() => configUpdates(hub, emitted)).toEqual([
      { scale: 0.65 },
      { scale: 1 },
      { opacity: 0.35 },
      { dockEdge: 'top' },
      { muted: false },
      { muted: true },
    ]);
    expect(await hub.text('#opacityLabel')).toBe('35 %');
    const stored = await hub.page.evaluate(() => JSON.parse(localStorage.getItem('vesk_app_config_v1') ?? '{}') as Record<string, unknown>);
    expect([stored.scale, stored.opacity, stored.dockEdge, stored.muted]).toEqual([1, 0.35, 'top', true]);
    await hub.close();
  });

  it('ticks the ghost box when the tray toggles ghost mode', async () => {
    const hub = await appearanceHub();
    expect(await hub.page.isChecked('#ghostModeCheck')).toBe(false);
    await hub.fire('config-updated', { ghostMode: true });
    await expect.poll(() => hub.page.isChecked('#ghostModeCheck')).toBe(true);
    await hub.fire('config-updated', { hideGuests: true, ghostMode: false });
    await expect.poll(() => hub.page.isChecked('#ghostModeCheck')).toBe(false);
    expect(await hub.page.isChecked('#hideGuestsCheck')).toBe(true);
    await hub.close();
  });
});

describe('labels and the monitor list', () => {
  it('shows stored values, keeps a vanished monitor stored and lists the monitors', async () => {
    const hub = await appearanceHub(
      { offsetY: 400, scale: 0.67, posXPercent: 42.6, ghostOpacity: 0.5, targetMonitor: '\\\\.\\DISPLAY9' },
      { get_monitors: { ok: MONITORS } },
    );
    await expect.poll(() => hub.page.locator('#targetMonitorSelect option').allTextContents()).toEqual([
      'Hauptmonitor (Standard)',
      'Monitor 1 (Hauptanzeige · 2560×1440)',
      'Monitor 2 (1920×1080)',
    ]);
    expect(await hub.page.inputValue('#targetMonitorSelect')).toBe('primary');
    expect(await hub.text('#offsetYLabel')).toBe('400 px');
    expect(await hub.page.inputValue('#offsetYSlider')).toBe('320');
    expect(await hub.text('#scaleLabel')).toBe('67 %');
    expect(await hub.page.inputValue('#scaleSlider')).toBe('65');
    expect(await hub.text('#posXLabel')).toBe('43 %');
    expect(await hub.text('#ghostOpacityLabel')).toBe('50 %');
    const stored = await hub.page.evaluate(() => JSON.parse(localStorage.getItem('vesk_app_config_v1') ?? '{}') as Record<string, unknown>);
    expect(stored.targetMonitor).toBe('\\\\.\\DISPLAY9');

    const emitted = (await hub.emits('config-updated')).length;
    await hub.page.selectOption('#targetMonitorSelect', '\\\\.\\DISPLAY2');
    await expect.poll(() => configUpdates(hub, emitted)).toEqual([{ targetMonitor: '\\\\.\\DISPLAY2' }]);
    await hub.close();
  });

  it('offers only the primary monitor when the list cannot be read', async () => {
    const hub = await appearanceHub({}, { get_monitors: { err: 'kaputt' } });
    await expect.poll(async () => (await hub.invokes('get_monitors')).length).toBe(1);
    expect(await hub.page.locator('#targetMonitorSelect option').allTextContents()).toEqual(['Hauptmonitor (Standard)']);
    await hub.close();
  });
});
