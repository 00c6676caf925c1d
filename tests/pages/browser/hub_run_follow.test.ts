// The hub's status tab follows the run when it changes outside the hub: the
// overlay beside it (same storage, the real game server) takes a pat, sends a
// pat it queued while the server was stopped, or receives a friend's visit;
// the hub then shows the server's new figures without any action of its own,
// at once while it is shown, else as soon as it is shown again.
import { afterEach, describe, expect, it } from 'vitest';
import { authOf, GameClient, type TestRun } from './gameClient';
import { startGameServer, type StoppableGameServer } from './gameServer';
import type { Hub } from './hubHarness';
import { useHubSuite } from './hubSuite';
import { clickOnPage, openOverlay, testConfig, type OverlayTab } from './overlayPage';
import { untilRunReady } from './overlaySuite';
import { pausedClock } from './pageClock';
import { advance, petBubble } from './visitSetup';

const suite = useHubSuite({ gameServer: 'none' });

let game: StoppableGameServer | null = null;
afterEach(async () => {
  await game?.close();
  game = null;
});

interface Beside {
  game: StoppableGameServer;
  client: GameClient;
  run: TestRun;
  hub: Hub;
  overlay: OverlayTab;
}

async function hubBesideOverlay(overlayConfig: Record<string, unknown> = {}): Promise<Beside> {
  game = await startGameServer({ hatchSeconds: 0 });
  const client = new GameClient(game);
  const run = await client.hatchedRun('Kiki');
  const auth = authOf(run);
  const hub = await suite.open({ config: { apiBaseUrl: game.url }, auth });
  await expect.poll(() => hub.text('#hubSubtitle')).toContain('„Kiki“');
  await expect.poll(() => hub.text('#hofList')).not.toBe('');
  const overlay = await openOverlay(suite.site.browser, suite.site.url, {
    sharedContext: hub.context,
    store: { auth, config: testConfig(game.url, { heartbeatIntervalMs: 5000, ...overlayConfig }) },
    prepare: pausedClock,
  });
  await untilRunReady(overlay);
  return { game, client, run, hub, overlay };
}

/** The status rows the server's run gives. */
async function rowsOf(client: GameClient, run: TestRun): Promise<string[]> {
  const me = await client.me(run);
  return [
    `Level: ${me.level} (${me.xp} XP gesamt)`,
    `Fortschritt: ${me.xp_in_level} / ${me.xp_for_next} XP`,
    `Lumos / Likes / Subs: ${me.pats_given} / ${me.likes_given} / ${me.subs_given}`,
  ];
}

async function shownRows(hub: Hub): Promise<string[]> {
  const rows = await hub.page.locator('#statusDetails > div').allTextContents();
  return [rows[2], rows[3]?.replace(/ \(\d+ %\)$/, ''), rows[4]];
}

async function patOnOverlay(overlay: OverlayTab, bubble: RegExp): Promise<void> {
  await clickOnPage(overlay, '#btnPat');
  await expect.poll(() => petBubble(overlay)).toMatch(bubble);
}

interface OutsideChange {
  name: string;
  overlayConfig?: Record<string, unknown>;
  change(b: Beside): Promise<void>;
}

const CHANGES: OutsideChange[] = [
  {
    name: 'a pat on the pet',
    change: async ({ overlay, client, run }) => {
      const before = (await client.me(run)).pats_given;
      await clickOnPage(overlay, '#btnPat');
      await expect.poll(async () => (await client.me(run)).pats_given).toBe(Number(before) + 1);
    },
  },
  {
    name: 'a pat queued while the server was stopped and sent on its return',
    change: async ({ game: server, overlay, client, run }) => {
      await server.stop();
      await patOnOverlay(overlay, /^Offline gespeichert/);
      await server.restart();
      // The overlay's next heartbeat finds the server and sends the queue.
      await advance(overlay, 5000);
      await expect.poll(async () => (await client.me(run)).pats_given).toBe(1);
    },
  },
  {
    name: "a friend's visit",
    overlayConfig: { visitPollMs: 2000 },
    change: async ({ overlay, client, run }) => {
      const friend = await client.hatchedRun('Bo');
      await client.ok('POST', '/api/friends/connect', friend.token, {
        friend_code: (await client.privacy(run)).friend_code,
      });
      const before = Number((await client.me(run)).xp);
      await client.ok('POST', '/api/friends/send-visit', friend.token, { friend_run_id: run.runId });
      // The overlay claims the visit at its next poll; the guest hands over its likes.
      await advance(overlay, 14_000);
      await expect.poll(() => overlay.tab.locator('.guest-dock').count()).toBe(1);
      expect(Number((await client.me(run)).xp)).toBeGreaterThan(before);
    },
  },
];

describe('the status tab while the run changes outside the hub', () => {
  it.each(CHANGES)('shows the new figures after $name, with no action in the hub', async (c) => {
    const beside = await hubBesideOverlay(c.overlayConfig);
    const { hub, client, run } = beside;
    expect(await shownRows(hub)).toEqual(await rowsOf(client, run));
    const actionsBefore = (await hub.toasts()).length;
    await c.change(beside);
    const wanted = await rowsOf(client, run);
    await expect.poll(() => shownRows(hub)).toEqual(wanted);
    // The hub itself did nothing that reports in its status line.
    expect((await hub.toasts()).slice(actionsBefore).filter((t) => t.startsWith('Aktion'))).toEqual([]);
    await beside.overlay.close();
  });

  it('catches up as soon as its window is shown again after a pat while it was hidden', async () => {
    const beside = await hubBesideOverlay();
    const { hub, client, run, overlay } = beside;
    const before = await shownRows(hub);
    await hub.page.evaluate(() => {
      const w = window as unknown as { __hidden: boolean };
      w.__hidden = true;
      Object.defineProperty(document, 'visibilityState', {
        configurable: true,
        get: () => (w.__hidden ? 'hidden' : 'visible'),
      });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await clickOnPage(overlay, '#btnPat');
    await expect.poll(async () => (await client.me(run)).pats_given).toBe(1);
    const wanted = await rowsOf(client, run);
    expect(wanted).not.toEqual(before);

    await hub.page.evaluate(() => {
      (window as unknown as { __hidden: boolean }).__hidden = false;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await expect.poll(() => shownRows(hub)).toEqual(wanted);
    await overlay.close();
  });
});
