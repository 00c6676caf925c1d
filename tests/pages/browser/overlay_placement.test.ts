// Placement and input on the overlay in Chromium against the real game
// server: hit rectangles in physical pixels, memos that move only after the
// native side accepted, drag versus click, wandering, config-updated applied
// live and ghost mode.
import { describe, expect, it } from 'vitest';
import { testConfig, type OverlayOptions, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { requestEventsDelivered } from './pageTurns';
import { pausedClock } from './pageClock';
import { hatchedRun } from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;

/** An overlay showing a hatched run live (1280 x 500 CSS px window). */
async function openLive(extraConfig: Record<string, unknown> = {}, options: OverlayOptions = {}) {
  const auth = await hatchedRun(server);
  const p = await suite.open({
    ...options,
    store: { auth, config: testConfig(server.url, extraConfig) },
  });
  await untilRunReady(p);
  return { p, auth };
}

const lastRects = async (p: OverlayTab) => {
  const sent = await p.calls('set_hit_rects');
  return sent.length ? sent[sent.length - 1].args.rects : undefined;
};
const dragging = async (p: OverlayTab) => (await p.calls('set_dragging')).map((c) => c.args.active);
const actionsSent = (p: OverlayTab) => {
  let count = 0;
  p.tab.on('request', (r) => {
    if (r.url().endsWith('/api/runs/action') && r.method() === 'POST') count += 1;
  });
  return () => count;
};

describe('hit rectangles', () => {
  it.each([
    [1, { x: 17, y: 308, width: 192, height: 192 }],
    [1.25, { x: 21, y: 385, width: 241, height: 240 }],
  ])('at pixel ratio %s the pet box is sent in whole physical pixels', async (ratio, expected) => {
    const { p } = await openLive({}, { context: { deviceScaleFactor: ratio } });
    await expect.poll(() => lastRects(p)).toEqual([expected]);
    const layout = (await p.calls('set_overlay_layout'))[0].args;
    expect(layout).toEqual({ dockEdge: 'bottom', offsetY: 0, dpr: ratio, targetMonitor: 'primary' });

    // Hovering the dock adds the hover controls, widened by ceil(6 x ratio) up and down.
    await p.tab.mouse.move(expected.x / ratio + 96, expected.y / ratio + 96);
    const margin = Math.ceil(6 * ratio);
    // After the fade the pushed rectangle matches the controls' box plus the margin.
    const controlsVsBox = async () => {
      const box = await p.tab.evaluate(() => document.getElementById('hoverControls')!.getBoundingClientRect().toJSON());
      const rects = (await lastRects(p)) as Array<Record<string, number>>;
      const c = rects[1];
      return c && {
        top: c.y - (Math.floor(box.top * ratio) - margin),
        bottom: c.y + c.height - (Math.ceil(box.bottom * ratio) + margin),
        left: c.x - Math.floor(box.left * ratio),
      };
    };
    await expect.poll(controlsVsBox).toEqual({ top: 0, bottom: 0, left: 0 });
    expect(((await lastRects(p)) as unknown[])[0]).toEqual(expected);
  });

  it('a list the native side refused is sent again by the next unforced push', async () => {
    // The page clock stands still: the 500 ms interval pushes only when the test lets time run.
    const { p } = await openLive({}, { prepare: pausedClock });
    await expect.poll(async () => ((await lastRects(p)) as unknown[])?.length).toBe(1);
    await p.tab.clock.runFor(600); // past the first re-apply
    await p.failNext('set_hit_rects', 1000);
    await p.tab.mouse.move(113, 404); // the hover adds the controls; every send of that list fails
    await expect.poll(async () => (await p.calls('set_hit_rects')).filter((c) => (c.args.rects as unknown[]).length === 2).length).toBeGreaterThan(0);
    // The controls' fade (its end forces a push) runs in real time: wait until it is over.
    await expect.poll(() => p.tab.evaluate(() => document.getElementById('hoverControls')!.getAnimations().length)).toBe(0);
    const sentSince = async (from: number) =>
      (await p.calls('set_hit_rects')).slice(from).map((c) => (c.args.rects as unknown[]).length);
    const before = (await p.calls('set_hit_rects')).length;
    await p.failNext('set_hit_rects', 0);
    // Nothing forces a push now: the 500 ms interval must repeat the refused list, once.
    await p.tab.clock.runFor(500);
    await expect.poll(() => sentSince(before)).toEqual([2]);
    await p.tab.clock.runFor(1500);
    expect(await sentSince(before)).toEqual([2]);
  });

  it('a refused layout is sent again on the next resize, an accepted one is not', async () => {
    const { p } = await openLive();
    await p.failNext('set_overlay_layout', 1);
    await p.fire('config-updated', { dockEdge: 'top' });
    const topLayouts = async () => (await p.calls('set_overlay_layout')).filter((c) => c.args.dockEdge === 'top').length;
    await expect.poll(topLayouts).toBe(1);
    await expect.poll(p.diag).toContain('unhandledrejection: set_overlay_layout fehlgeschlagen');
    await p.tab.evaluate(() => window.dispatchEvent(new Event('resize')));
    await expect.poll(topLayouts).toBe(2);
    await p.tab.evaluate(() => window.dispatchEvent(new Event('resize')));
    await expect.poll(async () => (await p.diag()).filter((l) => l.startsWith('resize event')).length).toBe(2);
    expect(await topLayouts()).toBe(2);
  });
});

describe('dragging', () => {
  it('a drag moves the dock, saves the place and swallows the click that ends it', async () => {
    const { p } = await openLive();
    const actions = actionsSent(p);
    await p.tab.mouse.move(113, 404);
    await p.tab.mouse.down();
    await p.tab.mouse.move(123, 404, { steps: 2 });
    await p.tab.mouse.move(213, 404, { steps: 5 });
    await p.tab.mouse.up();
    expect(await dragging(p)).toEqual([true, false]);
    const percent = (100 / 1054) * 100;
    await expect.poll(async () => (await p.nativeStore()).config?.posXPercent).toBeCloseTo(percent, 6);
    expect(await p.tab.evaluate(() => document.getElementById('petDock')!.style.left)).toBe(`${Math.round(8 + 100)}px`);
    const log = await p.diag();
    expect(log).toContain('drag start');
    expect(log).toContain('drag end posX=9%');
    expect(log).toContain('avatarContainer click');
    await requestEventsDelivered(p.tab);
    expect(actions()).toBe(0);
    // The next plain click is a pat again.
    await p.tab.mouse.click(213, 404);
    await expect.poll(actions).toBe(1);
  });

  it('a press with at most 6 px of travel is a click: nothing moves and the pet is patted', async () => {
    const { p } = await openLive();
    const actions = actionsSent(p);
    await p.tab.mouse.move(113, 404);
    await p.tab.mouse.down();
    await p.tab.mouse.move(119, 380, { steps: 3 });
    await p.tab.mouse.up();
    expect(await dragging(p)).toEqual([true, false]);
    await expect.poll(actions).toBe(1);
    expect(await p.tab.evaluate(() => document.getElementById('petDock')!.style.left)).toBe('8px');
    expect((await p.diag()).includes('drag start')).toBe(false);
  });

  it('losing the pointer capture ends the drag and the native dragging flag', async () => {
    const { p } = await openLive();
    await p.tab.mouse.move(113, 404);
    await p.tab.mouse.down();
    await p.tab.mouse.move(163, 404, { steps: 3 });
    await expect.poll(p.diag).toContain('drag start');
    const released = await p.tab.evaluate(() => {
      const box = document.getElementById('avatarContainer')!;
      const held = [0, 1, 2, 3, 4].filter((id) => box.hasPointerCapture(id));
      for (const id of held) box.releasePointerCapture(id);
      return held.length;
    });
    expect(released).toBe(1);
    // The engine delivers the capture loss with the next pointer event; the button is still held.
    await p.tab.mouse.move(170, 404);
    await expect.poll(() => dragging(p)).toEqual([true, false]);
    expect(await p.diag()).toContain('drag end posX=5%');
    await p.tab.mouse.up();
    expect(await dragging(p)).toEqual([true, false]);
  });

  it('no drag starts in ghost mode', async () => {
    const { p } = await openLive({ ghostMode: true });
    await p.tab.mouse.move(113, 404);
    await p.tab.mouse.down();
    await p.tab.mouse.move(213, 404, { steps: 3 });
    await p.tab.mouse.up();
    expect(await dragging(p)).toEqual([]);
    expect(await p.tab.evaluate(() => document.getElementById('petDock')!.style.left)).toBe('8px');
  });
});

describe('wandering', () => {
  it('walks linearly to a target 25 points away when the random one is too close, then saves it', async () => {
    // Math.random() = 0: the timer fires after 9 s and the target is 5 %.
    const { p } = await openLive(
      { walkEnabled: true, posXPercent: 95 },
      {
        random: 0,
        prepare: pausedClock,
      },
    );
    const left = () => p.tab.evaluate(() => document.getElementById('petDock')!.style.left);
    expect(await left()).toBe(`${Math.round(8 + 1054 * 0.95)}px`);
    await p.tab.clock.runFor(9000);
    await expect.poll(() => p.lastObsState()).toMatchObject({ status: 'walk', facing: 'left' });
    // 90 % of a 1080 px track at 95 px/s: about 10.2 s.
    await p.tab.clock.runFor(5000);
    const midway = parseInt(await left(), 10);
    expect(midway).toBeGreaterThan(61);
    expect(midway).toBeLessThan(1009);
    await p.tab.clock.runFor(6000);
    await expect.poll(left).toBe(`${Math.round(8 + 1054 * 0.05)}px`);
    await expect.poll(() => p.lastObsState()).toMatchObject({ status: 'idle', facing: 'left' });
    await expect.poll(async () => (await p.nativeStore()).config?.posXPercent).toBe(5);
  });

  it('does not walk while walking is disabled', async () => {
    const { p } = await openLive(
      { walkEnabled: false, posXPercent: 95 },
      {
        random: 0,
        prepare: pausedClock,
      },
    );
    const before = await p.tab.evaluate(() => document.getElementById('petDock')!.style.left);
    await p.tab.clock.runFor(30000);
    expect(await p.tab.evaluate(() => document.getElementById('petDock')!.style.left)).toBe(before);
    expect((await p.lastObsState())?.status).toBe('idle');
  });
});

describe('config-updated', () => {
  it('applies edge, scale and opacity live, pushes the layout and saves the merged configuration', async () => {
    const { p } = await openLive();
    await p.fire('config-updated', { dockEdge: 'top', scale: 1.5, opacity: 0.5 });
    await expect.poll(async () => (await p.calls('set_overlay_layout')).map((c) => c.args.dockEdge)).toEqual([
      'bottom',
      'top',
    ]);
    const view = await p.tab.evaluate(() => ({
      top: document.getElementById('overlayRoot')!.classList.contains('dock-top'),
      avatar: document.getElementById('avatarContainer')!.style.width,
      dock: document.getElementById('petDock')!.style.width,
      opacity: document.getElementById('petDock')!.style.opacity,
      dockTop: document.getElementById('petDock')!.getBoundingClientRect().top,
    }));
    expect(view).toEqual({ top: true, avatar: '288px', dock: '306px', opacity: '0.5', dockTop: 0 });
    await expect.poll(async () => (await p.nativeStore()).config).toMatchObject({ dockEdge: 'top', scale: 1.5, opacity: 0.5 });
    expect(await p.diag()).toContain('config-updated received: {"dockEdge":"top","scale":1.5,"opacity":0.5}');
    await expect.poll(() => lastRects(p)).toEqual([{ x: 17, y: 0, width: 288, height: 288 }]);
  });

  it('ghost mode sends an empty list on every push and the full list again when it ends', async () => {
    // The page clock stands still: the 500 ms interval pushes only when the test lets time run.
    const { p } = await openLive({}, { prepare: pausedClock });
    await expect.poll(async () => ((await lastRects(p)) as unknown[])?.length).toBe(1);
    await p.tab.clock.runFor(600); // past the first re-apply
    await p.fire('config-updated', { ghostMode: true });
    expect((await p.calls('set_ghost_mode')).map((c) => c.args)).toEqual([{ enabled: true }]);
    await expect.poll(() => lastRects(p)).toEqual([]);
    const emptyPushes = async () => (await p.calls('set_hit_rects')).filter((c) => (c.args.rects as unknown[]).length === 0).length;
    const before = await emptyPushes();
    // The next unforced push sends the empty list again.
    await p.tab.clock.runFor(500);
    await expect.poll(emptyPushes).toBeGreaterThan(before);
    expect(await p.tab.evaluate(() => document.getElementById('petDock')!.style.opacity)).toBe('0.35');
    await p.fire('config-updated', { ghostMode: false });
    await expect.poll(() => lastRects(p)).toEqual([{ x: 17, y: 308, width: 192, height: 192 }]);
  });
});
