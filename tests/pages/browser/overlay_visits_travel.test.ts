// The own pet's trips in Chromium against the real game server, with the page
// clock under the test's control: leaving to the nearer side after the hub
// sent it, staying away across a restart, walking back in, a heartbeat that
// moves or clears the return time, and a second departure while away.
import { describe, expect, it } from 'vitest';
import { testConfig, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { pausedClock } from './pageClock';
import {
  advance,
  befriend,
  hatchedRun,
  seenPetBubbles,
  sendVisit,
  watchParticles,
  type RunRecord,
} from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;

const WIDTH = 1280;

/** An overlay whose page clock stands still at `clockAt` (the machine's time when not given). */
async function open(store: Record<string, unknown>, storage: Record<string, string> = {}, clockAt?: number): Promise<OverlayTab> {
  const p = await suite.open({ store, storage, random: 0, prepare: (tab) => pausedClock(tab, clockAt) });
  await untilRunReady(p);
  return p;
}

const dockLeft = (p: OverlayTab) => p.tab.evaluate(() => parseInt(document.getElementById('petDock')!.style.left, 10));
const isAway = (p: OverlayTab) => p.tab.evaluate(() => document.getElementById('petDock')!.classList.contains('travel-away'));

describe('a trip to a friend', () => {
  it.each([
    { percent: 95, side: 'right', end: WIDTH + 40, homeFacing: 'left' },
    { percent: 44, side: 'left', end: -(210 + 40), homeFacing: 'right' },
  ])('at $percent % leaves to the $side, stays away across a restart and walks back in', async ({ percent, end, homeFacing }) => {
    const traveller = await hatchedRun(server, 'Mia');
    const friend = await hatchedRun(server, 'Bo <b>x</b>');
    await befriend(server, traveller, friend);
    // A long heartbeat period: the server's clock does not follow the page's.
    const config = testConfig(server.url, { posXPercent: percent, heartbeatIntervalMs: 3_600_000 });
    const p = await open({ auth: traveller, config });
    await watchParticles(p);
    const home = await dockLeft(p);

    const result = await sendVisit(server, traveller, friend, { duration_preset: 'quick' });
    await p.fire('friend-visit-sent', result);
    expect(await seenPetBubbles(p)).toContain('Koffer gepackt – bis gleich, bin bei Bo <b>x</b>! 🧳✈️');
    await expect.poll(() => p.lastObsState()).toMatchObject({ status: 'walk', suitcase: true, away: false });
    await advance(p, 4300);
    await expect.poll(() => isAway(p)).toBe(true);
    expect(await dockLeft(p)).toBe(end);
    await expect.poll(() => p.lastObsState()).toMatchObject({ away: true });
    // While away the pet catches no mouse.
    const rects = await p.calls('set_hit_rects');
    expect(rects[rects.length - 1].args.rects).toEqual([]);

    // A restart while away, page time going on from where it stood: hidden from the start, back at away_until.
    const lastRun = await p.tab.evaluate(() => localStorage.getItem('vesk_last_run_v1')!);
    expect(JSON.parse(lastRun).away_until).toBe(result.away_until);
    const closedAt = await p.tab.evaluate(() => Date.now());
    await p.close();
    const q = await open({ auth: traveller, config }, { vesk_last_run_v1: lastRun }, closedAt);
    expect(await isAway(q)).toBe(true);
    expect((await q.lastObsState())?.away).toBe(true);
    await watchParticles(q);

    // Nothing moves while away: jump to just before the return, then let the walk-in run.
    await q.tab.clock.fastForward(Date.parse(result.away_until) - (await q.tab.evaluate(() => Date.now())) - 1500);
    expect(await isAway(q)).toBe(true);
    await advance(q, 7000, 1000);
    await expect.poll(() => isAway(q)).toBe(false);
    await expect.poll(() => dockLeft(q)).toBe(home);
    expect(await seenPetBubbles(q)).toContain('Zurück vom Ausflug zu Ausflug! 🧳 Reisebonus wartet im Briefkasten! ✨');
    await expect.poll(() => q.lastObsState()).toMatchObject({ away: false, suitcase: false, facing: homeFacing });
  });

  it('an event without a usable away_until or duration returns after the 8 s minimum, not at once', async () => {
    const traveller = await hatchedRun(server, 'Mia');
    const p = await open({ auth: traveller, config: testConfig(server.url, { posXPercent: 95, heartbeatIntervalMs: 3_600_000 }) });
    await p.fire('friend-visit-sent', { target_name: '', away_until: 'kein Datum', duration_seconds: 'lang' });
    await watchParticles(p);
    await p.tab.clock.runFor(4300);
    expect(await isAway(p)).toBe(true);
    await p.tab.clock.runFor(2500);
    expect(await isAway(p)).toBe(true);
    await p.tab.clock.runFor(2000 + 4300);
    expect(await isAway(p)).toBe(false);
    expect(await seenPetBubbles(p)).toContain('Zurück vom Ausflug zu Freund! 🧳 Reisebonus wartet im Briefkasten! ✨');
  });
});

/** Lets page time jump to `atMs` (epoch ms) without running what lies between, then runs 1 s. */
async function jumpTo(p: OverlayTab, atMs: number): Promise<void> {
  const now = await p.tab.evaluate(() => Date.now());
  if (atMs > now) await p.tab.clock.fastForward(atMs - now);
  await advance(p, 1000);
}

describe('the return time changed while away', () => {
  it.each([
    {
      // Scripted: the server never moves a trip's end; its reply is passed on with a later one.
      name: 'a heartbeat moves it two minutes later: back at the new time',
      trip: async (traveller: RunRecord) => {
        const friend = await hatchedRun(server, 'Bo');
        await befriend(server, traveller, friend);
        return sendVisit(server, traveller, friend, { duration_preset: 'quick' });
      },
      heartbeat: async (p: OverlayTab, trip: Record<string, any>) => {
        const later = new Date(Date.parse(trip.away_until) + 120_000).toISOString();
        await p.tab.route(`${server.url}/api/runs/heartbeat`, async (route) => {
          if (route.request().method() !== 'POST') return route.continue();
          const reply = await route.fetch();
          await route.fulfill({ response: reply, json: { ...(await reply.json()), away_until: later } });
        });
        return { stillAway: Date.parse(trip.away_until) + 2000, back: Date.parse(later) };
      },
    },
    {
      // The server knows no trip, so its heartbeat clears away_until: the pending return stays.
      name: 'a heartbeat clears it: back when the pending return comes, not at once',
      trip: async () => ({ target_name: 'Bo', duration_seconds: 600 }),
      heartbeat: async (p: OverlayTab) => {
        const sentAt = await p.tab.evaluate(() => Date.now());
        return { stillAway: sentAt + 300_000, back: sentAt + 600_000 };
      },
    },
  ])('$name', async ({ trip, heartbeat }) => {
    const traveller = await hatchedRun(server, 'Mia');
    const p = await open({ auth: traveller, config: testConfig(server.url, { posXPercent: 95, heartbeatIntervalMs: 30_000 }) });
    const home = await dockLeft(p);
    const event = await trip(traveller);
    const times = await heartbeat(p, event);
    await p.fire('friend-visit-sent', event);
    await advance(p, 4300);
    expect(await isAway(p)).toBe(true);
    const beforeBeat = await p.tab.evaluate(() => localStorage.getItem('vesk_last_run_v1'));
    await advance(p, 30_000 - 4300, 5000);
    await expect.poll(() => p.tab.evaluate(() => localStorage.getItem('vesk_last_run_v1'))).not.toBe(beforeBeat);

    await jumpTo(p, times.stillAway);
    expect(await isAway(p)).toBe(true);
    await watchParticles(p);
    await jumpTo(p, times.back);
    await advance(p, 5000);
    expect(await isAway(p)).toBe(false);
    expect(await dockLeft(p)).toBe(home);
    expect(await seenPetBubbles(p)).toContain('Zurück vom Ausflug zu Bo! 🧳 Reisebonus wartet im Briefkasten! ✨');
  });
});

describe('a second departure while away', () => {
  it('brings the pet back to where it left from, sends it off again, and the new trip decides the return', async () => {
    const traveller = await hatchedRun(server, 'Mia');
    const p = await open({ auth: traveller, config: testConfig(server.url, { posXPercent: 95, heartbeatIntervalMs: 3_600_000 }) });
    const home = await dockLeft(p);
    await p.fire('friend-visit-sent', { target_name: 'Bo', duration_seconds: 600 });
    await advance(p, 4300);
    expect(await isAway(p)).toBe(true);
    await watchParticles(p);

    await p.fire('friend-visit-sent', { target_name: 'Cleo', duration_seconds: 20 });
    expect(await isAway(p)).toBe(false);
    // The first frame of the new walk-off stands at the pet's own place.
    await p.tab.clock.runFor(20);
    expect(await dockLeft(p)).toBeGreaterThanOrEqual(home);
    expect(await dockLeft(p)).toBeLessThan(home + 20);
    expect(await seenPetBubbles(p)).toContain('Koffer gepackt – bis gleich, bin bei Cleo! 🧳✈️');
    await expect.poll(() => p.lastObsState()).toMatchObject({ status: 'walk', suitcase: true, away: false });
    await advance(p, 4300);
    expect(await isAway(p)).toBe(true);
    expect(await dockLeft(p)).toBe(WIDTH + 40);
    // Back after the 20 s of the second trip, not the 600 s of the first.
    await advance(p, 16_000 + 5000, 1000);
    expect(await isAway(p)).toBe(false);
    expect(await seenPetBubbles(p)).toContain('Zurück vom Ausflug zu Cleo! 🧳 Reisebonus wartet im Briefkasten! ✨');
  });
});
