// The hub page in Chromium with a recording fake shell: load_local_store
// answers the native store as JSON text, save_auth_store and save_config_store
// change that store, every invoke and emit is recorded, emitted events reach
// the page's own listeners (as the shell sends them to every window), and the
// test can send native events. Every text the status line shows is recorded.
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { pausedClock } from './pageClock';
import { requestsInFlight, requestsSettled } from './pageTurns';

export interface HubOptions {
  /** The native store's config; apiBaseUrl is the game server's address. */
  config: Record<string, unknown>;
  /** The sign-in record in the credential store; absent for a first start. */
  auth?: Record<string, string> | null;
  /** Local storage set before the page runs (last-run and friends caches). */
  localStorage?: Record<string, unknown>;
  /** Install the fake clock, paused, before the page loads: timers fire only as the test lets time run. */
  fakeClock?: boolean;
  /** Runs after the fake shell is installed and before the page loads (more init scripts). */
  beforeLoad?: (page: Page) => Promise<void>;
}

export interface InvokeRecord {
  cmd: string;
  args: Record<string, unknown>;
}

export interface EmitRecord {
  event: string;
  payload: unknown;
}

export interface Hub {
  context: BrowserContext;
  page: Page;
  errors: string[];
  invokes(cmd?: string): Promise<InvokeRecord[]>;
  emits(event?: string): Promise<EmitRecord[]>;
  toasts(): Promise<string[]>;
  fire(event: string, payload?: unknown): Promise<void>;
  text(selector: string): Promise<string>;
  /**
   * Resolves once every request the page started so far, from its first load
   * on, has been answered or has failed and the page has taken that in (what
   * a failure arms, such as a retry timer, is armed).
   */
  settled(): Promise<void>;
  close(): Promise<void>;
}

interface ShellSeed {
  store: Record<string, unknown>;
  local: Record<string, unknown>;
}

function installFakeShell(seed: ShellSeed): void {
  for (const [key, value] of Object.entries(seed.local)) localStorage.setItem(key, JSON.stringify(value));
  const listeners: Record<string, ((payload: unknown) => void)[]> = {};
  const record = {
    store: seed.store,
    invokes: [] as { cmd: string; args: Record<string, unknown> }[],
    emits: [] as { event: string; payload: unknown }[],
    toasts: [] as string[],
  };
  const deliver = (event: string, payload: unknown): void => {
    for (const handler of listeners[event] ?? []) void Promise.resolve().then(() => handler(payload));
  };
  const w = window as unknown as Record<string, unknown>;
  w.__shellRecord = record;
  w.__fireEvent = deliver;
  w.__vesk = {
    invoke(cmd: string, args: Record<string, unknown> = {}) {
      record.invokes.push({ cmd, args: JSON.parse(JSON.stringify(args)) as Record<string, unknown> });
      if (cmd === 'load_local_store') return Promise.resolve(JSON.stringify(record.store));
      if (cmd === 'save_auth_store') {
        if (args.authJson === null) delete record.store.auth;
        else record.store.auth = JSON.parse(String(args.authJson));
        return Promise.resolve(null);
      }
      if (cmd === 'save_config_store') {
        record.store.config = JSON.parse(String(args.configJson));
        return Promise.resolve(null);
      }
      if (cmd === 'get_autostart') return Promise.resolve(false);
      return Promise.resolve(null);
    },
    listen(event: string, handler: (payload: unknown) => void) {
      (listeners[event] ??= []).push(handler);
      return Promise.resolve(() => {
        listeners[event] = (listeners[event] ?? []).filter((h) => h !== handler);
      });
    },
    emit(event: string, payload?: unknown) {
      record.emits.push({ event, payload: payload === undefined ? null : JSON.parse(JSON.stringify(payload)) });
      deliver(event, payload);
      return Promise.resolve();
    },
    appVersion: () => Promise.resolve('0.1.21'),
  };
  // Each text the status line was given, also when several come before the
  // observer runs, and also those set before the document finished loading.
  new MutationObserver((changes) => {
    for (const change of changes) {
      if ((change.target as Element).id !== 'hubToast') continue;
      for (const node of Array.from(change.addedNodes)) record.toasts.push(node.textContent ?? '');
    }
  }).observe(document, { childList: true, subtree: true });
}

export async function openHub(browser: Browser, siteUrl: string, options: HubOptions): Promise<Hub> {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const inFlight = requestsInFlight(page);
  const store: Record<string, unknown> = { config: options.config };
  if (options.auth) store.auth = options.auth;
  await page.addInitScript(installFakeShell, { store, local: options.localStorage ?? {} });
  if (options.beforeLoad) await options.beforeLoad(page);
  if (options.fakeClock) await pausedClock(page);
  await page.goto(`${siteUrl}/hub.html`);
  type Rec = { invokes: InvokeRecord[]; emits: EmitRecord[]; toasts: string[] };
  const rec = (): Promise<Rec> =>
    page.evaluate(() => {
      const r = (window as unknown as { __shellRecord: Rec }).__shellRecord;
      return { invokes: r.invokes, emits: r.emits, toasts: r.toasts };
    });
  return {
    context,
    page,
    errors,
    invokes: async (cmd) => (await rec()).invokes.filter((i) => !cmd || i.cmd === cmd),
    emits: async (event) => (await rec()).emits.filter((e) => !event || e.event === event),
    toasts: async () => (await rec()).toasts,
    fire: (event, payload) =>
      page.evaluate(
        ([e, p]) => (window as unknown as { __fireEvent: (e: string, p: unknown) => void }).__fireEvent(e, p),
        [event, payload] as [string, unknown],
      ),
    text: async (selector) => (await page.locator(selector).textContent()) ?? '',
    settled: () => requestsSettled(page, () => inFlight().length),
    close: () => context.close(),
  };
}
