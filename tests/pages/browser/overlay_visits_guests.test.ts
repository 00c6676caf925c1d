// Guest visits on the overlay in Chromium against the real game server, with
// the page clock under the test's control: a full visit between two runs, the
// guest limit with a queue, a dismiss during the arrival, and hidden guests.
import { describe, expect, it } from 'vitest';
import { testConfig, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import {
  advance,
  befriend,
  bubbleLayout,
  countClaims,
  guestBubbles,
  guestCount,
  hatchedRun,
  me,
  pausedClock,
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

async function openHost(host: RunRecord, extra: Record<string, unknown> = {}): Promise<OverlayTab> {
  const p = await suite.open({
    store: { auth: host, config: testConfig(server.url, { visitPollMs: POLL_MS, ...extra }) },
    random: 0,
    prepare: pausedClock,
  });
  await untilRunReady(p);
  return p;
}

const visitLines = async (p: OverlayTab) => (await p.diag()).filter((l) => l.startsWith('visit started:'));

describe('a visit between two runs', () => {
  it('is claimed, played with its exchanges and level rise, listed in the document and ends with the walk-off', async () => {
    const host = await hatchedRun(server, 'Mia');
    const friend = await hatchedRun(server, 'Bo <b>x</b>');
    await befriend(server, friend, host);
    const sent = await sendVisit(server, friend, host, {
      message: '  Hallo <img src=x onerror="document.title=1">  ',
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
    await expect.poll(() => guestBubbles(p)).toEqual(['💬 „Hallo <img src=x onerror="document.title=1">“']);
    // Broken between words; a word wider than the bubble wraps inside it.
    const layout = await bubbleLayout(p, '.guest-bubble');
    expect(layout).toMatchObject({ splitWords: [], overflows: false });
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
