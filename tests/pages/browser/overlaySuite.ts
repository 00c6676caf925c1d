// The set-up of an overlay test file: Chromium, the built pages and a real
// game server for the whole file, and overlay tabs closed after each test.
//   const suite = useOverlaySuite({ hatchSeconds: 0 });
//   const p = await suite.open({ store: { config: testConfig(suite.server.url) } });
import { expect } from 'vitest';
import type { GameServer, GameServerOptions } from './gameServer';
import { openOverlay, type OverlayOptions, type OverlayTab } from './overlayPage';
import { useChromiumSite, useGameServer, usePageOpener, type ChromiumSite } from './suiteHooks';

export interface OverlaySuite {
  site: ChromiumSite;
  /** The file's game server (reachable once the tests run). */
  server: GameServer;
  /** Opens the overlay page; it is closed after the test. */
  open(options?: OverlayOptions): Promise<OverlayTab>;
}

export function useOverlaySuite(options: GameServerOptions = {}): OverlaySuite {
  const site = useChromiumSite();
  const open = usePageOpener(site, openOverlay);
  return { site, server: useGameServer(options), open: (overlayOptions = {}) => open(overlayOptions) };
}

/** Waits until the overlay has its run from the server (the start-up's ensureRun answered). */
export async function untilRunReady(p: OverlayTab): Promise<void> {
  await expect.poll(async () => (await p.diag()).some((l) => l.startsWith('ensureRun: ok'))).toBe(true);
}
