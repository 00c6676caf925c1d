// Guest visits on the overlay in Chromium against the real game server, with
// the page clock under the test's control: a full visit between two runs, the
// guest limit with a queue, a dismiss during the arrival, hidden guests; and
// with walking on: strolls, a new scale, a guest limit set to 0, no claims
// while asleep, away or ended, a pat on a guest and the subscription step.
import { describe, expect, it } from 'vitest';
import { testConfig, type OverlayTab } from './overlayPage';
import { unusedAddress } from './gameServer';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { requestEventsDelivered } from './pageTurns';
import { pausedClock } from './pageClock';
import {
  advance,
  befriend,
  bubbleLayout,
  countClaims,
  guestBubbles,
  guestCount,
  hatchedRun,
  me,
  seenParticles,
  seenPetBubbles,
  sendVisit,
  setMaxGuests,
  watchParticles,
  type RunRecord,
} from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;

const POLL_MS = 5000;

async function openHost(host: RunRecord, extra: Record<string, unknown> = {}, random = 0): Promise<OverlayTab> {
  const p = await suite.open({
    store: { auth: host, config: testConfig(server.url, { visitPollMs: POLL_MS, ...extra }) },
    random,
    prepare: pausedClock,
  });
  await untilRunReady(p);
  return p;
}

// A word wider than the guest's bubble whatever font draws it (48 letters of 11 px).
const LONG_WORD = 'Donaudampfschifffahrtsgesellschaftskapitänsmütze';

const visitLines = async (p: OverlayTab) => (await p.diag()).filter((l) => l.startsWith('visit started:'));

describe('a visit between two runs', () => {
  it('is claimed, played with its exchanges and level rise, listed in the document and ends with the walk-off', async () => {
    const host = await hatchedRun(server, 'Mia');
    const friend = await hatchedRun(server, 'Bo <b>x</b>');
    await befriend(server, friend, host);
    const sent = await sendVisit(server, friend, host, {
      message: `  Hallo <img src=x onerror="document.title=1"> ${LONG_WORD}  `,
      duration_preset: 'coffee',
    });
    expect(sent.duration_seconds).toBe(180);
    const p = await openHost(host);
    expect(await p.tab.textContent('#levelBadge')).toBe('Mia · Lv.1');
    await watchParticles(p);

    await advance(p, POLL_MS);
    await expect.poll(() => guestCount(p)).toBe(1);
    expect(await visitLines(p)).toEqual(['visit started: guest=Bo <b>x</b> dur=180s active=1 likes=4 subs=0 hostXP=100']);
    // Names and the message arrive as text only.
    expect(await p.tab.textContent('.guest-tag span')).toBe('Bo <b>x</b> · Lv.1');
    expect(await guestBubbles(p)).toEqual(['Hey Mia! Bo <b>x</b> ist angekommen! 🧳']);
    let doc = await p.lastObsState();
    expect(doc!.guests.map((g: { run_id: string }) => g.run_id)).toEqual([friend.runId]);
    expect(doc!.guest_states[0]).toMatchObject({ run_id: friend.runId, trigger: 'pat', trigger_seq: 1, suitcase: true });

    await advance(p, 3000);
    await expect.poll(async () => (await p.lastObsState())?.guest_states[0].walking).toBe(false);
    expect((await p.lastObsState())!.guest_suitcase).toBe(false);

    await advance(p, 2500);
    await expect.poll(() => guestBubbles(p)).toEqual([`💬 „Hallo <img src=x onerror="document.title=1"> ${LONG_WORD}“`]);
    // Broken between words; a word wider than the bubble wraps inside it.
    const layout = await bubbleLayout(p, '.guest-bubble');
    expect(layout).toMatchObject({ splitWords: [], overflows: false });
    expect(layout.widerWords).toContain(`${LONG_WORD}“`);
    expect(layout.lines).toBeGreaterThan(1);
    expect(await seenPetBubbles(p)).toContain('Schön dass du da bist, Bo <b>x</b>! 💬');
    expect(await p.tab.locator('#guestsLayer img[src="x"], #guestsLayer b').count()).toBe(0);
    expect(await p.tab.title()).not.toBe('1');

    await advance(p, 6000);
    await expect.poll(() => p.tab.textContent('#levelBadge')).toBe('Mia · Lv.2');
    doc = await p.lastObsState();
    expect(doc).toMatchObject({ level: 2, trigger: 'eat_like', guest_trigger: 'eat_like', guest_bubble: 'Hier sind +4 Likes für dich! ♥' });
    expect(await seenParticles(p)).toEqual(
      expect.arrayContaining([
        { text: '♥ +100 XP', guest: false },
        { text: '♥ +4 Likes', guest: true },
      ]),
    );
    expect((await me(server, host)).level).toBe(2);

    await advance(p, 6000);
    expect(await seenParticles(p)).toContainEqual({ text: '✨ Reisebonus', guest: true });
    await expect.poll(() => seenPetBubbles(p)).toContain('Danke für den Besuch! Schönen Reisebonus noch! ✨');
    expect(await guestBubbles(p)).toEqual(['Viel Spaß noch! ♥']);

    // To 178 s: the departure line (177.8 s) shows, the walk-off (180 s) has not begun.
    await advance(p, 178_000 - 17_500, 2000);
    await expect.poll(() => guestBubbles(p)).toEqual(['Koffer wieder geschnappt – bis bald! 🧳👋']);
    expect((await p.lastObsState())!.guest_suitcase).toBe(true);
    expect(await guestCount(p)).toBe(1);
    await advance(p, 5000);
    await expect.poll(() => guestCount(p)).toBe(0);
    doc = await p.lastObsState();
    expect(doc).toMatchObject({ guests: [], guest_states: [], guest_bubble: '' });
  });
});

describe('the guest limit', () => {
  it('max_guests 2 with three visits queued: a poll, a follow-up 900 ms later, then nothing until room is free', async () => {
    const host = await hatchedRun(server, 'Mia');
    await setMaxGuests(server, host, 2);
    for (const name of ['Eins', 'Zwei', 'Drei']) {
      const friend = await hatchedRun(server, name);
      await befriend(server, friend, host);
      await sendVisit(server, friend, host, { duration_preset: 'quick' });
    }
    const p = await openHost(host);
    const claims = countClaims(p);

    await advance(p, POLL_MS, 250);
    await expect.poll(() => guestCount(p)).toBe(1);
    expect(claims()).toBe(1);
    await advance(p, 1000, 250);
    await expect.poll(() => guestCount(p)).toBe(2);
    expect(claims()).toBe(2);
    expect((await visitLines(p)).map((l) => /guest=(\S+).*active=(\d)/.exec(l)!.slice(1))).toEqual([
      ['Eins', '1'],
      ['Zwei', '2'],
    ]);
    // Full: no follow-up and no regular claim while both stay.
    await advance(p, 3 * POLL_MS);
    expect(claims()).toBe(2);
    expect(await guestCount(p)).toBe(2);

    // Both leave after 60 s; the next regular poll asks again.
    await advance(p, 60_000 - 3 * POLL_MS + 2000, 2000);
    await expect.poll(() => guestCount(p)).toBe(0);
    await advance(p, POLL_MS);
    await expect.poll(() => claims()).toBeGreaterThan(2);
  });
});

describe('leaving early', () => {
  it('a dismiss during the arrival walk turns the guest to the nearer edge; a leaving guest takes no clicks', async () => {
    const host = await hatchedRun(server, 'Mia');
    const friend = await hatchedRun(server, 'Bo');
    await befriend(server, friend, host);
    await sendVisit(server, friend, host, { duration_preset: 'quick' });
    const p = await openHost(host);
    await p.tab.clock.runFor(POLL_MS);
    await expect.poll(() => guestCount(p)).toBe(1);
    await p.tab.clock.runFor(400);
    const leftAtDismiss = await p.tab.evaluate(() => {
      (document.querySelector('.guest-dismiss') as HTMLButtonElement).click();
      return parseInt((document.querySelector('.guest-dock') as HTMLElement).style.left, 10);
    });
    // Started at -186 px on its way to 16 px.
    expect(leftAtDismiss).toBeGreaterThan(-186);
    expect(leftAtDismiss).toBeLessThan(16);
    expect(await guestBubbles(p)).toEqual(['Bis bald, Mia!']);
    await expect.poll(async () => (await p.lastObsState())?.guest_states[0]).toMatchObject({ facing: 'left', suitcase: true });
    const seq = (await p.lastObsState())!.guest_states[0].trigger_seq;
    await p.tab.evaluate(() => (document.querySelector('.guest-dock .avatar-box') as HTMLElement).click());
    await p.tab.clock.runFor(700);
    const midway = await p.tab.evaluate(() => parseInt((document.querySelector('.guest-dock') as HTMLElement).style.left, 10));
    expect(midway).toBeLessThan(leftAtDismiss);
    expect((await p.lastObsState())!.guest_states[0].trigger_seq).toBe(seq);
    await p.tab.clock.runFor(900);
    await expect.poll(() => guestCount(p)).toBe(0);
  });
});

describe('hidden guests', () => {
  it('still raise the level and play the own reactions, while nothing of them shows, catches the mouse or is listed', async () => {
    const host = await hatchedRun(server, 'Mia');
    const friend = await hatchedRun(server, 'Bo');
    await befriend(server, friend, host);
    await sendVisit(server, friend, host, { duration_preset: 'coffee' });
    const p = await openHost(host, { hideGuests: true });
    await watchParticles(p);
    await advance(p, POLL_MS);
    await expect.poll(() => guestCount(p)).toBe(1);
    expect(await p.tab.evaluate(() => document.getElementById('guestsLayer')!.classList.contains('guests-hidden'))).toBe(true);
    expect(await p.tab.locator('.guest-dock').isVisible()).toBe(false);

    await advance(p, 11_500);
    await expect.poll(() => p.tab.textContent('#levelBadge')).toBe('Mia · Lv.2');
    const particles = await seenParticles(p);
    expect(particles).toContainEqual({ text: '♥ +100 XP', guest: false });
    expect(particles.filter((x) => x.guest)).toEqual([]);
    const doc = await p.lastObsState();
    expect(doc).toMatchObject({ level: 2, trigger: 'eat_like', guests: [], guest_states: [], guest_bubble: '', guest_trigger: null });
    const rects = await p.calls('set_hit_rects');
    const last = rects[rects.length - 1].args.rects as Array<{ x: number }>;
    const petLeft = await p.tab.evaluate(() => Math.floor(document.getElementById('avatarContainer')!.getBoundingClientRect().left));
    expect(last.map((r) => r.x)).toEqual([petLeft]);
  });
});

describe('a visit without a usable length', () => {
  it('lasts the 60 s of the shortest visit instead of leaving at once', async () => {
    const host = await hatchedRun(server, 'Mia');
    const friend = await hatchedRun(server, 'Bo');
    const snapshot = { run_id: friend.runId, pet_name: 'Bo', level: 1, status: 'idle', pack_id: 'alpha-chibi', color_variant: 'alpha-violet' };
    const p = await openHost(host);
    const xp = (await me(server, host)).xp;
    // The real server always sends a length; this reply stands for one that does not.
    await p.tab.route(`${server.url}/api/friends/visit/claim`, (route) =>
      route.fulfill({
        contentType: 'application/json',
        headers: { 'Access-Control-Allow-Origin': '*' },
        body: JSON.stringify({
          visit: { guest: snapshot, message: '', likes_exchanged: 1, subs_exchanged: 0, xp_gained: 25, xp, level: 1, xp_in_level: xp, xp_for_next: 100 },
        }),
      }),
    );
    await advance(p, POLL_MS);
    await expect.poll(() => guestCount(p)).toBe(1);
    await p.tab.unroute(`${server.url}/api/friends/visit/claim`);
    expect((await visitLines(p))[0]).toContain('dur=undefineds');
    await advance(p, 30_000, 2000);
    expect(await guestCount(p)).toBe(1);
    await advance(p, 35_000, 2000);
    await expect.poll(() => guestCount(p)).toBe(0);
  });
});

/** A friend of `host` with a visit to it waiting on the server. */
async function visitWaiting(host: RunRecord, preset: string, name = 'Bo'): Promise<RunRecord> {
  const friend = await hatchedRun(server, name);
  await befriend(server, friend, host);
  await sendVisit(server, friend, host, { duration_preset: preset });
  return friend;
}

const WALKING = { walkEnabled: true };

/** A host's overlay, walking on, whose guest (one waiting visit) has just been claimed. */
async function withGuest(preset: string, random = 0): Promise<{ p: OverlayTab; host: RunRecord }> {
  const host = await hatchedRun(server, 'Mia');
  await visitWaiting(host, preset);
  const p = await openHost(host, WALKING, random);
  await advance(p, POLL_MS);
  await expect.poll(() => guestCount(p)).toBe(1);
  return { p, host };
}
const dockLeft = (p: OverlayTab) => p.tab.evaluate(() => parseInt((document.querySelector('.guest-dock') as HTMLElement).style.left, 10));
const guestState = async (p: OverlayTab) => (await p.lastObsState())!.guest_states[0];

describe('with walking on', () => {
  it('a guest strolls along the edge between its pauses, turning to where it walks', async () => {
    const { p } = await withGuest('quick');
    // Arrival at the first free spot (16 px), then the first pause of 5.5 s.
    await advance(p, 1500);
    expect(await dockLeft(p)).toBe(16);
    expect(await guestState(p)).toMatchObject({ walking: false });
    await advance(p, 5500, 250);
    // Too close a target is pushed 160 px on: to 176 px, walking right at 85 px/s.
    expect(await guestState(p)).toMatchObject({ walking: true, facing: 'right' });
    await advance(p, 2000, 250);
    expect(await dockLeft(p)).toBe(176);
    expect(await guestState(p)).toMatchObject({ walking: false, facing: 'right' });
    await advance(p, 5500 + 1000, 250);
    expect(await guestState(p)).toMatchObject({ walking: true, facing: 'left' });
    await advance(p, 1500, 250);
    expect(await dockLeft(p)).toBe(12);
  });

  it('a new scale resizes a guest and keeps it inside the window', async () => {
    // The random arrival spot lies far right: 16 + 0.99 x (1280 - 156 - 32) px.
    const { p } = await withGuest('quick', 0.99);
    await advance(p, 3000);
    expect(await dockLeft(p)).toBe(1097);
    await p.fire('config-updated', { scale: 1.5 });
    // 144 x 1.5 = 216 px, the dock 12 px wider; the right limit 1280 - 228 - 12 px.
    await expect.poll(() => dockLeft(p)).toBe(1040);
    expect(
      await p.tab.evaluate(() => [
        (document.querySelector('.guest-dock') as HTMLElement).style.width,
        getComputedStyle(document.querySelector('.guest-dock .avatar-box')!).width,
      ]),
    ).toEqual(['228px', '216px']);
  });

  it('a guest limit set to 0 sends every guest home, and none is claimed while it stays 0', async () => {
    const host = await hatchedRun(server, 'Mia');
    await visitWaiting(host, 'cozy', 'Bo');
    await visitWaiting(host, 'cozy', 'Ida');
    const p = await openHost(host, WALKING);
    const claims = countClaims(p);
    await advance(p, POLL_MS + 1000);
    await expect.poll(() => guestCount(p)).toBe(2);
    await setMaxGuests(server, host, 0);
    // The hub saved the privacy: run-changed reloads the run and then the friends.
    await p.fire('run-changed', {});
    await expect.poll(() => guestBubbles(p)).toEqual(['Bis bald, Mia!', 'Bis bald, Mia!']);
    await advance(p, 2000);
    await expect.poll(() => guestCount(p)).toBe(0);
    // The page does not even ask (a limit above 0 polls every 5 s).
    const claimed = claims();
    await advance(p, 3 * POLL_MS);
    expect(claims()).toBe(claimed);
    expect(await guestCount(p)).toBe(0);
  });

  it.each([
    {
      name: 'asleep',
      open: async (host: RunRecord) => openHost(host, { ...WALKING, sleepMode: true }),
    },
    {
      name: 'away on a trip',
      open: async (host: RunRecord) => {
        const other = await hatchedRun(server, 'Zoe');
        await befriend(server, host, other);
        await sendVisit(server, host, other, { duration_preset: 'long' });
        return openHost(host, WALKING);
      },
    },
    {
      // Only a cached run can be ended and shown: the server itself answers an ended run with 410.
      name: 'showing an ended run',
      open: async (host: RunRecord) => {
        const ended = { ...(await me(server, host)), status: 'killed' };
        return suite.open({
          store: { auth: host, config: testConfig(await unusedAddress(), { visitPollMs: POLL_MS, ...WALKING }) },
          storage: { vesk_last_run_v1: JSON.stringify(ended) },
          random: 0,
          prepare: pausedClock,
        });
      },
    },
  ])('claims no visit while $name', async ({ open }) => {
    const host = await hatchedRun(server, 'Mia');
    await visitWaiting(host, 'quick');
    const p = await open(host);
    const claims = countClaims(p);
    await expect.poll(async () => (await p.diag()).some((l) => l.startsWith('ensureRun:'))).toBe(true);
    await advance(p, 3 * POLL_MS);
    expect(claims()).toBe(0);
    expect(await guestCount(p)).toBe(0);
  });

  it('a pat on a guest makes it glad, with no game-server call and no experience', async () => {
    const { p, host } = await withGuest('quick');
    await advance(p, 1500);
    await watchParticles(p);
    const xp = (await me(server, host)).xp;
    const before = (await guestState(p)).trigger_seq;
    const calls: string[] = [];
    p.tab.on('request', (r) => {
      if (r.url().startsWith(server.url)) calls.push(new URL(r.url()).pathname);
    });
    await p.tab.evaluate(() => (document.querySelector('.guest-dock .avatar-box') as HTMLElement).click());
    expect(await guestBubbles(p)).toEqual(['Hehe, danke! ♥']);
    expect(await seenParticles(p)).toEqual([{ text: '♥', guest: true }]);
    await expect.poll(() => guestState(p)).toMatchObject({ trigger: 'pat', trigger_seq: before + 1, bubble: 'Hehe, danke! ♥' });
    await requestEventsDelivered(p.tab);
    expect(calls).toEqual([]);
    expect((await me(server, host)).xp).toBe(xp);
  });

  it.each([
    { preset: 'long', label: 'ABO!', xp: 150 },
    { preset: 'marathon', label: '2× ABO!', xp: 300 },
  ])('the subscription step of a $preset visit: $label', async ({ preset, label, xp }) => {
    const { p } = await withGuest(preset);
    await watchParticles(p);
    // The step comes 17 s after the arrival for visits this long.
    await advance(p, 17_000);
    await expect.poll(() => guestBubbles(p)).toEqual(['Überraschungs-Abo dagelassen! ★🎉']);
    expect(await seenParticles(p)).toEqual(
      expect.arrayContaining([
        { text: `★ +${xp} XP ${label}`, guest: false },
        { text: `★ ${label}`, guest: true },
      ]),
    );
    expect(await seenPetBubbles(p)).toContain('WOW, danke für das Abo, Bo! ★');
    const doc = await p.lastObsState();
    expect(doc).toMatchObject({ trigger: 'eat_sub', guest_trigger: 'eat_sub' });
  });
});
