// Shared resources of one test file, started once before its tests and ended
// after them: Chromium with the built pages served on loopback, and the real
// game server; and pages closed after each test. Each returns a handle that
// reaches the started resource, so it can be kept at file level before the
// hooks ran.
//   const site = useChromiumSite();
//   const server = useGameServer({ hatchSeconds: 600 });
//   it('...', async () => { const tab = await site.browser.newPage(); await tab.goto(site.url); });
import type { Browser } from 'playwright-core';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { distDir, launchChromium, serveFolder, type ChromiumHandle, type StaticServer } from './chromium';
import { startGameServer, type GameServer, type GameServerOptions } from './gameServer';

/** The started resource; a clear error where a test reaches it outside the file's hooks. */
function ready<T>(value: T | undefined, what: string): T {
  if (value === undefined) throw new Error(`${what} has not been started (used outside the tests?)`);
  return value;
}

export interface ChromiumSite {
  readonly browser: Browser;
  /** Where pages/dist is served, e.g. http://127.0.0.1:41234. */
  readonly url: string;
}

export function useChromiumSite(): ChromiumSite {
  let chromium: ChromiumHandle | undefined;
  let site: StaticServer | undefined;
  beforeAll(async () => {
    [chromium, site] = await Promise.all([launchChromium(), serveFolder(distDir)]);
  });
  afterAll(async () => {
    await Promise.all([chromium?.close(), site?.close()]);
  });
  return {
    get browser() {
      return ready(chromium, 'Chromium').browser;
    },
    get url() {
      return ready(site, 'The page site').url;
    },
  };
}

export function useGameServer(options: GameServerOptions = {}): GameServer {
  let server: GameServer | undefined;
  beforeAll(async () => {
    server = await startGameServer(options);
  });
  afterAll(async () => {
    await server?.close();
  });
  const live = () => ready(server, 'The game server');
  return {
    get url() {
      return live().url;
    },
    call: (method, path, token, body) => live().call(method, path, token, body),
    close: () => live().close(),
  };
}

type Closable = { close(): Promise<void> };

/**
 * An opener of pages that are closed after each test (also when the test
 * failed before closing them itself); a page's close() may be called again.
 */
export function usePageOpener<Options, PageT extends Closable>(
  site: ChromiumSite,
  openPage: (browser: Browser, siteUrl: string, options: Options) => Promise<PageT>,
): (options: Options) => Promise<PageT> {
  const open = new Set<PageT>();
  afterEach(async () => {
    await Promise.all([...open].map((page) => page.close()));
  });
  return async (options) => {
    const page = await openPage(site.browser, site.url, options);
    const close = page.close.bind(page);
    let closing: Promise<void> | null = null;
    page.close = () => {
      open.delete(page);
      closing ??= close();
      return closing;
    };
    open.add(page);
    return page;
  };
}
