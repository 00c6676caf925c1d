// The hub while its game server is stopped and started again (the real
// server, at the same address with the same runs): once the overlay reports
// the server unreachable, the status line says so for as long as that holds;
// every action of every tab says in German that the connection failed; and
// the offline-queue line counts what the overlay beside it has queued.
import { createServer, type Socket } from 'node:net';
import { afterEach, describe, expect, it } from 'vitest';
import { authOf, GameClient, type TestRun } from './gameClient';
import type { Hub } from './hubHarness';
import { startGameServer, type StoppableGameServer } from './gameServer';
import { useHubSuite } from './hubSuite';
import { clickOnPage, openOverlay, testConfig } from './overlayPage';
import { untilRunReady } from './overlaySuite';
import { pausedClock } from './pageClock';
import { petBubble } from './visitSetup';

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

const OFFLINE_LINE = /^Server kurz nicht erreichbar – zeige letzten Stand \(.+\)$/;

describe('the hub while the game server is stopped', () => {
  it('keeps saying so in the status line over its retries, and takes it back once the server answers', async () => {
    const { server: game, client } = await stoppableServer();
    const run = await client.hatchedRun('Kiki');
    const hub = await suite.open({ config: { apiBaseUrl: game.url }, auth: authOf(run), fakeClock: true });
    await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Kiki“');
    await expect.poll(() => hub.text('#hofList')).not.toBe('');
    expect(await hub.text('#hubToast')).toBe('Bereit.');
    // The start's loads all answered: none of them fails once the server stops.
    await hub.settled();

    await game.stop();
    const toastsBefore = (await hub.toasts()).length;
    // The overlay's heartbeat failed: it tells every window.
    await hub.fire('server-unreachable');
    await expect.poll(() => hub.text('#hubToast')).toMatch(OFFLINE_LINE);
    expect(await hub.text('#hubSubtitle')).toMatch(/ · „Kiki“ · .+ · Offline-Cache$/);
    await hub.settled();
    for (let retry = 0; retry < 2; retry += 1) {
      await hub.page.clock.runFor(5000);
      await hub.settled();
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

const NO_CONNECTION = 'Keine Verbindung zum Server';

/** Anna signed in with Bert as her friend and a like in her mailbox; Carl's friend code to add. */
async function furnishedRuns(client: GameClient): Promise<{ anna: TestRun; bertPub: string; carlCode: string }> {
  const anna = await client.hatchedRun('Anna');
  const bert = await client.hatchedRun('Bert');
  const carl = await client.hatchedRun('Carl');
  await client.ok('POST', '/api/friends/connect', anna.token, { friend_code: (await client.privacy(bert)).friend_code });
  await client.ok('POST', `/api/mailbox/${(await client.privacy(anna)).pub_code}`, undefined, { kind: 'like' });
  return { anna, bertPub: (await client.privacy(bert)).pub_code, carlCode: (await client.privacy(carl)).friend_code };
}

interface OfflineAction {
  tab: string;
  button: string;
  /** The status line after the press: the hub's text around the connection failure. */
  says: string;
  /** Set-up while the server still answers. */
  prepare?: (hub: Hub, runs: { bertPub: string; carlCode: string }) => Promise<void>;
}

async function showMailboxButtons(hub: Hub, runs: { bertPub: string }): Promise<void> {
  await hub.page.fill('#visitCodeInput', runs.bertPub);
  await hub.page.click('#btnVisitPub');
  await expect.poll(() => hub.page.isVisible('#mailboxSendBox')).toBe(true);
}

const OFFLINE_ACTIONS: OfflineAction[] = [
  { tab: 'status', button: '#btnSavePetName', says: NO_CONNECTION },
  { tab: 'status', button: '#hubLikeBtn', says: NO_CONNECTION },
  { tab: 'status', button: '#btnKillRun', says: NO_CONNECTION },
  { tab: 'appearance', button: '#btnSaveItems', says: `Speichern fehlgeschlagen: ${NO_CONNECTION}` },
  { tab: 'social', button: '#btnRotatePub', says: `Öffentlicher Code nicht rotiert: ${NO_CONNECTION}` },
  {
    tab: 'social',
    button: '#btnVisitPub',
    says: NO_CONNECTION,
    prepare: (hub, runs) => hub.page.fill('#visitCodeInput', runs.bertPub),
  },
  { tab: 'social', button: '#btnSendLike', says: NO_CONNECTION, prepare: showMailboxButtons },
  { tab: 'social', button: '#btnSendGreeting', says: NO_CONNECTION, prepare: showMailboxButtons },
  { tab: 'social', button: '#btnCollectMailbox', says: NO_CONNECTION },
  {
    tab: 'social',
    button: '#btnAddFriend',
    says: NO_CONNECTION,
    prepare: (hub, runs) => hub.page.fill('#friendCodeInput', runs.carlCode),
  },
  { tab: 'social', button: '#friendList li >> text=Entfernen', says: NO_CONNECTION },
  { tab: 'social', button: '#btnTriggerVisit', says: NO_CONNECTION },
  { tab: 'ranking', button: '#btnRefreshRanking', says: NO_CONNECTION },
  { tab: 'settings', button: '#btnSaveSettings', says: `Lokal gespeichert, Server-Sync fehlgeschlagen: ${NO_CONNECTION}` },
  {
    tab: 'settings',
    button: '#btnRecoverRun',
    says: NO_CONNECTION,
    prepare: (hub) => hub.page.fill('#recoverInput', 'f'.repeat(64)),
  },
];

describe('fields being edited while the server is stopped', () => {
  it('keep what the user typed over the reload retries, and are saved once the server is back', async () => {
    const { server: game, client } = await stoppableServer();
    const run = await client.hatchedRun('Kiki');
    const hub = await suite.open({ config: { apiBaseUrl: game.url }, auth: authOf(run), fakeClock: true });
    await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Kiki“');
    await expect.poll(() => hub.text('#hofList')).not.toBe('');
    await hub.settled();

    await game.stop();
    await hub.fire('server-unreachable');
    await expect.poll(() => hub.text('#hubToast')).toMatch(OFFLINE_LINE);
    await hub.settled();
    await hub.page.fill('#petNameInput', 'Kiki die Zweite');
    await hub.page.click('.tab[data-tab="settings"]');
    await hub.page.selectOption('#privacyMailbox', 'paused');
    await hub.page.fill('#privacyMaxGuests', '4');
    // Two retries show the cached run again.
    for (let retry = 0; retry < 2; retry += 1) {
      await hub.page.clock.runFor(5000);
      await hub.settled();
    }
    expect(await hub.text('#hubSubtitle')).toContain('Offline-Cache');
    expect(await hub.page.inputValue('#petNameInput')).toBe('Kiki die Zweite');
    expect(await hub.page.inputValue('#privacyMailbox')).toBe('paused');
    expect(await hub.page.inputValue('#privacyMaxGuests')).toBe('4');

    await game.restart();
    await hub.page.click('#btnSaveSettings');
    await expect.poll(() => hub.text('#hubToast')).toMatch(/^Gespeichert! Server: /);
    await hub.page.click('.tab[data-tab="status"]');
    await hub.page.click('#btnSavePetName');
    await expect.poll(() => hub.text('#hubToast')).toBe('Name auf „Kiki die Zweite“ gespeichert!');
    const me = await client.me(run);
    expect(me.pet_name).toBe('Kiki die Zweite');
    expect(me.privacy).toMatchObject({ mailbox_mode: 'paused', max_guests: 4 });
    // Saved: the fields follow the run again.
    await client.ok('PATCH', '/api/runs/name', run.token, { pet_name: 'Kiki' });
    await hub.fire('server-recovered');
    await expect.poll(() => hub.page.inputValue('#petNameInput')).toBe('Kiki');
  });
});

describe('every tab while the game server is stopped', () => {
  it.each(OFFLINE_ACTIONS)('$tab: $button says in German that the connection failed', async (action) => {
    const { server: game, client } = await stoppableServer();
    const { anna, ...runs } = await furnishedRuns(client);
    const hub = await suite.open({ config: { apiBaseUrl: game.url }, auth: authOf(anna), fakeClock: true });
    hub.page.on('dialog', (dialog) => void dialog.accept());
    await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Anna“');
    await expect.poll(() => hub.text('#friendList')).toContain('Bert');
    await hub.page.click(`.tab[data-tab="${action.tab}"]`);
    await action.prepare?.(hub, runs);
    // What the start and the tab switch loaded has answered: the line the
    // press leaves is the press's own, not a load's failure when the server stops.
    await hub.settled();

    await game.stop();
    const toastsBefore = (await hub.toasts()).length;
    await hub.page.click(action.button);
    await expect.poll(() => hub.text('#hubToast')).toBe(action.says);
    if (action.button === '#btnVisitPub') expect(await hub.text('#visitResult')).toBe(`Fehler: ${NO_CONNECTION}`);
    // Nothing of the engine's own English reached the line on the way.
    for (const line of (await hub.toasts()).slice(toastsBefore)) expect(line).not.toMatch(/fetch|Load failed|network/i);
  });

  it('says in German that the server did not answer in time', async () => {
    // A server that takes the connection and never answers.
    const silent: Socket[] = [];
    const listener = createServer((socket) => silent.push(socket));
    await new Promise<void>((ok) => listener.listen(0, '127.0.0.1', ok));
    const { server: game, client } = await stoppableServer();
    const run = await client.hatchedRun('Stumm');
    const hub = await suite.open({ config: { apiBaseUrl: game.url }, auth: authOf(run) });
    await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Stumm“');
    await expect.poll(() => hub.text('#hofList')).not.toBe('');
    // The buttons are wired once every load of the start has answered.
    await hub.settled();
    const address = listener.address();
    const port = typeof address === 'object' && address ? address.port : 0;
    await hub.page.evaluate((url) => {
      const config = JSON.parse(localStorage.getItem('vesk_app_config_v1') ?? '{}') as Record<string, unknown>;
      localStorage.setItem('vesk_app_config_v1', JSON.stringify({ ...config, apiBaseUrl: url }));
    }, `http://127.0.0.1:${port}`);
    await hub.page.click('#hubLikeBtn');
    await expect.poll(() => hub.text('#hubToast'), { timeout: 15_000 }).toBe(
      'Der Server antwortet nicht (Zeitüberschreitung)',
    );
    for (const socket of silent) socket.destroy();
    await new Promise((ok) => listener.close(ok));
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
