// The item studio in Chromium: default placements with the built-in pack,
// the worn-item limit, pointer selection and dragging, unsaved edits kept
// through run reloads, saving to the real game server, and items an older
// server stored out of range.
import { describe, expect, it } from 'vitest';
import { authOf, GameClient } from './gameClient';
import { startGameServer, unusedAddress } from './gameServer';
import type { Hub } from './hubHarness';
import { useHubSuite } from './hubSuite';
import { pageTurn } from './pageTurns';


const suite = useHubSuite();
const { server, client } = suite;

interface Worn {
  item_id: string;
  x: number;
  y: number;
  scale?: number;
  rotation?: number;
  z?: number;
}

const CACHED_AUTH = { runId: 'cached-run', runToken: 'tok', recoverySecret: 'sec', obsReadToken: 'obs' };

function cachedRun(variant: string, items: Worn[]): Record<string, unknown> {
  return {
    run_id: 'cached-run', status: 'idle', pet_name: 'Kiwi', pack_id: 'alpha-chibi', color_variant: variant,
    equipped_items: items, hatch_at: '2026-01-01T00:00:00Z', away_until: null, visit_cooldown_until: null,
    xp: 0, level: 1, xp_in_level: 0, xp_for_next: 100, pats_given: 0, likes_given: 0, subs_given: 0,
    privacy: { pub_code: 'PUB-AAAA-BBBB', friend_code: 'FRD-AAAA-BBBB', ranking_visibility: 'public', mailbox_mode: 'all', max_guests: 2 },
  };
}

/** A hub showing a cached run while the game server cannot be reached, on the appearance tab. */
async function studioWithCachedRun(variant: string, items: Worn[]): Promise<Hub> {
  const hub = await suite.open({
    config: { apiBaseUrl: await unusedAddress() },
    auth: CACHED_AUTH,
    localStorage: { vesk_last_run_v1: cachedRun(variant, items) },
  });
  await hub.page.click('.tab[data-tab="appearance"]');
  await expect.poll(() => hub.page.locator('.item-chip').count()).toBe(5);
  return hub;
}

interface Drawn {
  id: string;
  x: number;
  y: number;
  scale: number;
  rotation: number;
  z: number;
}

/** The items the preview draws, read back from their styles. */
function drawnItems(hub: Hub): Promise<Drawn[]> {
  return hub.page.$$eval('#itemPreviewBox .prop-item', (nodes) =>
    (nodes as HTMLElement[]).map((n) => {
      const t = n.style.transform;
      return {
        id: n.dataset.itemId ?? '',
        x: parseFloat(n.style.left),
        y: parseFloat(n.style.top),
        scale: Number(/scale\(([-\d.]+)/.exec(t)?.[1]),
        rotation: Number(/rotate\(([-\d.]+)deg/.exec(t)?.[1]),
        z: Number(n.style.zIndex),
      };
    }),
  );
}

async function drawnItem(hub: Hub, id: string): Promise<Drawn | undefined> {
  return (await drawnItems(hub)).find((d) => d.id === id);
}

async function press(hub: Hub, xPercent: number, yPercent: number, moveTo?: [number, number]): Promise<void> {
  await hub.page.locator('#itemPreviewBox').scrollIntoViewIfNeeded();
  const box = await hub.page.locator('#itemPreviewBox').boundingBox();
  if (!box) throw new Error('no preview box');
  const at = (x: number, y: number): [number, number] => [box.x + (box.width * x) / 100, box.y + (box.height * y) / 100];
  await hub.page.mouse.move(...at(xPercent, yPercent));
  await hub.page.mouse.down();
  if (moveTo) await hub.page.mouse.move(...at(...moveTo), { steps: 4 });
  await hub.page.mouse.up();
}

const ITEM_IDS = ['santa_hat', 'reindeer_antlers', 'santa_hat_bell', 'xmas_glove_left', 'xmas_glove_right'];

describe('default placement', () => {
  it.each([
    [
      'alpha-violet',
      [[50, 15, 1.05, 0, 12], [50, 15, 1.1, 0, 12], [50, 15, 1.1, 0, 12], [27, 76, 0.86, 10, 12], [73, 76, 0.86, -10, 12]],
    ],
    [
      'alpha-cyan',
      [[50, 11, 0.78, 0, 12], [50, 11, 0.82, 0, 12], [50, 11, 0.82, 0, 12], [34.5, 63.5, 0.54, 10, 12], [65.5, 63.5, 0.54, -10, 12]],
    ],
  ])('places each catalog item on a %s pet', async (variant, table) => {
    const hub = await studioWithCachedRun(variant, []);
    for (const id of ITEM_IDS) {
      await hub.page.click(`.item-chip[data-item-id="${id}"]`);
      await expect.poll(() => hub.page.getAttribute(`.item-chip[data-item-id="${id}"]`, 'class')).toContain('equipped');
    }
    await expect.poll(async () => (await drawnItems(hub)).length).toBe(5);
    const drawn = await drawnItems(hub);
    expect(ITEM_IDS.map((id) => drawn.find((d) => d.id === id)).map((d) => d && [d.x, d.y, d.scale, d.rotation, d.z])).toEqual(table);
    // The last one added is selected and shown in the tune panel.
    expect(await hub.text('#selectedItemName')).toBe('Handschuh (Rechts)');
    expect(await hub.page.getAttribute('.item-chip.selected', 'data-item-id')).toBe('xmas_glove_right');
    await hub.close();
  });
});

describe('limit, chips and removing', () => {
  it('refuses a seventh item, selects a worn one on click and takes the selected one off', async () => {
    const items: Worn[] = [
      { item_id: 'santa_hat', x: 50, y: 15, z: 20, scale: 0.86 },
      ...[1, 2, 3, 4, 5].map((n) => ({ item_id: `legacy_${n}`, x: 10 * n, y: 50 })),
    ];
    const hub = await studioWithCachedRun('alpha-violet', items);
    await expect.poll(() => hub.text('#selectedItemName')).toBe('Weihnachtsmütze');
    expect(await hub.text('.item-chip[data-item-id="santa_hat"]')).toBe('Weihnachtsmütze ✓');
    // z 20 shows the standard layer; scale 0.86 reads 86 (the slider snaps to its step).
    expect(await hub.page.inputValue('#itemZSelect')).toBe('12');
    expect(await hub.text('#itemScaleLabel')).toBe('86 %');
    expect((await drawnItem(hub, 'santa_hat'))?.z).toBe(20);

    await hub.page.click('.item-chip[data-item-id="reindeer_antlers"]');
    await expect.poll(hub.toasts).toContain('Maximal 6 Accessoires gleichzeitig möglich.');
    expect(await hub.page.getAttribute('.item-chip[data-item-id="reindeer_antlers"]', 'class')).not.toContain('equipped');

    await hub.page.click('.item-chip[data-item-id="santa_hat"]');
    expect(await hub.page.getAttribute('.item-chip[data-item-id="santa_hat"]', 'class')).toContain('equipped');

    await hub.page.click('#btnRemoveSelectedItem');
    await expect.poll(() => hub.text('#selectedItemName')).toBe('legacy_1');
    expect(await hub.page.getAttribute('.item-chip[data-item-id="santa_hat"]', 'class')).not.toContain('equipped');
    await hub.close();
  });
});

describe('pointer selection', () => {
  it.each([
    ['a press 20 from another item, 30 from the selected one, takes the other', [20, 50], [70, 50], [50, 50], 'reindeer_antlers'],
    ['a press 25 from the selected one drags it although another is 5 away', [20, 50], [50, 50], [45, 50], 'santa_hat'],
    ['a press far from every item moves the selected one there', [20, 20], [80, 20], [50, 80], 'santa_hat'],
  ])('%s', async (_name, first, second, point, moved) => {
    const hub = await studioWithCachedRun('alpha-violet', [
      { item_id: 'santa_hat', x: first[0], y: first[1] },
      { item_id: 'reindeer_antlers', x: second[0], y: second[1] },
    ]);
    await expect.poll(async () => (await drawnItems(hub)).length).toBe(2);
    await press(hub, point[0], point[1]);
    await expect.poll(async () => {
      const d = await drawnItem(hub, moved);
      return d && [d.x, d.y];
    }).toEqual(point);
    const other = moved === 'santa_hat' ? ['reindeer_antlers', second] : ['santa_hat', first];
    const still = await drawnItem(hub, other[0] as string);
    expect(still && [still.x, still.y]).toEqual(other[1]);
    await expect.poll(() => hub.page.getAttribute('.item-chip.selected', 'data-item-id')).toBe(moved);
    expect(await hub.text('#selectedItemCoords')).toBe(`X ${point[0]}% · Y ${point[1]}%`);
    await hub.close();
  });

  it('drags the selected item with the pointer and keeps it inside 5 to 95', async () => {
    const hub = await studioWithCachedRun('alpha-violet', [{ item_id: 'santa_hat', x: 50, y: 15 }]);
    await expect.poll(async () => (await drawnItems(hub)).length).toBe(1);
    await press(hub, 50, 15, [102, -10]);
    await expect.poll(async () => {
      const d = await drawnItem(hub, 'santa_hat');
      return d && [d.x, d.y];
    }).toEqual([95, 5]);
    expect(await hub.text('#selectedItemCoords')).toBe('X 95% · Y 5%');
    await hub.close();
  });
});

describe('saving to the run', () => {
  it('keeps unsaved edits through reloads, saves them, follows the server when clean, and clears', async () => {
    const run = await client.hatchedRun();
    const hub = await suite.open({ config: { apiBaseUrl: server.url }, auth: authOf(run) });
    await expect.poll(() => hub.text('#hofList')).not.toBe('');
    // The start's run load answered: the one awaited below is the reload's.
    await hub.settled();
    await hub.page.click('.tab[data-tab="appearance"]');
    await hub.page.click('.item-chip[data-item-id="santa_hat"]');
    await expect.poll(() => hub.text('#selectedItemName')).toBe('Weihnachtsmütze');

    // A reload of the run (server list still empty) keeps the dirty list.
    const loads = (await hub.invokes('load_local_store')).length;
    const runLoaded = hub.page.waitForResponse((r) => r.url().endsWith('/api/runs/me'), { timeout: 0 });
    await hub.fire('run-changed');
    await expect.poll(async () => (await hub.invokes('load_local_store')).length).toBe(loads + 1);
    await (await runLoaded).finished();
    await pageTurn(hub.page);
    expect(await hub.page.getAttribute('.item-chip[data-item-id="santa_hat"]', 'class')).toContain('equipped');

    await hub.page.locator('#itemScaleSlider').fill('85');
    expect(await hub.text('#itemScaleLabel')).toBe('85 %');
    await hub.page.selectOption('#itemZSelect', '0');
    await hub.page.check('#itemFlipXCheck');
    const changed = (await hub.emits('run-changed')).length;
    await hub.page.click('#btnSaveItems');
    await expect.poll(hub.toasts).toContain('Accessoires gespeichert & mit Overlay/OBS synchronisiert!');
    expect((await client.me(run)).equipped_items).toEqual([
      { item_id: 'santa_hat', x: 50, y: 15, scale: 0.85, rotation: 0, z: 0, flip_x: true },
    ]);
    expect((await hub.emits('run-changed')).length).toBeGreaterThan(changed);

    // Clean now: a change made elsewhere shows after the next reload.
    await client.ok('PATCH', '/api/runs/items', run.token, { items: [{ item_id: 'xmas_glove_left', x: 30, y: 70 }] });
    await hub.fire('run-changed');
    await expect.poll(() => hub.page.getAttribute('.item-chip[data-item-id="xmas_glove_left"]', 'class')).toContain('equipped');
    expect(await hub.page.getAttribute('.item-chip[data-item-id="santa_hat"]', 'class')).not.toContain('equipped');

    await hub.page.click('#btnClearItems');
    await hub.page.click('#btnSaveItems');
    await expect.poll(async () => (await client.me(run)).equipped_items).toEqual([]);
    expect(await hub.page.isVisible('#itemTunePanel')).toBe(false);
    expect(hub.errors).toEqual([]);
    await hub.close();
  });

  it('shows items stored out of range as the pet wears them, and saves them so', async () => {
    const game = await startGameServer({ hatchSeconds: 0 });
    try {
      const gameClient = new GameClient(game);
      const run = await gameClient.hatchedRun();
      await game.storeItemsUnchecked(run.runId, [
        { item_id: 'santa_hat', x: 120, y: -4, scale: 3, rotation: 270, z: 40 },
        { item_id: 'reindeer_antlers', x: 40, y: 20, z: 2.4 },
      ]);
      const hub = await suite.open({ config: { apiBaseUrl: game.url }, auth: authOf(run) });
      await expect.poll(() => hub.text('#hofList')).not.toBe('');
      await hub.settled();
      await hub.page.click('.tab[data-tab="appearance"]');
      await expect.poll(async () => (await drawnItems(hub)).length).toBe(2);
      await expect.poll(() => hub.text('#selectedItemName')).toBe('Weihnachtsmütze');
      expect(await hub.text('#selectedItemCoords')).toBe('X 95% · Y 5%');
      expect(await hub.text('#itemScaleLabel')).toBe('150 %');
      expect(await hub.text('#itemRotLabel')).toBe('180°');
      expect((await drawnItem(hub, 'santa_hat'))?.z).toBe(25);

      // One change to the other item; the list goes to the server as shown.
      await hub.page.click('.item-chip[data-item-id="reindeer_antlers"]');
      await expect.poll(() => hub.text('#selectedItemName')).toBe('Reh-Geweih Haarreif');
      await hub.page.check('#itemFlipXCheck');
      await hub.page.click('#btnSaveItems');
      await expect.poll(hub.toasts).toContain('Accessoires gespeichert & mit Overlay/OBS synchronisiert!');
      expect((await gameClient.me(run)).equipped_items).toEqual([
        { item_id: 'santa_hat', x: 95, y: 5, scale: 1.5, rotation: 180, z: 25, flip_x: false },
        { item_id: 'reindeer_antlers', x: 40, y: 20, scale: 1, rotation: 0, z: 2, flip_x: true },
      ]);
      expect(hub.errors).toEqual([]);
      await hub.close();
    } finally {
      await game.close();
    }
  });

  it('reports a failed save and keeps the list', async () => {
    const hub = await studioWithCachedRun('alpha-violet', [{ item_id: 'santa_hat', x: 50, y: 15 }]);
    await hub.page.click('#btnSaveItems');
    await expect.poll(hub.toasts).toContainEqual(expect.stringMatching(/^Speichern fehlgeschlagen: .+/));
    expect(await hub.page.getAttribute('.item-chip[data-item-id="santa_hat"]', 'class')).toContain('equipped');
    await hub.close();
  });
});
