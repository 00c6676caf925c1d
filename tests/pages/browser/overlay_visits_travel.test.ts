// The own pet's trips in Chromium against the real game server, with the page
// clock under the test's control: leaving to the nearer side after the hub
// sent it, staying away across a restart, and walking back in.
import { describe, expect, it } from 'vitest';
import { testConfig, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { advance, befriend, hatchedRun, pausedClock, seenPetBubbles, sendVisit, watchParticles } from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;

const WIDTH = 1280;

async function open(store: Record<string, unknown>, storage: Record<string, string> = {}): Promise<OverlayTab> {
  const p = await suite.open({ store, storage, random: 0, prepare: pausedClock });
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

    // A restart while away: hidden from the start, back at away_until.
    const lastRun = await p.tab.evaluate(() => localStorage.getItem('vesk_last_run_v1')!);
    expect(JSON.parse(lastRun).away_until).toBe(result.away_until);
    await p.close();
    const q = await open({ auth: traveller, config }, { vesk_last_run_v1: lastRun });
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
