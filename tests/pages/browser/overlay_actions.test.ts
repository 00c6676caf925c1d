// Care actions on the overlay in Chromium against the real game server: a pat
// online (progress, milestone, trigger counter, state document), offline
// (queued, sent after the next heartbeat), a full queue, an answer lost (the
// action sent again with its id, counted once), refusals (the pet away, wait
// a moment), the flush's refusals, a sign-in refused at the heartbeat, the
// badge's percent, and the emoji as drawn.
import type { Page, Route } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { clickOnPage, testConfig, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { requestEventsDelivered, requestsSettled } from './pageTurns';
import { unusedAddress } from './gameServer';
import { expectSecondsLeft } from './countdown';
import { pausedClock } from './pageClock';
import {
  befriend,
  bubbleLayout,
  hatchedRun,
  me,
  petBubble,
  sendVisit,
  type RunRecord as AuthRecord,
} from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;

const bubble = petBubble;
const queue = (p: OverlayTab) =>
  p.tab.evaluate(() => JSON.parse(localStorage.getItem('vesk_offline_queue_v1') ?? '[]').map((e: { type: string }) => e.type));

/** A scripted game-server answer, for what the real server never says to this request. */
function answer(status: number, body: Record<string, unknown>) {
  return (route: Route) =>
    route.fulfill({
      status,
      contentType: 'application/json',
      headers: { 'Access-Control-Allow-Origin': suite.site.url },
      body: JSON.stringify(body),
    });
}

/** Counts the page's care-action requests (preflights aside). */
function countActions(p: OverlayTab): () => number {
  let count = 0;
  p.tab.on('request', (r) => {
    if (r.url().endsWith('/api/runs/action') && r.method() === 'POST') count += 1;
  });
  return () => count;
}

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
    // The server's first milestone comes with the first pat.
    await expect.poll(() => bubble(p)).toBe('Meilenstein: Erste Streicheleinheit!');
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
    // Inside the bubble, broken between words only ("nachgereicht" stays whole); also narrowed
    // to its widest word, where the text wraps whatever font draws it.
    expect(await bubbleLayout(p, '#speechBubble')).toMatchObject({ splitWords: [], widerWords: [], overflows: false });
    const narrowed = await bubbleLayout(p, '#speechBubble', 'widest word');
    expect(narrowed).toMatchObject({ splitWords: [], widerWords: [], overflows: false });
    expect(narrowed.lines).toBeGreaterThan(1);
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
    // The refusal taken in, a second attempt would have been asked for by now.
    await requestsSettled(p.tab, () => p.requestsInFlight().length);
    await requestEventsDelivered(p.tab);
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

/**
 * The page's care-action sends, in order (their bodies as sent), with the
 * answers to the first `lose` of them lost: each reaches the server, which
 * applies it, and the page gets no answer, as when the connection drops.
 */
async function loseAnswers(tab: Page, lose: number): Promise<{ bodies: string[] }> {
  const bodies: string[] = [];
  await tab.route(`${server.url}/api/runs/action`, async (route) => {
    if (route.request().method() !== 'POST') return route.continue();
    bodies.push(route.request().postData() ?? '');
    if (bodies.length > lose) return route.continue();
    const reply = await route.fetch();
    expect(reply.status()).toBe(200);
    await route.abort('connectionreset');
  });
  return { bodies };
}

const queuedIds = (p: OverlayTab) =>
  p.tab.evaluate(() => JSON.parse(localStorage.getItem('vesk_offline_queue_v1') ?? '[]').map((e: { id: string }) => e.id));

describe('an answer lost', () => {
  it('to the pat itself: queued with its id, sent again by the flush, counted once', async () => {
    const { p, auth } = await openWithHatchedRun({ heartbeatIntervalMs: 30000 });
    const sends = await loseAnswers(p.tab, 1);
    await clickOnPage(p, '#btnPat');
    await expect.poll(() => bubble(p)).toBe('Offline gespeichert – wird nachgereicht');
    const [id] = await queuedIds(p);
    expect(sends.bodies).toEqual([JSON.stringify({ type: 'pat', id })]);
    expect(id).toMatch(/^\d+-[0-9a-z]{5}$/);
    // The server has it already.
    expect((await me(server, auth)).pats_given).toBe(1);

    await p.tab.clock.runFor(30000);
    await expect.poll(() => queue(p)).toEqual([]);
    await expect.poll(() => bubble(p)).toBe('1 Offline-Aktion(en) synchronisiert!');
    expect(sends.bodies).toEqual([JSON.stringify({ type: 'pat', id }), JSON.stringify({ type: 'pat', id })]);
    const run = await me(server, auth);
    expect([run.pats_given, run.xp]).toEqual([1, 10]);
    expect(await p.tab.textContent('#xpMini')).toBe('10%');
  });

  it('to the flush: the entry stays, goes again with its id at the next flush, counted once', async () => {
    const auth = await hatchedRun(server);
    const queued = [
      { id: '1767225600000-q1st0', type: 'like', queuedAt: 1 },
      { id: '1767225600000-q2nd0', type: 'pat', queuedAt: 2 },
    ];
    let sends: { bodies: string[] } = { bodies: [] };
    const p = await suite.open({
      store: { auth, config: testConfig(server.url, { heartbeatIntervalMs: 30000 }) },
      storage: { vesk_offline_queue_v1: JSON.stringify(queued) },
      prepare: async (tab) => {
        await pausedClock(tab);
        sends = await loseAnswers(tab, 1);
      },
    });
    // The flush at start: its first send's answer is lost, so it stops.
    await untilRunReady(p);
    await expect.poll(() => sends.bodies.length).toBe(1);
    await requestsSettled(p.tab, () => p.requestsInFlight().length);
    expect(await queue(p)).toEqual(['like', 'pat']);
    expect((await me(server, auth)).likes_given).toBe(1);

    await p.tab.clock.runFor(30000);
    await expect.poll(() => queue(p)).toEqual([]);
    await expect.poll(() => bubble(p)).toBe('2 Offline-Aktion(en) synchronisiert!');
    expect(sends.bodies).toEqual([
      JSON.stringify({ type: 'like', id: '1767225600000-q1st0' }),
      JSON.stringify({ type: 'like', id: '1767225600000-q1st0' }),
      JSON.stringify({ type: 'pat', id: '1767225600000-q2nd0' }),
    ]);
    const run = await me(server, auth);
    expect([run.likes_given, run.pats_given, run.xp]).toEqual([1, 1, 35]);
  });

  it('entries an older version queued without a valid id go without one, each counted', async () => {
    const auth = await hatchedRun(server);
    const queued = [
      { id: 'x0', type: 'pat', queuedAt: 1 },
      { type: 'pat', queuedAt: 2 },
    ];
    let sends: { bodies: string[] } = { bodies: [] };
    const p = await suite.open({
      store: { auth, config: testConfig(server.url) },
      storage: { vesk_offline_queue_v1: JSON.stringify(queued) },
      prepare: async (tab) => {
        await pausedClock(tab);
        sends = await loseAnswers(tab, 0);
      },
    });
    await untilRunReady(p);
    await expect.poll(() => bubble(p)).toBe('2 Offline-Aktion(en) synchronisiert!');
    expect(sends.bodies).toEqual([JSON.stringify({ type: 'pat' }), JSON.stringify({ type: 'pat' })]);
    expect((await me(server, auth)).pats_given).toBe(2);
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

describe('whole frames', () => {
  type Change =
    | 'the bubble hides'
    | 'a particle leaves'
    | 'a particle arrives'
    | 'a transition ends'
    | 'an animation is cancelled'
    | 'the dock moves'
    | 'the eyes blink'
    | 'the badge reads anew'
    | 'the state is drawn again'
    | 'the dock is placed where it stands';

  /** Counts the whole frames the page asks for (each moves the cover) from here on. */
  const countWholeFrames = (p: OverlayTab) =>
    p.tab.evaluate(() => {
      const cover = document.getElementById('wholeFrameCover')!;
      const w = window as unknown as { wholeFrames: number };
      w.wholeFrames = 0;
      let place = cover.style.transform;
      new MutationObserver(() => {
        if (cover.style.transform !== place) w.wholeFrames += 1;
        place = cover.style.transform;
      }).observe(cover, { attributes: true, attributeFilter: ['style'] });
    });
  const wholeFrames = (p: OverlayTab) => p.tab.evaluate(() => (window as unknown as { wholeFrames: number }).wholeFrames);

  const make = (p: OverlayTab, change: Change) =>
    p.tab.evaluate((change) => {
      const byId = (id: string) => document.getElementById(id)!;
      const dock = byId('petDock');
      const eyes = document.querySelector<HTMLImageElement>('#avatarContainer img:last-of-type')!;
      const events: Record<string, () => void> = {
        'the bubble hides': () => byId('speechBubble').classList.add('hidden'),
        'a particle leaves': () => byId('particleLayer').lastElementChild!.remove(),
        'a particle arrives': () => byId('particleLayer').appendChild(document.createElement('span')),
        'a transition ends': () =>
          byId('hoverControls').dispatchEvent(new TransitionEvent('transitionend', { bubbles: true, propertyName: 'opacity' })),
        'an animation is cancelled': () =>
          byId('avatarContainer').dispatchEvent(new AnimationEvent('animationcancel', { bubbles: true, animationName: 'chibi-pat' })),
        'the dock moves': () => (dock.style.left = `${parseInt(dock.style.left, 10) + 1}px`),
        'the eyes blink': () => eyes.setAttribute('src', eyes.getAttribute('src')!),
        'the badge reads anew': () => (byId('levelBadge').textContent = 'Lv. 99'),
        'the state is drawn again': () => {
          const box = byId('avatarContainer');
          const state = Array.from(box.classList).find((c) => c.startsWith('state-'))!;
          box.classList.remove(state);
          box.classList.add(state);
        },
        'the dock is placed where it stands': () => (dock.style.left = dock.style.left),
      };
      events[change]();
    }, change);

  it('are asked for when something can leave pixels behind, not by pictures, texts or what changes nothing', async () => {
    const { p } = await openWithHatchedRun();
    await p.tab.evaluate(() => {
      document.getElementById('speechBubble')!.classList.remove('hidden');
      document.getElementById('particleLayer')!.appendChild(document.createElement('span'));
    });
    await p.tab.clock.runFor(1000);
    await countWholeFrames(p);
    const cases: Array<[Change, number]> = [
      ['the bubble hides', 1],
      ['a particle leaves', 1],
      ['a particle arrives', 1],
      ['a transition ends', 1],
      ['an animation is cancelled', 1],
      ['the dock moves', 1],
      ['the eyes blink', 0],
      ['the badge reads anew', 0],
      ['the state is drawn again', 0],
      ['the dock is placed where it stands', 0],
    ];
    const seen: Array<[Change, number]> = [];
    for (const [change] of cases) {
      const before = await wholeFrames(p);
      await make(p, change);
      await p.tab.clock.runFor(1000);
      seen.push([change, (await wholeFrames(p)) - before]);
    }
    expect(seen).toEqual(cases);
  });

  it('come at most one every 330 ms, each in the next frame or at the end of that time, and the cover hides again', async () => {
    const { p } = await openWithHatchedRun();
    await p.tab.clock.runFor(1000);
    await countWholeFrames(p);
    await make(p, 'the dock moves');
    await p.tab.clock.runFor(40);
    expect(await wholeFrames(p)).toBe(1);
    await make(p, 'the dock moves');
    await make(p, 'a transition ends');
    await p.tab.clock.runFor(200);
    expect(await wholeFrames(p)).toBe(1);
    await p.tab.clock.runFor(200);
    expect(await wholeFrames(p)).toBe(2);
    await p.tab.clock.runFor(1000);
    expect(await wholeFrames(p)).toBe(2);
    expect(await p.tab.evaluate(() => getComputedStyle(document.getElementById('wholeFrameCover')!).opacity)).toBe('0');
  });
});

describe('refused actions', () => {
  it.each([
    {
      name: 'away on the server (409)',
      refuse: async (_p: OverlayTab, auth: AuthRecord) => {
        const friend = await hatchedRun(server, 'Bo');
        await befriend(server, auth, friend);
        return Date.parse((await sendVisit(server, auth, friend, { duration_preset: 'quick' })).away_until);
      },
      bubble: /^Pet ist noch unterwegs \((\d+)s\)$/,
    },
    {
      // Scripted: the real server sets no pause on actions.
      name: 'wait a moment (retry_after_seconds)',
      refuse: async (p: OverlayTab) => {
        await p.tab.route(`${server.url}/api/runs/action`, answer(429, { error: 'Zu viele Anfragen', retry_after_seconds: 7 }));
        return null;
      },
      bubble: /^Kurz warten \(7s\)$/,
    },
  ])('$name: says so, plays nothing and queues nothing', async ({ refuse, bubble: expected }) => {
    const { p, auth } = await openWithHatchedRun();
    const backAt = await refuse(p, auth);
    const pressedAt = Date.now();
    await clickOnPage(p, '#btnLike');
    let said = '';
    await expect.poll(async () => (said = (await bubble(p)) ?? '')).toMatch(expected);
    // The seconds the server counted to the pet's return while the like was under way.
    if (backAt !== null) expectSecondsLeft(Number(expected.exec(said)![1]), backAt, pressedAt, Date.now());
    expect(await queue(p)).toEqual([]);
    expect((await p.lastObsState())?.trigger_seq).toBe(0);
    expect(await p.tab.locator('.particle').count()).toBe(0);
    expect((await me(server, auth)).likes_given).toBe(0);
  });

  it.each([
    {
      name: 'walking off: the seconds to its return',
      event: async (auth: AuthRecord) => {
        const friend = await hatchedRun(server, 'Bo');
        await befriend(server, auth, friend);
        return sendVisit(server, auth, friend, { duration_preset: 'quick' });
      },
      runMs: 0,
      // The whole seconds from page time, which stands still, to the return.
      bubble: (trip: Record<string, any>, pageNow: number) =>
        `Pet ist noch unterwegs (${Math.ceil((Date.parse(trip.away_until) - pageNow) / 1000)}s)`,
    },
    {
      // The server knows no trip: its heartbeat clears away_until while the pet is still away here.
      name: 'no return time left: "Ausflug"',
      event: async () => ({ target_name: 'Bo', duration_seconds: 600 }),
      runMs: 30000,
      bubble: () => 'Pet ist noch unterwegs (Ausflug)',
    },
  ])('on a trip, $name, and nothing is sent', async ({ event, runMs, bubble: expected }) => {
    const { p, auth } = await openWithHatchedRun({ heartbeatIntervalMs: 30000 });
    const actions = countActions(p);
    const trip = await event(auth);
    await p.fire('friend-visit-sent', trip);
    await p.tab.clock.runFor(runMs);
    if (runMs > 0) await expect.poll(() => p.tab.evaluate(() => JSON.parse(localStorage.getItem('vesk_last_run_v1')!).away_until)).toBeNull();
    // The pet has left (or is leaving): the click goes to its box wherever it stands.
    await p.tab.evaluate(() => document.getElementById('avatarContainer')!.click());
    const pageNow = await p.tab.evaluate(() => Date.now());
    await expect.poll(() => bubble(p)).toBe(expected(trip, pageNow));
    expect(actions()).toBe(0);
    expect(await queue(p)).toEqual([]);
  });
});

describe('the flush meets a refusal', () => {
  it.each([
    // The real server refuses an action type it does not know (one an older version queued).
    { status: 400, head: 'dance', scripted: false, sent: ['like'], left: [], bubble: '1 Offline-Aktion(en) synchronisiert!' },
    { status: 409, head: 'pat', scripted: true, sent: ['like'], left: [], bubble: '1 Offline-Aktion(en) synchronisiert!' },
    { status: 410, head: 'pat', scripted: true, sent: ['like'], left: [], bubble: '1 Offline-Aktion(en) synchronisiert!' },
    { status: 500, head: 'pat', scripted: true, sent: [], left: ['pat', 'like'], bubble: null },
  ])('$status: drops the head and goes on, or stops and keeps the queue', async ({ status, head, scripted, sent, left, bubble: expected }) => {
    const auth = await hatchedRun(server);
    const queued = [
      { id: 'a', type: head, queuedAt: 1 },
      { id: 'b', type: 'like', queuedAt: 2 },
    ];
    let firstAction = true;
    const p = await suite.open({
      store: { auth, config: testConfig(server.url) },
      storage: { vesk_offline_queue_v1: JSON.stringify(queued) },
      prepare: async (tab) => {
        await pausedClock(tab);
        if (!scripted) return;
        await tab.route(`${server.url}/api/runs/action`, (route) => {
          if (route.request().method() !== 'POST' || !firstAction) return route.continue();
          firstAction = false;
          return answer(status, { error: `HTTP-Fehler ${status}` })(route);
        });
      },
    });
    // The run loads at start and the flush follows at once.
    await untilRunReady(p);
    await expect.poll(() => queue(p)).toEqual(left);
    if (expected) await expect.poll(() => bubble(p)).toBe(expected);
    else {
      // The refused head was answered and the page has taken the answer in.
      await expect.poll(() => firstAction).toBe(false);
      await requestsSettled(p.tab, () => p.requestsInFlight().length);
      expect(await bubble(p)).toBeNull();
      expect(await queue(p)).toEqual(left);
    }
    const run = await me(server, auth);
    expect([run.pats_given, run.likes_given]).toEqual([0, sent.length]);
  });
});

describe('a sign-in refused at the heartbeat', () => {
  it.each([
    // The run was taken over on another computer: its old token is gone.
    ['401, taken over elsewhere', (auth: AuthRecord) => server.call('POST', '/api/runs/recover', undefined, { recovery_secret: auth.recoverySecret }), 401],
    ['410, ended in the hub', (auth: AuthRecord) => server.call('POST', '/api/runs/kill', auth.runToken), 410],
  ])('%s: the record goes and a new egg appears', async (_name, refuse, status) => {
    const { p, auth } = await openWithHatchedRun({ heartbeatIntervalMs: 30000 });
    expect((await refuse(auth)).status).toBe(200);
    await p.tab.clock.runFor(30000);
    await expect.poll(() => bubble(p)).toBe('Ein neues Ei ist erschienen!');
    expect(await p.diag()).toContain(`runHeartbeat: auth invalidated status=${status}`);
    const saved = (await p.calls('save_auth_store')).map((c) => c.args.authJson);
    expect(saved).toContain(null);
    const fresh = JSON.parse(String(saved.at(-1)));
    expect(fresh.runId).not.toBe(auth.runId);
    expect(await p.tab.textContent('#levelBadge')).toBe('Ei');
  });
});

describe('the badge', () => {
  it.each([
    { inLevel: 60, forNext: 60, shown: '99%' },
    { inLevel: 75, forNext: 60, shown: '99%' },
    { inLevel: 59, forNext: 60, shown: '98%' },
    { inLevel: 5, forNext: 0, shown: '0%' },
  ])('shows $inLevel XP of $forNext as $shown', async ({ inLevel, forNext, shown }) => {
    // A cached run while the server cannot be reached: the server itself never sends these.
    const auth = await hatchedRun(server);
    const cached = { ...(await me(server, auth)), level: 4, xp_in_level: inLevel, xp_for_next: forNext };
    const p = await suite.open({
      store: { auth, config: testConfig(await unusedAddress()) },
      storage: { vesk_last_run_v1: JSON.stringify(cached) },
    });
    await expect.poll(() => p.tab.textContent('#xpMini')).toBe(shown);
    expect(await p.tab.textContent('#levelBadge')).toBe('Lv.4');
  });
});
