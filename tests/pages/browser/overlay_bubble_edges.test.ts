// Speech bubbles near the overlay window's edges, in Chromium against the real
// game server: the window spans its monitor, so a bubble that reached past
// the window's edge would be cut off on screen. The pet's and a guest's
// bubble lie wholly inside the window where the pet stands at the left or
// the right edge, still beside their speaker, and centred on it elsewhere.
import { describe, expect, it } from 'vitest';
import { testConfig, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { pausedClock } from './pageClock';
import { advance, befriend, guestBubbles, guestCount, hatchedRun, petBubble, sendVisit } from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;

const POLL_MS = 5000;
// A small pet: its dock is narrower than its bubbles.
const SMALL = 0.5;
const OFFLINE_LINE = 'Verbindung zum Server fehlgeschlagen – verbinde neu…';
// As wide as a guest's bubble grows, whatever font draws it.
const MESSAGE = 'Hallo Mia, ich bin den ganzen weiten Weg zu dir gekommen, nur um dich zu sehen!';

interface BubbleSpot {
  bubbleLeft: number;
  bubbleRight: number;
  speakerLeft: number;
  speakerRight: number;
  windowWidth: number;
}

/** Where the bubble and its speaker stand across the window, in CSS pixels. */
const bubbleSpot = (p: OverlayTab, bubble: string, speaker: string) =>
  p.tab.evaluate(
    ([b, s]) => {
      const box = document.querySelector(b)!.getBoundingClientRect();
      const by = document.querySelector(s)!.getBoundingClientRect();
      return {
        bubbleLeft: box.left,
        bubbleRight: box.right,
        speakerLeft: by.left,
        speakerRight: by.right,
        windowWidth: window.innerWidth,
      };
    },
    [bubble, speaker] as const,
  );

type Where = 'left edge' | 'right edge' | 'middle';

function expectPlaced(spot: BubbleSpot, where: Where): void {
  // Wholly inside the window.
  expect(spot.bubbleLeft).toBeGreaterThanOrEqual(0);
  expect(spot.bubbleRight).toBeLessThanOrEqual(spot.windowWidth);
  // Still over its speaker.
  expect(spot.bubbleLeft).toBeLessThan(spot.speakerRight);
  expect(spot.bubbleRight).toBeGreaterThan(spot.speakerLeft);
  const bubbleCentre = (spot.bubbleLeft + spot.bubbleRight) / 2;
  const speakerCentre = (spot.speakerLeft + spot.speakerRight) / 2;
  if (where === 'middle') expect(Math.abs(bubbleCentre - speakerCentre)).toBeLessThanOrEqual(1);
  // A bubble shifted inward moves no further than it has to: it nearly touches the edge it was kept from.
  if (where === 'left edge') expect(spot.bubbleLeft).toBeLessThan(12);
  if (where === 'right edge') expect(spot.bubbleRight).toBeGreaterThan(spot.windowWidth - 12);
}

describe('the pet’s bubble', () => {
  it.each([
    ['left edge', 0],
    ['right edge', 100],
    ['middle', 50],
  ] as const)('lies inside the window with the pet at the %s (%i percent across)', async (where, posXPercent) => {
    const p = await suite.open({
      store: { config: testConfig(server.url, { posXPercent, scale: SMALL }) },
      prepare: async (tab) => {
        await pausedClock(tab);
        await tab.route(`${server.url}/api/**`, (route) => route.abort());
      },
    });
    await expect.poll(() => petBubble(p)).toBe(OFFLINE_LINE);
    expectPlaced(await bubbleSpot(p, '#speechBubble', '#petDock'), where);
  });
});

describe('a guest’s bubble', () => {
  // Walking off, the guest lines up from the left; walking on, Math.random() = 0.99 puts its arrival far right.
  it.each([
    ['left edge', 0, false],
    ['right edge', 0.99, true],
  ] as const)('lies inside the window with the guest at the %s', async (where, random, walkEnabled) => {
    const host = await hatchedRun(server, 'Mia');
    const friend = await hatchedRun(server, 'Bo');
    await befriend(server, friend, host);
    await sendVisit(server, friend, host, { message: MESSAGE, duration_preset: 'coffee' });
    const p = await suite.open({
      store: {
        auth: host,
        config: testConfig(server.url, { visitPollMs: POLL_MS, scale: SMALL, posXPercent: 50, walkEnabled }),
      },
      random,
      prepare: pausedClock,
    });
    await untilRunReady(p);
    await advance(p, POLL_MS);
    await expect.poll(() => guestCount(p)).toBe(1);
    // The arrival walk ends within 2.6 s; the guest says the visit's message 5 s after it came.
    await advance(p, 5000);
    expect(await guestBubbles(p)).toEqual([`💬 „${MESSAGE}“`]);
    expectPlaced(await bubbleSpot(p, '.guest-bubble', '.guest-dock'), where);
  });
});
