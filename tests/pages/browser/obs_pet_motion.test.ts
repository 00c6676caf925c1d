// The pet on the browser source moves as the pet on the overlay: the overlay
// page in Chromium against the real game server brings its pet into a state or
// plays a trigger, the state document it pushed goes to the real
// browser-source server, and the browser-source page draws it. On both pages
// the pet's stage is read as its animation runs: which animation, and the
// transform and filter at points of it (the animation paused and set to each
// point, so nothing depends on when the test looks). Both pages draw from the
// built-in pack the program carries.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest';
import { distDir } from './chromium';
import { startObsServer, type ObsServer } from './obsServer';
import { newerApis, takeAwayNewerApis } from './oldEngine';
import { clickOnPage, testConfig, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { pausedClock } from './pageClock';
import { eggDueOnArrival, hatchedRun, petBubble } from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
let obs: ObsServer;
const obsTabs: Page[] = [];

beforeAll(async () => {
  obs = await startObsServer(join(distDir, 'packs'), join(distDir, 'items'));
});
afterEach(async () => {
  await Promise.all(obsTabs.splice(0).map((tab) => tab.close()));
});
afterAll(() => obs?.close());

/** How the stage of one pet moved while its box held one set of state and trigger classes. */
interface Motion {
  /** The stage's animation: name, duration, timing, repeats, fill. */
  animation: string;
  /** The stage's transform origin as shares of its width and height. */
  origin: string;
  /** "name@share: transform | filter" at shares of each running animation's duration. */
  frames: string[];
}

type MotionWindow = Window & { petMotion: Record<string, Motion> };

/**
 * Runs in the page before its scripts: the first time the box `boxId` holds
 * a set of state and trigger classes, records the motion of its stage, keyed
 * by those classes ("state-sleep trigger-pat"). It reads the stage where the
 * page put the classes (a mutation's callback runs before the next frame) and
 * leaves each animation at the time and play state it had.
 */
function watchPetMotion(boxId: string): void {
  const w = window as unknown as MotionWindow;
  w.petMotion = {};
  // Past 1, a one-shot animation has ended and the stage shows the pose it is
  // left in while the trigger class stays on.
  const shares = [0, 0.15, 0.3, 0.5, 0.65, 0.85, 0.9, 0.95, 1.1];
  const record = (box: HTMLElement) => {
    const key = Array.from(box.classList)
      .filter((c) => /^(state|trigger)-/.test(c))
      .sort()
      .join(' ');
    const stage = box.querySelector(':scope > .avatar-stage');
    if (!key || key in w.petMotion || !(stage instanceof HTMLElement)) return;
    const style = getComputedStyle(stage);
    const [x, y] = style.transformOrigin.split(' ').map(parseFloat);
    const motion: Motion = {
      animation: [
        style.animationName,
        style.animationDuration,
        style.animationTimingFunction,
        style.animationIterationCount,
        style.animationFillMode,
      ].join(' '),
      origin: `${x / stage.offsetWidth} ${y / stage.offsetHeight}`,
      frames: [],
    };
    for (const animation of stage.getAnimations()) {
      if (!(animation instanceof CSSAnimation)) continue;
      const duration = Number(animation.effect?.getTiming().duration);
      const time = animation.currentTime;
      const paused = animation.playState === 'paused';
      animation.pause();
      for (const share of shares) {
        animation.currentTime = share * duration;
        motion.frames.push(`${animation.animationName}@${share}: ${style.transform} | ${style.filter}`);
      }
      animation.currentTime = time;
      if (!paused) animation.play();
    }
    w.petMotion[key] = motion;
  };
  new MutationObserver(() => {
    const box = document.getElementById(boxId);
    if (box) record(box);
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['class'] });
}

async function motionOf(tab: Page, key: string): Promise<Motion> {
  await tab.waitForFunction((k) => k in (window as unknown as MotionWindow).petMotion, key);
  return tab.evaluate((k) => (window as unknown as MotionWindow).petMotion[k], key);
}

/** The browser-source page showing `state`, as in the oldest engine it runs in. */
async function openObs(state: Record<string, unknown>): Promise<Page> {
  await obs.push(state);
  const tab = await suite.site.browser.newPage();
  obsTabs.push(tab);
  await tab.addInitScript(takeAwayNewerApis, newerApis());
  await tab.addInitScript(watchPetMotion, 'obsBox');
  await tab.goto(`${obs.url}/obs`);
  return tab;
}

interface MotionCase {
  name: string;
  /**
   * A hatched run of the game server, or a new egg the overlay makes itself;
   * one due to hatch when it arrives (the server hatches at once, by its own
   * clock; the page's clock catches up with it then).
   */
  run: 'hatched' | 'new egg' | 'egg due on arrival';
  config?: Record<string, unknown>;
  /** What the user or the page clock does on the overlay before the state is read. */
  act?: (p: OverlayTab) => Promise<void>;
  /** The state document's fields the overlay pushes for it. */
  pushed: Record<string, unknown>;
  /** The stage's animation in that state. */
  animation: string;
}

const CASES: MotionCase[] = [
  { name: 'idle: breathing', run: 'hatched', pushed: { status: 'idle' }, animation: 'chibi-breathe' },
  {
    name: 'asleep: dozing, sunk and darkened',
    run: 'hatched',
    config: { sleepMode: true },
    pushed: { status: 'sleep' },
    animation: 'chibi-sleep',
  },
  { name: 'an egg: the wobble', run: 'new egg', pushed: { status: 'egg' }, animation: 'egg-idle' },
  {
    // The pat ends before its class does: the stage then rests in the sleeping pose.
    name: 'a pat while asleep, and the pose it leaves',
    run: 'hatched',
    config: { sleepMode: true },
    act: (p) => clickOnPage(p, '#btnPat'),
    pushed: { status: 'sleep', trigger: 'pat', trigger_seq: 1 },
    animation: 'chibi-pat',
  },
  {
    name: 'the hatch: turns, shrinks, glows',
    run: 'egg due on arrival',
    act: async (p) => {
      await p.tab.clock.runFor(1000); // the hatch tick asks the server through a heartbeat
    },
    pushed: { status: 'idle', trigger: 'hatch', trigger_seq: 1 },
    animation: 'egg-hatch',
  },
];

describe('the pet on the browser source moves as on the overlay', () => {
  it.each(CASES)('$name', async ({ run, config, act, pushed, animation }) => {
    const auth = run === 'hatched' ? await hatchedRun(suite.server) : undefined;
    const overlay = await suite.open({
      store: { ...(auth ? { auth } : {}), config: testConfig(suite.server.url, config) },
      prepare: async (tab) => {
        if (run === 'egg due on arrival') await eggDueOnArrival(tab, suite.server);
        else await pausedClock(tab);
        await tab.addInitScript(watchPetMotion, 'avatarContainer');
      },
    });
    if (auth) await untilRunReady(overlay);
    else await expect.poll(() => petBubble(overlay)).toBe('Ein neues Ei ist erschienen!');
    await act?.(overlay);
    await expect.poll(() => overlay.lastObsState()).toMatchObject(pushed);
    const state = (await overlay.lastObsState())!;
    const key = [`state-${state.status}`, ...(state.trigger ? [`trigger-${state.trigger}`] : [])].join(' ');

    const onOverlay = await motionOf(overlay.tab, key);
    expect(onOverlay.animation.split(' ')[0]).toBe(animation);
    const onStream = await motionOf(await openObs(state), key);
    expect(onStream).toEqual(onOverlay);
  });
});
