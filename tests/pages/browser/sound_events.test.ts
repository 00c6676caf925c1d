// Which sound effect each event plays, in the real pages with sound switched
// on (every other page test runs muted), against the real game server; a
// Web Audio stand-in hears the notes.
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { heardEffects, installAudioSpy } from './audioSpy';
import { GameClient } from './gameClient';
import { openHub } from './hubHarness';
import { clickOnPage, testConfig, type OverlayOptions, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { requestsSettled } from './pageTurns';
import { usePageOpener } from './suiteHooks';
import { pausedClock } from './pageClock';
import { advance, befriend, eggDueOnArrival, guestCount, hatchedRun, me, sendVisit, type RunRecord } from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;
const openHubPage = usePageOpener(suite.site, openHub);

const SOUND_ON = { muted: false, visitPollMs: 5000 };

/** The overlay with sound on, hearing through the stand-in; the page clock stands still from the start. */
async function openHeard(options: OverlayOptions & { auth?: RunRecord; config?: Record<string, unknown> } = {}): Promise<OverlayTab> {
  const { auth, config, ...rest } = options;
  const p = await suite.open({
    store: { ...(auth ? { auth } : {}), config: testConfig(server.url, { ...SOUND_ON, ...config }) },
    random: 0,
    ...rest,
    prepare: async (tab: Page) => {
      await tab.addInitScript(installAudioSpy);
      await (rest.prepare ?? pausedClock)(tab);
    },
  });
  if (auth) await untilRunReady(p);
  return p;
}

async function withGuest(preset: string): Promise<OverlayTab> {
  const host = await hatchedRun(server, 'Mia');
  const friend = await hatchedRun(server, 'Bo');
  await befriend(server, friend, host);
  await sendVisit(server, friend, host, { duration_preset: preset });
  const p = await openHeard({ auth: host });
  await advance(p, 5000);
  await expect.poll(() => guestCount(p)).toBe(1);
  return p;
}

describe('the overlay plays', () => {
  it.each([
    {
      event: 'a pat, a like and a subscription given on the pet',
      play: async () => {
        const p = await openHeard({ auth: await hatchedRun(server) });
        for (const button of ['#btnPat', '#btnLike', '#btnSub']) {
          await clickOnPage(p, button);
          await expect.poll(() => p.calls('update_obs_state')).not.toEqual([]);
        }
        await expect.poll(async () => (await p.lastObsState())?.trigger_seq).toBe(3);
        return p;
      },
      heard: ['pat', 'like', 'sub'],
    },
    {
      event: 'the egg hatching',
      play: async () => {
        const p = await openHeard({ prepare: (tab) => eggDueOnArrival(tab, server) });
        await expect.poll(async () => (await p.diag()).some((l) => l.startsWith('ensureRun: created'))).toBe(true);
        await p.tab.clock.runFor(1000);
        await expect.poll(async () => (await p.lastObsState())?.trigger).toBe('hatch');
        return p;
      },
      heard: ['hatch'],
    },
    {
      event: 'a guest arriving, its likes, its farewell without subscriptions and a pat on it',
      play: async () => {
        const p = await withGuest('quick');
        await advance(p, 17_500);
        await p.tab.evaluate(() => (document.querySelector('.guest-dock .avatar-box') as HTMLElement).click());
        return p;
      },
      heard: ['pat', 'like', 'pat', 'pat'],
    },
    {
      event: 'a guest leaving a subscription',
      play: async () => {
        const p = await withGuest('long');
        await advance(p, 17_500);
        return p;
      },
      heard: ['pat', 'like', 'sub'],
    },
    {
      event: 'mailbox news: a like, then a travel bonus',
      play: async () => {
        const host = await hatchedRun(server, 'Mia');
        const client = new GameClient(server);
        const p = await openHeard({ auth: host });
        // The first poll only takes note of what is there.
        await requestsSettled(p.tab, () => p.requestsInFlight().length);
        const pub = (await me(server, host)).privacy.pub_code;
        await client.ok('POST', `/api/mailbox/${pub}`, undefined, { kind: 'like', sender_label: 'Jo' });
        await advance(p, 12_000);
        // A trip the overlay has not heard of puts the travel bonus into the own mailbox.
        const friend = await hatchedRun(server, 'Bo');
        await befriend(server, host, friend);
        await sendVisit(server, host, friend, { duration_preset: 'quick' });
        await advance(p, 12_000);
        await expect.poll(async () => (await p.lastObsState())?.mailbox_seq).toBe(2);
        return p;
      },
      heard: ['pat', 'like'],
    },
    {
      event: 'experience collected from the mailbox in the hub',
      play: async () => {
        const host = await hatchedRun(server);
        const p = await openHeard({ auth: host });
        const run = await me(server, host);
        await p.fire('mailbox-collected', { ...run, collected: 1, xp_gained: 25, likes_gained: 1 });
        return p;
      },
      heard: ['like'],
    },
    {
      event: 'the pet leaving on a trip and coming home',
      play: async () => {
        const p = await openHeard({ auth: await hatchedRun(server) });
        await p.fire('friend-visit-sent', { target_name: 'Bo', duration_seconds: 3 });
        await advance(p, 8000 + 5000, 1000);
        return p;
      },
      heard: ['pat', 'pat'],
    },
    {
      event: 'sound switched on in the tray',
      play: async () => {
        const p = await openHeard({ auth: await hatchedRun(server), config: { muted: true } });
        await p.fire('config-updated', { muted: false });
        return p;
      },
      heard: ['pat'],
    },
  ])('$heard for $event', async ({ play, heard }) => {
    const p = await play();
    await expect.poll(() => heardEffects(p.tab)).toEqual(heard);
  });
});

describe('the hub plays', () => {
  it('"pat" when its sound box is ticked, and nothing when it is unticked', async () => {
    const hub = await openHubPage({
      config: { apiBaseUrl: server.url },
      beforeLoad: async (page) => {
        await page.addInitScript(installAudioSpy);
      },
    });
    await hub.page.click('.tab[data-tab="appearance"]');
    await hub.page.click('#soundEnabledCheck');
    await expect.poll(() => heardEffects(hub.page)).toEqual(['pat']);
    await hub.page.click('#soundEnabledCheck');
    await expect.poll(async () => (await hub.emits('config-updated')).length).toBe(2);
    // Ticked again, it plays once more: unticking played nothing between.
    await hub.page.click('#soundEnabledCheck');
    await expect.poll(() => heardEffects(hub.page)).toEqual(['pat', 'pat']);
  });
});
