// The hub while its game server is stopped and started again (the real
// server, at the same address with the same runs): once the overlay reports
// the server unreachable, the status line says so for as long as that holds;
// and the offline-queue line counts what the overlay beside it has queued.
import type { Page, Request } from 'playwright-core';
import { afterEach, describe, expect, it } from 'vitest';
import { authOf, GameClient } from './gameClient';
import { startGameServer, type StoppableGameServer } from './gameServer';
import { useHubSuite } from './hubSuite';
import { requestsSettled } from './pageTurns';
import { clickOnPage, openOverlay, testConfig } from './overlayPage';
import { untilRunReady } from './overlaySuite';
import { pausedClock, petBubble } from './visitSetup';

const suite = useHubSuite({ gameServer: 'none' });

let server: StoppableGameServer | null = null;
afterEach(async () => {
  await server?.close();
  server = null;
});

async function stoppableServer(): Promise<{ server: StoppableGameServer; client: GameClient }> {
  server = await startGameServer({ hatchSeconds: 0 });
  return { server, client: new GameClient(server) };
}

/** A waiter for the moment every request the page started has answered or failed (and the page took it in). */
function untilRequestsSettle(page: Page): () => Promise<void> {
  const inFlight = new Set<Request>();
  page.on('request', (r) => inFlight.add(r));
  page.on('requestfinished', (r) => inFlight.delete(r));
  page.on('requestfailed', (r) => inFlight.delete(r));
  return () => requestsSettled(page, () => inFlight.size);
}

const OFFLINE_LINE = /^Server kurz nicht erreichbar – zeige letzten Stand \(.+\)$/;

describe('the hub while the game server is stopped', () => {
  it('keeps saying so in the status line over its retries, and takes it back once the server answers', async () => {
    const { server: game, client } = await stoppableServer();
    const run = await client.hatchedRun('Kiki');
    const hub = await suite.open({ config: { apiBaseUrl: game.url }, auth: authOf(run), fakeClock: true });
    await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Kiki“');
    await expect.poll(() => hub.text('#hofList')).not.toBe('');
    expect(await hub.text('#hubToast')).toBe('Bereit.');
    const settled = untilRequestsSettle(hub.page);

    await game.stop();
    const toastsBefore = (await hub.toasts()).length;
    // The overlay's heartbeat failed: it tells every window.
    await hub.fire('server-unreachable');
    await expect.poll(() => hub.text('#hubToast')).toMatch(OFFLINE_LINE);
    expect(await hub.text('#hubSubtitle')).toMatch(/ · „Kiki“ · .+ · Offline-Cache$/);
    await settled();
    for (let retry = 0; retry < 2; retry += 1) {
      await hub.page.clock.runFor(5000);
      await settled();
      expect(await hub.text('#hubToast')).toMatch(OFFLINE_LINE);
    }
    // Nothing else of the same outage (the mailbox's own network error) took the line.
    const during = (await hub.toasts()).slice(toastsBefore);
    expect(during.length).toBeGreaterThanOrEqual(3);
    for (const line of during) expect(line).toMatch(OFFLINE_LINE);
    await hub.page.click('.tab[data-tab="status"]');
    expect(await hub.text('#statusDetails')).toMatch(/Status: \S+ \(Offline-Cache\)/);

    await game.restart();
    await hub.page.clock.runFor(5000);
    await expect.poll(() => hub.text('#hubToast')).toBe('Bereit.');
    expect(await hub.text('#hubSubtitle')).not.toContain('Offline-Cache');
    expect(await hub.text('#statusDetails')).not.toContain('Offline-Cache');
    expect(hub.errors).toEqual([]);
  });
});

describe('the offline-queue line', () => {
  it('counts the pats the overlay queues while the server is stopped, and their sending', async () => {
    const { server: game, client } = await stoppableServer();
    const run = await client.hatchedRun('Momo');
    const auth = authOf(run);
    const hub = await suite.open({ config: { apiBaseUrl: game.url }, auth });
    await hub.page.click('.tab[data-tab="settings"]');
    expect(await hub.text('#offlineQueueInfo')).toBe('Offline-Queue: 0 wartende Aktion(en)');
    // The overlay beside it, on the same storage; its clock runs only when the test says so.
    const overlay = await openOverlay(suite.site.browser, suite.site.url, {
      sharedContext: hub.context,
      store: { auth, config: testConfig(game.url, { heartbeatIntervalMs: 5000 }) },
      prepare: pausedClock,
    });
    await untilRunReady(overlay);

    await game.stop();
    for (let pat = 0; pat < 3; pat += 1) {
      await clickOnPage(overlay, '#btnPat');
      await expect.poll(() => petBubble(overlay)).toBe('Offline gespeichert – wird nachgereicht');
      await overlay.tab.evaluate(() => document.getElementById('speechBubble')!.classList.add('hidden'));
    }
    await expect.poll(() => hub.text('#offlineQueueInfo')).toBe('Offline-Queue: 3 wartende Aktion(en)');

    await game.restart();
    // The overlay's next heartbeat finds the server and sends the queue.
    await overlay.tab.clock.runFor(5000);
    await expect.poll(() => hub.text('#offlineQueueInfo')).toBe(
      'Offline-Queue: 0 wartende Aktion(en)',
    );
    expect((await client.me(run)).pats_given).toBe(3);
    await overlay.close();
  });
});
