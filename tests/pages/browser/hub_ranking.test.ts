// The hub's ranking tab against a fresh real game server: empty lists, and
// names holding markup shown as text.
import { describe, expect, it } from 'vitest';
import { GameClient } from './gameClient';
import { startGameServer } from './gameServer';
import { useHubSuite } from './hubSuite';


const suite = useHubSuite();
const { server, client } = suite;

const MARKUP_NAME = '<img src=x onerror=__i=1>Lu';

describe('ranking and hall of fame', () => {
  it('shows the empty lists, then entries whose names hold markup as plain text', async () => {
    const hub = await suite.open({ config: { apiBaseUrl: server.url } });
    await expect.poll(() => hub.text('#rankingList')).toBe('Noch keine Einträge im Cache.');
    expect(await hub.page.locator('#rankingList li.muted').count()).toBe(1);
    expect(await hub.text('#hofList')).toBe('Hall of Fame ist noch leer.');
    expect(await hub.page.locator('#hofList li.muted').count()).toBe(1);

    const living = await client.hatchedRun(MARKUP_NAME);
    const me = await client.me(living);
    const pub = (me.privacy as { pub_code: string }).pub_code;
    const ended = await client.hatchedRun(MARKUP_NAME);
    await client.ok('POST', '/api/runs/kill', ended.token);
    const nameless = await client.hatchedRun();
    await client.ok('POST', '/api/runs/kill', nameless.token);

    // Switching to the tab loads both lists.
    await hub.page.click('.tab[data-tab="ranking"]');
    await expect
      .poll(() => hub.page.locator('#rankingList li').allTextContents())
      .toContain(`${MARKUP_NAME} (${pub}) · ${me.color_variant} — Lv.${me.level} (${me.xp} XP)`);
    await expect.poll(() => hub.page.locator('#hofList li').count()).toBe(2);
    const hof = await hub.page.locator('#hofList li').allTextContents();
    expect(hof).toContain(`${MARKUP_NAME} (${me.pack_id} · ${me.color_variant}) — Lv.1 (0 XP)`);
    expect(hof).toContainEqual(expect.stringMatching(/^Namenloses Pet \(.+ · .+\) — Lv\.1 \(0 XP\)$/));
    expect((await hub.page.locator('#hofList li strong').allTextContents()).sort()).toEqual(
      [MARKUP_NAME, 'Namenloses Pet'].sort(),
    );
    expect(await hub.page.locator('#tab-ranking img').count()).toBe(0);
    expect(await hub.page.evaluate(() => (window as unknown as { __i?: number }).__i)).toBeUndefined();
    expect(await hub.page.locator('#tab-ranking.panel.active').count()).toBe(1);
    expect(hub.errors).toEqual([]);
    await hub.close();
  });

  it('keeps the lists and shows the failure when the server goes away', async () => {
    const own = await startGameServer();
    const ownClient = new GameClient(own);
    await ownClient.hatchedRun('Pia');
    const hub = await suite.open({ config: { apiBaseUrl: own.url } });
    await expect.poll(() => hub.text('#rankingList')).toMatch(/^Pia \(PUB-/);
    await hub.page.click('.tab[data-tab="ranking"]');
    await own.close();
    await hub.page.click('#btnRefreshRanking');
    await expect.poll(async () => (await hub.toasts()).length).toBeGreaterThan(0);
    await expect.poll(hub.toasts).toContain('Keine Verbindung zum Server');
    expect(await hub.text('#rankingList')).toMatch(/^Pia \(PUB-/);
    await hub.close();
  });
});
