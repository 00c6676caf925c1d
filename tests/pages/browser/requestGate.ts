// The page's requests to the game server as they leave it: each one is
// recorded in order ("POST /api/runs/action"), and those the test holds wait
// until it lets them go, as a reply that is late. A later request of the
// page's own (`mark`) shows that everything sent before it was recorded.
//   const gate = await gateRequests(hub.page, server.url);
//   gate.hold(/^POST \/api\/mailbox\//);
//   await hub.page.dblclick('#btnSendLike');
//   await gate.release();
//   await gate.mark();
//   expect(gate.sent(/^POST \/api\/mailbox\//)).toHaveLength(1);
import type { Page, Route } from 'playwright-core';
import { expect } from 'vitest';

export interface RequestGate {
  /** The recorded requests ("METHOD /path?query") that match, in the order the page sent them. */
  sent(match: RegExp): string[];
  /** From now on, matching requests wait until `release`. */
  hold(match: RegExp): void;
  /** How many requests wait now. */
  held(): number;
  /** Lets every waiting request go on to the server, and holds nothing more. */
  release(): Promise<void>;
  /** Sends a request from the page and waits until it is recorded: everything the page sent before it is. */
  mark(): Promise<void>;
}

const MARK_PATH = '/api/texts/visit?version=gate-mark';

export async function gateRequests(page: Page, serverUrl: string): Promise<RequestGate> {
  const recorded: string[] = [];
  const waiting: Route[] = [];
  let holding: RegExp | null = null;
  await page.route(`${serverUrl}/api/**`, async (route) => {
    const request = route.request();
    const url = new URL(request.url());
    const line = `${request.method()} ${url.pathname}${url.search}`;
    if (request.method() !== 'OPTIONS') recorded.push(line);
    if (holding && holding.test(line)) {
      waiting.push(route);
      return;
    }
    await route.continue();
  });
  return {
    sent: (match) => recorded.filter((line) => match.test(line)),
    hold: (match) => {
      holding = match;
    },
    held: () => waiting.length,
    release: async () => {
      holding = null;
      await Promise.all(waiting.splice(0).map((route) => route.continue()));
    },
    mark: async () => {
      const before = recorded.filter((line) => line === `GET ${MARK_PATH}`).length;
      await page.evaluate((url) => {
        void fetch(url).catch(() => undefined);
      }, serverUrl + MARK_PATH);
      await expect.poll(() => recorded.filter((line) => line === `GET ${MARK_PATH}`).length).toBe(before + 1);
    },
  };
}
