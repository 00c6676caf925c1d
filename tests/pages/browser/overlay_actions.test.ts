// Care actions on the overlay in Chromium against the real game server: a pat
// online (progress, trigger counter, state document), offline (queued, sent
// after the next heartbeat), a full queue, and a flush meeting a travelling pet.
import { describe, expect, it } from 'vitest';
import { clickOnPage, testConfig, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { bubbleLayout, hatchedRun, me, pausedClock, petBubble } from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;

const bubble = petBubble;
const queue = (p: OverlayTab) =>
  p.tab.evaluate(() => JSON.parse(localStorage.getItem('vesk_offline_queue_v1') ?? '[]').map((e: { type: string }) => e.type));

/**
 * A hatched run on the server and an overlay showing it live. The page clock
 * stands still, so bubbles and particles stay until the test lets time run.
 */
async function openWithHatchedRun(extraConfig: Record<string, unknown> = {}) {
  const auth = await hatchedRun(server);
  const p = await suite.open({
    store: { auth, config: testConfig(server.url, extraConfig) },
    prepare: pausedClock,
  });
  await untilRunReady(p);
  return { p, auth };
}

describe('a pat', () => {
  it('online: the server grants the progress, the trigger counter grows and the document is pushed', async () => {
    const { p, auth } = await openWithHatchedRun();
    await clickOnPage(p, '#btnPat');
    await expect.poll(() => p.lastObsState()).toMatchObject({ trigger: 'pat', trigger_seq: 1, level: 1 });
    // The particle lives a second of page time, which stands still here.
    await expect.poll(() => p.tab.locator('.particle').allTextContents()).toContain('✨ +10');
    await clickOnPage(p, '#avatarContainer');
    await expect.poll(async () => (await p.lastObsState())?.trigger_seq).toBe(2);
    const run = await me(server, auth);
    expect(run.pats_given).toBe(2);
    expect(run.xp).toBe(20);
    const doc = await p.lastObsState();
    expect(Object.keys(doc!)).toEqual([
      'status', 'raw_status', 'pack_id', 'color_variant', 'pet_name', 'equipped_items', 'level', 'facing',
      'trigger', 'trigger_seq', 'suitcase', 'away', 'profiles', 'guests', 'guest_states', 'permanent_guests',
      'guest_bubble', 'guest_trigger', 'guest_trigger_seq', 'guest_suitcase', 'mailbox_seq', 'mailbox_event',
    ]);
    expect(doc).toMatchObject({ status: 'idle', raw_status: run.status, pack_id: run.pack_id, away: false });
    const expectedPercent = Math.min(99, Math.floor((run.xp_in_level / run.xp_for_next) * 100));
    expect(await p.tab.textContent('#xpMini')).toBe(`${expectedPercent}%`);
  });

  it('offline: queued with the offline reaction, then sent after the next heartbeat', async () => {
    const { p, auth } = await openWithHatchedRun({ heartbeatIntervalMs: 30000 });
    await p.tab.route(`${server.url}/api/**`, (route) => route.abort());
    await clickOnPage(p, '#btnLike');
    await expect.poll(() => bubble(p)).toBe('Offline gespeichert – wird nachgereicht');
    // Two lines, broken between words ("nachgereicht" stays whole).
    expect(await bubbleLayout(p, '#speechBubble')).toEqual({ lines: 2, splitWords: [], overflows: false });
    expect(await queue(p)).toEqual(['like']);
    expect(await p.tab.locator('.particle').allTextContents()).toContain('⏳ Offline');
    await expect.poll(() => p.lastObsState()).toMatchObject({ trigger: 'eat_like', trigger_seq: 1 });
    expect((await me(server, auth)).likes_given).toBe(0);

    await p.tab.unroute(`${server.url}/api/**`);
    await p.tab.clock.runFor(30000);
    await expect.poll(() => queue(p)).toEqual([]);
    await expect.poll(() => bubble(p)).toBe('1 Offline-Aktion(en) synchronisiert!');
    expect((await me(server, auth)).likes_given).toBe(1);
    // Sent entries play no trigger of their own.
    expect((await p.lastObsState())?.trigger_seq).toBe(1);
  });

  it('with a full queue still reacts but says it was not kept', async () => {
    const full = Array.from({ length: 25 }, (_, i) => ({ id: `x${i}`, type: 'pat', queuedAt: i }));
    const p = await suite.open({
      store: { config: testConfig(server.url) },
      storage: { vesk_offline_queue_v1: JSON.stringify(full) },
      prepare: async (tab) => {
        await pausedClock(tab);
        await tab.route(`${server.url}/api/**`, (route) => route.abort());
      },
    });
    await expect.poll(() => bubble(p)).toBe('Verbindung zum Server fehlgeschlagen – verbinde neu…');
    await clickOnPage(p, '#btnSub');
    await expect.poll(() => bubble(p)).toBe('Offline-Speicher voll – Aktion nicht gespeichert');
    expect((await queue(p)).length).toBe(25);
    expect(await p.tab.locator('.particle').allTextContents()).toContain('⏳ Offline');
  });
});

describe('the flush', () => {
  it('stops and keeps the queue while the server says the pet is travelling', async () => {
    const { p, auth } = await openWithHatchedRun({ heartbeatIntervalMs: 30000 });
    await p.tab.evaluate(() =>
      localStorage.setItem(
        'vesk_offline_queue_v1',
        JSON.stringify([
          { id: 'a', type: 'pat', queuedAt: 1 },
          { id: 'b', type: 'like', queuedAt: 2 },
        ]),
      ),
    );
    // The pet is away on the server's side only (scripted reply for the action).
    let away = true;
    let attempts = 0;
    p.tab.on('request', (r) => {
      if (r.url().endsWith('/api/runs/action') && r.method() === 'POST') attempts += 1;
    });
    await p.tab.route(`${server.url}/api/runs/action`, (route) =>
      away
        ? route.fulfill({
            status: 409,
            contentType: 'application/json',
            headers: { 'Access-Control-Allow-Origin': suite.site.url },
            body: JSON.stringify({ error: 'Pet ist unterwegs', away_seconds_left: 40 }),
          })
        : route.continue(),
    );
    await p.tab.clock.runFor(30000);
    await expect.poll(() => attempts).toBe(1);
    await new Promise((ok) => setTimeout(ok, 300));
    expect(attempts).toBe(1);
    expect(await queue(p)).toEqual(['pat', 'like']);

    away = false;
    await p.tab.clock.runFor(30000);
    await expect.poll(() => queue(p)).toEqual([]);
    await expect.poll(() => bubble(p)).toBe('2 Offline-Aktion(en) synchronisiert!');
    const run = await me(server, auth);
    expect([run.pats_given, run.likes_given]).toEqual([1, 1]);
  });
});

describe('emoji', () => {
  // ✨ ⏳ rise as particles; 🎉 🧳 📬 💬 ✈️ 👋 stand in particles and bubbles.
  const EMOJI = ['✨', '⏳', '🎉', '🧳', '📬', '💬', '✈️', '👋'];

  it('are drawn in colour in the particles\' font, not as the missing-glyph box', async () => {
    const { p } = await openWithHatchedRun();
    await clickOnPage(p, '#btnPat');
    await expect.poll(() => p.tab.locator('.particle').allTextContents()).toContain('✨ +10');
    const drawn = await p.tab.evaluate((emoji) => {
      const family = getComputedStyle(document.querySelector('.particle')!).fontFamily;
      // What a text of one character looks like: its pixels, drawn in red on nothing.
      const draw = (text: string) => {
        const canvas = document.createElement('canvas');
        canvas.width = 48;
        canvas.height = 48;
        const ctx = canvas.getContext('2d')!;
        ctx.font = `32px ${family}`;
        ctx.textBaseline = 'middle';
        ctx.fillStyle = '#f00';
        ctx.fillText(text, 4, 24);
        return Array.from(ctx.getImageData(0, 0, 48, 48).data);
      };
      // A private-use character no font has: the box that stands for a missing glyph.
      const missing = draw('\u{10FFFD}').join();
      return emoji.map((e) => {
        const pixels = draw(e);
        // A colour glyph brings its own colours; a plain glyph takes the red of the pen.
        let coloured = 0;
        for (let i = 0; i < pixels.length; i += 4) {
          const [r, g, b, a] = pixels.slice(i, i + 4);
          if (a > 128 && (g > 80 || b > 80 || r < 150)) coloured += 1;
        }
        return { emoji: e, likeMissing: pixels.join() === missing, coloured: coloured > 20 };
      });
    }, EMOJI);
    expect(drawn).toEqual(EMOJI.map((emoji) => ({ emoji, likeMissing: false, coloured: true })));
  });
});
