// The hub's start-up against the real game server: first start without a
// sign-in record, the server unreachable with cached data, and a sign-in the
// server refuses (401, 410), in Chromium with the recording fake shell.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { authOf } from './gameClient';
import { unusedAddress } from './gameServer';
import { useHubSuite } from './hubSuite';
import { requestEventsDelivered } from './pageTurns';


const suite = useHubSuite();
const { server, client } = suite;

/** Counts the page's requests for its run (failed ones included). */
function countRunLoads(page: Page): () => number {
  let count = 0;
  page.on('request', (request) => {
    if (request.url().endsWith('/api/runs/me')) count += 1;
  });
  return () => count;
}

describe('hub start-up', () => {
  it('without a sign-in record shows the load error and keeps retrying until the overlay stored a run', async () => {
    const hub = await suite.open({ config: { apiBaseUrl: server.url }, fakeClock: true });
    const runLoads = countRunLoads(hub.page);
    await expect.poll(hub.toasts).toContain('Fehler beim Laden: Kein run_token vorhanden');
    expect(await hub.text('#hubSubtitle')).toBe('Lade Avatar-Status…');

    // The overlay creates the run and stores its sign-in record in the shared storage.
    const run = await client.hatchedRun('Mo');
    const me = await client.me(run);
    await hub.page.evaluate((auth) => localStorage.setItem('vesk_run_auth_v1', JSON.stringify(auth)), authOf(run));
    await hub.page.clock.runFor(4900);
    await requestEventsDelivered(hub.page);
    expect(runLoads()).toBe(0);
    expect(await hub.text('#hubSubtitle')).toBe('Lade Avatar-Status…');
    await hub.page.clock.runFor(100);

    await expect
      .poll(() => hub.text('#hubSubtitle'))
      .toBe(`Run ${run.runId.slice(0, 8)}… · „Mo“ · ${me.pack_id} (${me.color_variant})`);
    expect(await hub.text('#statusDetails')).toContain('Name: Mo');
    expect(hub.errors).toEqual([]);
    await hub.close();
  });

  it('with the server unreachable shows the cached run and friends marked as offline, and retries every 5000 ms', async () => {
    const run = await client.hatchedRun('Kiki');
    const cachedRun = await client.me(run);
    const friend = { run_id: 'f-1', pet_name: 'Bo', level: 3, status: 'idle', pack_id: 'alpha-chibi', color_variant: 'mint' };
    const hub = await suite.open({
      config: { apiBaseUrl: await unusedAddress() },
      auth: authOf(run),
      localStorage: {
        vesk_last_run_v1: cachedRun,
        vesk_last_friends_v1: { runId: run.runId, guests: [friend] },
      },
      fakeClock: true,
    });
    const runLoads = countRunLoads(hub.page);

    await expect.poll(hub.toasts).toContainEqual(expect.stringMatching(/^Server kurz nicht erreichbar – zeige letzten Stand \(.+\)$/));
    expect(await hub.text('#hubSubtitle')).toMatch(/ · „Kiki“ · .+ · Offline-Cache$/);
    expect(await hub.text('#statusDetails')).toMatch(/Status: \S+ \(Offline-Cache\)/);
    expect(await hub.text('#friendList')).toContain('Bo (alpha-chibi · mint) — Lv.3 · idle [Offline-Cache]');

    // A retry is armed once a failed load has been taken in, so each step
    // waits for the failures before it moves the clock.
    await hub.settled();
    const before = runLoads();
    await hub.page.clock.runFor(4900);
    await requestEventsDelivered(hub.page);
    expect(runLoads()).toBe(before);
    await hub.page.clock.runFor(100);
    await expect.poll(runLoads).toBe(before + 1);
    await hub.settled();
    await hub.page.clock.runFor(5000);
    await expect.poll(runLoads).toBe(before + 2);
    await hub.settled();
    expect(hub.errors).toEqual([]);
    await hub.close();
  });

  it.each([
    ['401 (unknown token)', 'Ungültiges Token – bitte neu anmelden.'],
    ['410 (run ended)', 'Dieser Run wurde beendet.'],
  ])('a sign-in refused with %s shows only the load error, without cached run or retry', async (kind, message) => {
    const run = await client.hatchedRun('Ex');
    const cachedRun = await client.me(run);
    const auth = authOf(run);
    if (kind.startsWith('401')) auth.runToken = 'kein-gueltiges-token';
    else await client.ok('POST', '/api/runs/kill', run.token);

    const hub = await suite.open({
      config: { apiBaseUrl: server.url },
      auth,
      localStorage: { vesk_last_run_v1: cachedRun },
      fakeClock: true,
    });
    const runLoads = countRunLoads(hub.page);
    // The cached run is shown at start, before the first load answers.
    await expect.poll(hub.toasts).toContain(`Fehler beim Laden: ${message}`);
    expect(await hub.toasts()).not.toContainEqual(expect.stringMatching(/^Server kurz nicht erreichbar/));
    // Every load's refusal taken in: a retry any of them asked for is armed by now.
    await hub.settled();

    const before = runLoads();
    await hub.page.clock.runFor(12000);
    await requestEventsDelivered(hub.page);
    expect(runLoads()).toBe(before);
    expect(hub.errors).toEqual([]);
    await hub.close();
  });
});

describe('hub events and tabs', () => {
  it('merges config-updated into the stored config, reloads on server-recovered and opens settings on trigger-update-check', async () => {
    const run = await client.hatchedRun('Eve');
    const hub = await suite.open({ config: { apiBaseUrl: server.url }, auth: authOf(run) });
    await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Eve“');
    await expect.poll(() => hub.text('#hofList')).not.toBe('');

    await hub.fire('config-updated', { ghostMode: true, scale: 1.25 });
    await expect
      .poll(() => hub.page.evaluate(() => JSON.parse(localStorage.getItem('vesk_app_config_v1') ?? '{}')))
      .toMatchObject({ ghostMode: true, scale: 1.25, apiBaseUrl: server.url });
    await expect
      .poll(async () => (await hub.invokes('save_config_store')).map((i) => JSON.parse(String(i.args.configJson)).ghostMode))
      .toContain(true);

    const loads: string[] = [];
    hub.page.on('request', (r) => loads.push(new URL(r.url()).pathname));
    await hub.fire('server-recovered');
    await expect
      .poll(() => [...new Set(loads)].sort())
      .toEqual(['/api/friends/snapshots', '/api/hall-of-fame', '/api/mailbox', '/api/ranking', '/api/runs/me']);

    // Ranking reloads on every switch to its tab, the status tab reloads nothing.
    loads.length = 0;
    await hub.page.click('.tab[data-tab="ranking"]');
    await hub.page.click('.tab[data-tab="ranking"]');
    await expect.poll(() => loads.filter((p) => p === '/api/ranking').length).toBe(2);
    await hub.page.click('.tab[data-tab="status"]');
    await requestEventsDelivered(hub.page);
    expect(loads.filter((p) => p === '/api/runs/me')).toEqual([]);

    await hub.fire('trigger-update-check');
    await expect.poll(() => hub.page.locator('.tab.active').getAttribute('data-tab')).toBe('settings');
    expect(await hub.page.locator('.panel.active').getAttribute('id')).toBe('tab-settings');
    expect(hub.errors).toEqual([]);
    await hub.close();
  });
});
