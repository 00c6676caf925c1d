// The overlay's run lifecycle in Chromium against the real game server: a
// start while the server is unreachable (cached run, one bubble, 5 s retries,
// recovery), the server stopped and started again under a live pet, a refused
// sign-in leading to a new egg, and hatching.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { testConfig, type OverlayTab } from './overlayPage';
import { useOverlaySuite } from './overlaySuite';
import { requestEventsDelivered, requestsSettled } from './pageTurns';
import { authOf, GameClient } from './gameClient';
import { startGameServer } from './gameServer';
import { useGameServer } from './suiteHooks';
import { pausedClock } from './pageClock';
import { createRunRecord, eggDueOnArrival, petBubble } from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 600 });
const slowHatch = suite.server;
const quickHatch = useGameServer({ hatchSeconds: 0 });

function countRequests(tab: Page, path: string): () => number {
  let count = 0;
  tab.on('request', (r) => {
    if (new URL(r.url()).pathname === path && r.method() !== 'OPTIONS') count += 1;
  });
  return () => count;
}

const bubble = petBubble;
const badge = (p: OverlayTab) =>
  p.tab.evaluate(() => [document.getElementById('levelBadge')!.textContent, document.getElementById('xpMini')!.textContent]);

describe('start while the game server cannot be reached', () => {
  it('shows the cached run with one bubble, retries every 5 s and recovers with server-recovered', async () => {
    const auth = await createRunRecord(slowHatch);
    const me = (await slowHatch.call('GET', '/api/runs/me', auth.runToken)).body;
    const cached = { ...me, pet_name: '<b>Lumo</b>', status: 'idle', level: 3, xp: 120, xp_in_level: 30, xp_for_next: 60 };
    let getMe: () => number = () => 0;
    // The page clock stands still from the start: no retry comes before the test lets time run.
    const p = await suite.open({
      store: { auth, config: testConfig(slowHatch.url) },
      storage: { vesk_last_run_v1: JSON.stringify(cached) },
      prepare: async (tab) => {
        await pausedClock(tab);
        await tab.route(`${slowHatch.url}/api/**`, (route) => route.abort());
        getMe = countRequests(tab, '/api/runs/me');
      },
    });
    await expect.poll(() => bubble(p)).toBe('Server kurz nicht erreichbar – zeige letzten Stand');
    // The name from the server is shown as text, never as markup.
    expect(await badge(p)).toEqual(['<b>Lumo</b> · Lv.3', '50%']);
    expect(await p.tab.locator('#levelBadge b').count()).toBe(0);
    expect(getMe()).toBe(1);
    // The next retry is armed once a failed load has been taken in.
    const settled = () => requestsSettled(p.tab, () => p.requestsInFlight().length);
    for (const expected of [2, 3]) {
      await settled();
      await p.tab.clock.runFor(5000);
      await expect.poll(getMe).toBe(expected);
    }
    await settled();
    const offlineLines = (await p.diag()).filter((l) => l.startsWith('ensureRun: offline'));
    expect(offlineLines).toEqual(['ensureRun: offline status=net err=Keine Verbindung zum Server']);

    await p.tab.unroute(`${slowHatch.url}/api/**`);
    await p.tab.clock.runFor(5000);
    await expect.poll(async () => (await p.diag()).filter((l) => l.startsWith('ensureRun: ok'))).toEqual([
      'ensureRun: ok (recovered) lv=1 xp=0 status=egg',
    ]);
    // Every window heard of the outage once, and of its end once.
    expect((await p.emits()).map((e) => e.event)).toEqual(['server-unreachable', 'server-recovered']);
    await expect.poll(async () => (await badge(p))[1]).toMatch(/^\d+s$/);
    // No more retries once the server answered.
    await p.tab.clock.runFor(12000);
    await requestEventsDelivered(p.tab);
    expect(getMe()).toBe(4);
  });

  it('keeps the local egg and says so when there is no cached run', async () => {
    const auth = await createRunRecord(slowHatch);
    const p = await suite.open({
      store: { auth, config: testConfig(slowHatch.url) },
      prepare: async (tab) => {
        await tab.route(`${slowHatch.url}/api/**`, (route) => route.abort());
      },
    });
    await expect.poll(() => bubble(p)).toBe('Server offline – verbinde neu…');
    expect(await badge(p)).toEqual(['Ei', '0 %']);
    expect(await p.calls('update_obs_state')).toEqual([]);
  });
});

describe('the server going away while the pet is live', () => {
  it('tells every window once when the heartbeat fails, and once when it answers again', async () => {
    const game = await startGameServer({ hatchSeconds: 0 });
    try {
      const auth = authOf(await new GameClient(game).hatchedRun());
      const p = await suite.open({
        store: { auth, config: testConfig(game.url, { heartbeatIntervalMs: 30_000 }) },
        prepare: pausedClock,
      });
      await expect.poll(async () => (await p.diag()).some((l) => l.startsWith('ensureRun: ok'))).toBe(true);
      const events = async () => (await p.emits()).map((e) => e.event);
      await game.stop();
      await p.tab.clock.runFor(30_000);
      await expect.poll(events).toEqual(['server-unreachable']);
      expect(await p.diag()).toContain('runHeartbeat: offline status=net err=Keine Verbindung zum Server');
      // Later failures of the same outage stay quiet.
      await p.tab.clock.runFor(30_000);
      await requestsSettled(p.tab, () => p.requestsInFlight().length);
      expect(await events()).toEqual(['server-unreachable']);

      await game.restart();
      await p.tab.clock.runFor(30_000);
      await expect.poll(events).toEqual(['server-unreachable', 'server-recovered']);
    } finally {
      await game.close();
    }
  });
});

describe('a refused sign-in', () => {
  it.each([
    ['401: unknown token', async () => ({ ...(await createRunRecord(slowHatch)), runToken: 'not-a-token' }), 401],
    [
      '410: ended run',
      async () => {
        const auth = await createRunRecord(slowHatch);
        expect((await slowHatch.call('POST', '/api/runs/kill', auth.runToken)).status).toBe(200);
        return auth;
      },
      410,
    ],
  ])('%s drops the record and caches and hatches a new egg', async (_name, makeAuth, status) => {
    const auth = await makeAuth();
    // The page clock stands still: the egg's countdown is read against the page's own time.
    const p = await suite.open({
      store: { auth, config: testConfig(slowHatch.url) },
      storage: { vesk_last_friends_v1: JSON.stringify({ runId: auth.runId, guests: [] }) },
      prepare: pausedClock,
    });
    await expect.poll(() => bubble(p)).toBe('Ein neues Ei ist erschienen!');
    const log = await p.diag();
    expect(log).toContain(`ensureRun: auth invalidated status=${status}`);
    expect(log.some((l) => l.startsWith('ensureRun: created new run lv=1 status=egg'))).toBe(true);
    const saved = (await p.calls('save_auth_store')).map((c) => c.args.authJson);
    expect(saved[0]).toBeNull();
    const fresh = JSON.parse(String(saved[1]));
    expect(fresh.runId).not.toBe(auth.runId);
    const freshRun = await slowHatch.call('GET', '/api/runs/me', fresh.runToken);
    expect(freshRun.status).toBe(200);
    // The old run's friends are gone; the guest refresh after the new run may already have stored the new run's.
    const friends = await p.tab.evaluate(() => JSON.parse(localStorage.getItem('vesk_last_friends_v1') ?? 'null'));
    expect(friends === null || friends.runId === fresh.runId).toBe(true);
    // The new egg's own countdown: its hatch time (this server's 600 s after it was made) from page time.
    const pageNow = await p.tab.evaluate(() => Date.now());
    const secondsLeft = Math.ceil((Date.parse(freshRun.body.hatch_at) - pageNow) / 1000);
    expect(secondsLeft).toBeGreaterThanOrEqual(599);
    expect(await badge(p)).toEqual(['Ei', `${secondsLeft}s`]);
    expect((await p.lastObsState())?.status).toBe('egg');
  });

  it('creates only one run when run-changed arrives while the first one is being created', async () => {
    let creations = 0;
    // The creation is held until both events have reached the page.
    let release: () => void = () => undefined;
    const held = new Promise<void>((ok) => (release = ok));
    const p = await suite.open({
      store: { config: testConfig(slowHatch.url) },
      prepare: async (tab) => {
        tab.on('request', (r) => {
          if (new URL(r.url()).pathname === '/api/runs' && r.method() === 'POST') creations += 1;
        });
        await tab.route(`${slowHatch.url}/api/runs`, async (route) => {
          await held;
          await route.continue();
        });
      },
    });
    await expect.poll(() => creations).toBe(1);
    const storeLoads = (await p.calls('load_local_store')).length;
    await p.fire('run-changed', {});
    await p.fire('run-changed', {});
    // Each run-changed reloads the store before it asks for the run.
    await expect.poll(async () => (await p.calls('load_local_store')).length).toBe(storeLoads + 2);
    release();
    await expect.poll(() => bubble(p)).toBe('Ein neues Ei ist erschienen!');
    await expect.poll(async () => (await p.diag()).filter((l) => l.startsWith('ensureRun: ok')).length).toBe(1);
    expect(creations).toBe(1);
  });
});

describe('hatching', () => {
  it('a due egg asks through a heartbeat and plays the hatch with bubble, particles and trigger', async () => {
    const p = await suite.open({
      store: { config: testConfig(quickHatch.url) },
      prepare: (tab) => eggDueOnArrival(tab, quickHatch),
    });
    await expect.poll(() => bubble(p)).toBe('Ein neues Ei ist erschienen!');
    expect(await badge(p)).toEqual(['Ei', 'Schlüpft!']);
    const particles: string[] = [];
    await p.tab.exposeFunction('__particle', (t: string) => particles.push(t));
    await p.tab.evaluate(() => {
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) (window as any).__particle(n.textContent);
      }).observe(document.getElementById('particleLayer')!, { childList: true });
    });
    await p.tab.clock.runFor(1000);
    await expect.poll(() => bubble(p)).toBe('Geschlüpft! Willkommen!');
    await p.tab.clock.runFor(400);
    await expect.poll(() => particles).toEqual(['✨', '★', '♥', '🎉']);
    await expect.poll(() => badge(p)).toEqual(['Lv.1', '0%']);
    const doc = await p.lastObsState();
    expect(doc).toMatchObject({ status: 'idle', trigger: 'hatch', trigger_seq: 1, level: 1 });
    expect(doc?.raw_status).not.toBe('egg');
    expect(await p.tab.evaluate(() => document.getElementById('avatarContainer')!.classList.contains('trigger-hatch'))).toBe(true);
  });
});
