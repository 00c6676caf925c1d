// The set-up of a hub test file: Chromium, the built pages and (unless the
// file needs none) a real game server with a client for the whole file, and
// hub pages closed after each test.
//   const suite = useHubSuite();
//   const hub = await suite.open({ config: { apiBaseUrl: suite.server.url } });
import { GameClient } from './gameClient';
import type { GameServer } from './gameServer';
import { openHub, type Hub, type HubOptions } from './hubHarness';
import { useChromiumSite, useGameServer, usePageOpener, type ChromiumSite } from './suiteHooks';

export interface HubSuiteOptions {
  /** 'none' for a file whose hub reaches no game server (none is started). */
  gameServer?: 'started' | 'none';
}

export interface HubSuite {
  site: ChromiumSite;
  /** The file's game server (reachable once the tests run). */
  server: GameServer;
  /** A client of that server for the test's own runs. */
  client: GameClient;
  /** Opens the hub page; it is closed after the test. */
  open(options: HubOptions): Promise<Hub>;
}

const noServer: GameServer = {
  get url(): string {
    throw new Error('this test file starts no game server');
  },
  call: () => Promise.reject(new Error('this test file starts no game server')),
  close: () => Promise.resolve(),
};

export function useHubSuite(options: HubSuiteOptions = {}): HubSuite {
  const site = useChromiumSite();
  const open = usePageOpener(site, openHub);
  const server = options.gameServer === 'none' ? noServer : useGameServer({ hatchSeconds: 0 });
  return { site, server, client: new GameClient(server), open };
}
