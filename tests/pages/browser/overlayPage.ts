// Opens the built overlay page (pages/dist/index.html) in Chromium with a fake
// shell bridge that records every native call and answers as the native side
// does, and reads what the page sent.
//   const tab = await openOverlay(browser, site.url, { store: { config } });
import type { Browser, BrowserContext, BrowserContextOptions, Page, Request } from 'playwright-core';
import { requestsInFlight } from './pageTurns';

export interface NativeCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface OverlayOptions {
  /** The native store (`config`, `auth`) that load_local_store answers. */
  store?: Record<string, unknown>;
  /** Local storage entries set before the page runs (e.g. the LastRunCache). */
  storage?: Record<string, string>;
  /** Fixed Math.random result. */
  random?: number;
  /** Page clock start; the clock is installed paused at this time when given. */
  context?: BrowserContextOptions;
  /** Called before navigation (routes, clock). */
  prepare?: (tab: Page) => Promise<void>;
  /** Opens the overlay beside the pages of this context (their shared storage), not in a new one. */
  sharedContext?: BrowserContext;
}

export interface OverlayTab {
  tab: Page;
  calls(cmd?: string): Promise<NativeCall[]>;
  diag(): Promise<string[]>;
  emits(): Promise<Array<{ event: string; payload: unknown }>>;
  fire(event: string, payload?: unknown): Promise<void>;
  /** Makes the next `count` calls of a command fail. */
  failNext(cmd: string, count: number): Promise<void>;
  /** The page's requests that have neither finished nor failed yet. */
  requestsInFlight(): Request[];
  /** Where the page's network work stands now; see `settledSince`. */
  workMark(): Promise<number>;
  /** Resolves once every fetch and reply read the page started after `mark` has ended and the page took it in. */
  settledSince(mark: number): Promise<void>;
  lastObsState(): Promise<Record<string, any> | null>;
  nativeStore(): Promise<Record<string, any>>;
  close(): Promise<void>;
}

interface FakeWindow {
  __calls: NativeCall[];
  __emits: Array<{ event: string; payload: unknown }>;
  __store: Record<string, unknown>;
  __fail: Record<string, number>;
  __fire(event: string, payload?: unknown): void;
  __workMark(): number;
  __settleSince(mark: number): Promise<void>;
}

/** The fake shell bridge, installed before any page script. */
function installFakeBridge(init: { store: Record<string, unknown>; storage: Record<string, string>; random?: number }) {
  const w = window as unknown as FakeWindow & { __vesk: unknown };
  // The page's network work, counted where the page starts it: every fetch and
  // every read of a reply's body, numbered, so that a test can wait for the
  // work a step of page time started (page timers are the test's clock; a
  // message through the page's task queue is not held back by it).
  const open = new Map<number, Promise<unknown>>();
  let started = 0;
  const track = <T>(work: Promise<T>): Promise<T> => {
    const number = ++started;
    open.set(number, work);
    const done = () => open.delete(number);
    work.then(done, done);
    return work;
  };
  const realFetch = window.fetch.bind(window);
  window.fetch = (...args: Parameters<typeof fetch>) => track(realFetch(...args));
  for (const read of ['json', 'text', 'arrayBuffer', 'blob'] as const) {
    const original = Response.prototype[read] as (this: Response) => Promise<unknown>;
    (Response.prototype as unknown as Record<string, unknown>)[read] = function (this: Response) {
      return track(original.call(this));
    };
  }
  const turn = () =>
    new Promise<void>((ok) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => ok();
      channel.port2.postMessage(null);
    });
  w.__workMark = () => started;
  w.__settleSince = async (mark: number) => {
    for (;;) {
      // What the page does with an answer runs in the turns after it, and may
      // start more work.
      for (let i = 0; i < 3; i += 1) await turn();
      const later = [...open].filter(([number]) => number > mark).map(([, work]) => work);
      if (later.length === 0) return;
      await Promise.allSettled(later);
    }
  };
  for (const [key, value] of Object.entries(init.storage)) localStorage.setItem(key, value);
  if (init.random !== undefined) Math.random = () => init.random as number;
  w.__calls = [];
  w.__emits = [];
  w.__store = init.store;
  w.__fail = {};
  const listeners = new Map<string, Array<(payload: unknown) => void>>();
  w.__fire = (event, payload) => {
    for (const handler of listeners.get(event) ?? []) handler(payload);
  };
  const answer = (cmd: string, args: Record<string, unknown>): unknown => {
    switch (cmd) {
      case 'load_local_store':
        return JSON.stringify(w.__store);
      case 'save_config_store':
        w.__store = { ...w.__store, config: JSON.parse(String(args.configJson)) };
        return null;
      case 'save_auth_store':
        if (args.authJson === null) {
          const { auth: _dropped, ...rest } = w.__store;
          w.__store = rest;
        } else {
          w.__store = { ...w.__store, auth: JSON.parse(String(args.authJson)) };
        }
        return null;
      case 'get_autostart':
        return false;
      case 'get_monitors':
        return [];
      default:
        return null;
    }
  };
  w.__vesk = {
    invoke(cmd: string, args: Record<string, unknown> = {}) {
      w.__calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      if ((w.__fail[cmd] ?? 0) > 0) {
        w.__fail[cmd] -= 1;
        return Promise.reject(`${cmd} fehlgeschlagen`);
      }
      return Promise.resolve(answer(cmd, args));
    },
    listen(event: string, handler: (payload: unknown) => void) {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return Promise.resolve(() => undefined);
    },
    emit(event: string, payload?: unknown) {
      w.__emits.push({ event, payload });
      w.__fire(event, payload);
      return Promise.resolve();
    },
    appVersion: () => Promise.resolve('0.1.21'),
  };
}

export async function openOverlay(browser: Browser, siteUrl: string, options: OverlayOptions = {}): Promise<OverlayTab> {
  const context =
    options.sharedContext ?? (await browser.newContext({ viewport: { width: 1280, height: 500 }, ...options.context }));
  const tab = await context.newPage();
  if (options.sharedContext) await tab.setViewportSize({ width: 1280, height: 500 });
  await tab.addInitScript(installFakeBridge, {
    store: options.store ?? {},
    storage: options.storage ?? {},
    random: options.random,
  });
  const inFlight = requestsInFlight(tab);
  if (options.prepare) await options.prepare(tab);
  await tab.goto(`${siteUrl}/index.html`);
  const w = () => window as unknown as FakeWindow;
  const calls = async (cmd?: string) => {
    const all = await tab.evaluate(() => (window as unknown as FakeWindow).__calls);
    return cmd ? all.filter((c) => c.cmd === cmd) : all;
  };
  void w;
  return {
    tab,
    calls,
    diag: async () => (await calls('append_diag_log')).map((c) => String(c.args.msg)),
    emits: () => tab.evaluate(() => (window as unknown as FakeWindow).__emits),
    fire: (event, payload) =>
      tab.evaluate(([e, p]) => (window as unknown as FakeWindow).__fire(e as string, p), [event, payload] as const),
    failNext: (cmd, count) =>
      tab.evaluate(([c, n]) => {
        (window as unknown as FakeWindow).__fail[c as string] = n as number;
      }, [cmd, count] as const),
    requestsInFlight: inFlight,
    workMark: () => tab.evaluate(() => (window as unknown as FakeWindow).__workMark()),
    settledSince: (mark) => tab.evaluate((m) => (window as unknown as FakeWindow).__settleSince(m), mark),
    lastObsState: async () => {
      const pushed = await calls('update_obs_state');
      return pushed.length ? JSON.parse(String(pushed[pushed.length - 1].args.payload)) : null;
    },
    nativeStore: () => tab.evaluate(() => (window as unknown as FakeWindow).__store as Record<string, any>),
    close: () => (options.sharedContext ? tab.close() : context.close()),
  };
}

/** The overlay configuration for a test, pointing at the given game server. */
export function testConfig(apiBaseUrl: string, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return { apiBaseUrl, posXPercent: 0, muted: true, walkEnabled: false, ...extra };
}

/** Clicks an element's centre with the mouse, hovering the pet first so its controls take pointer events. */
export async function clickOnPage(p: OverlayTab, selector: string): Promise<void> {
  const centre = (sel: string) =>
    p.tab.evaluate((s) => {
      const r = document.querySelector(s)!.getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, sel);
  const pet = await centre('#avatarContainer');
  await p.tab.mouse.move(pet.x, pet.y);
  await p.tab.waitForFunction(() => getComputedStyle(document.getElementById('hoverControls')!).pointerEvents === 'auto');
  const target = await centre(selector);
  await p.tab.mouse.click(target.x, target.y);
}
