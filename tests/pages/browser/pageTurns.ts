// Waiting for a page to have taken in what happened so far, and proving that
// something did not happen by an event that comes after it, never by a pause.
//   await requestEventsDelivered(page);  // every request the page started so far has been seen
//   await pageTurn(page);                // the page ran what its task queue held
//   await nextRequestsTaken(page, (url) => url.endsWith('/obs-state.json'));
//   await requestsSettled(page, () => tab.requestsInFlight().length);
import type { Page, Request } from 'playwright-core';
import { expect } from 'vitest';

/**
 * Lets the page run the tasks it holds now (replies it has received and their
 * continuations): a few rounds of messages through its own task queue, which
 * the page clock does not hold back.
 */
export async function pageTurn(page: Page, rounds = 3): Promise<void> {
  await page.evaluate(async (n) => {
    for (let i = 0; i < n; i += 1) {
      await new Promise<void>((ok) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => ok();
        channel.port2.postMessage(null);
      });
    }
  }, rounds);
}

/**
 * Resolves once the test has seen every request the page started before this
 * call: the page sends one more, to its own site, and the browser reports
 * requests in the order the page made them.
 */
export async function requestEventsDelivered(page: Page): Promise<void> {
  const marker = `/__requests-so-far-${Date.now()}-${Math.random().toString(36).slice(2)}`;
  const seen = page.waitForRequest((r) => r.url().endsWith(marker), { timeout: 0 });
  await page.evaluate((path) => {
    void fetch(path).catch(() => undefined);
  }, marker);
  await seen;
}

/**
 * Resolves once a request matching `matches` that the page starts after this
 * call, and the one after it, have been answered and the page has taken the
 * answer in: what it fetches on a timer then reflects everything before the
 * call.
 */
export async function nextRequestsTaken(page: Page, matches: (url: string) => boolean): Promise<void> {
  for (let i = 0; i < 2; i += 1) {
    const request = await page.waitForRequest((r: Request) => matches(r.url()), { timeout: 0 });
    const response = await request.response();
    await response?.finished();
  }
  await pageTurn(page);
}

/**
 * Resolves once every request the page started so far has been answered or
 * has failed (`inFlight` counts those still open) and the page has taken the
 * answers in.
 */
export async function requestsSettled(page: Page, inFlight: () => number): Promise<void> {
  await requestEventsDelivered(page);
  await expect.poll(inFlight).toBe(0);
  await pageTurn(page);
}

/** Follows the page's requests from now on: the ones that have neither answered nor failed yet. */
export function requestsInFlight(page: Page): () => Request[] {
  const inFlight = new Set<Request>();
  page.on('request', (r) => inFlight.add(r));
  page.on('requestfinished', (r) => inFlight.delete(r));
  page.on('requestfailed', (r) => inFlight.delete(r));
  return () => [...inFlight];
}
