// Runs for the overlay tests on the real game server, as the pages' sign-in
// records: new and hatched runs, friendships, guest limits, visits sent
// through the API; and what the tests read and drive on the overlay page.
//   const host = await hatchedRun(server, 'Mia');
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { authOf, GameClient, type AuthRecord } from './gameClient';
import type { GameServer } from './gameServer';
import type { OverlayTab } from './overlayPage';
import { pausedClock } from './pageClock';

export type RunRecord = AuthRecord;

/** A new run on the server, still an egg. */
export async function createRunRecord(server: GameServer): Promise<RunRecord> {
  return authOf(await new GameClient(server).newRun());
}

/** A new run, hatched by its first heartbeat, with the given name (none when absent). */
export async function hatchedRun(server: GameServer, name?: string): Promise<RunRecord> {
  return authOf(await new GameClient(server).hatchedRun(name));
}

export async function me(server: GameServer, run: RunRecord): Promise<Record<string, any>> {
  return (await server.call('GET', '/api/runs/me', run.runToken)).body;
}

export async function befriend(server: GameServer, a: RunRecord, b: RunRecord): Promise<void> {
  const code = (await me(server, b)).privacy.friend_code;
  expect((await server.call('POST', '/api/friends/connect', a.runToken, { friend_code: code })).status).toBe(200);
}

export async function setMaxGuests(server: GameServer, run: RunRecord, max: number): Promise<void> {
  expect((await server.call('PATCH', '/api/runs/privacy', run.runToken, { max_guests: max })).status).toBe(200);
}

/** Sends `from`'s pet to `to`; resolves with the server's FriendVisitResult. */
export async function sendVisit(
  server: GameServer,
  from: RunRecord,
  to: RunRecord,
  extra: Record<string, unknown> = {},
): Promise<Record<string, any>> {
  const reply = await server.call('POST', '/api/friends/send-visit', from.runToken, { friend_run_id: to.runId, ...extra });
  expect(reply.status).toBe(200);
  return reply.body;
}

export const guestCount = (p: OverlayTab) => p.tab.locator('.guest-dock').count();

export const petBubble = (p: OverlayTab) =>
  p.tab.evaluate(() => {
    const el = document.getElementById('speechBubble')!;
    return el.classList.contains('hidden') ? null : el.textContent;
  });

export const guestBubbles = (p: OverlayTab) =>
  p.tab.evaluate(() =>
    Array.from(document.querySelectorAll('.guest-bubble')).map((el) =>
      el.classList.contains('hidden') ? null : el.textContent,
    ),
  );

/** Counts the page's requests whose address ends with `suffix`. */
export function countRequests(p: OverlayTab, suffix: string): () => number {
  let count = 0;
  p.tab.on('request', (req) => {
    if (req.url().endsWith(suffix)) count += 1;
  });
  return () => count;
}

export const countClaims = (p: OverlayTab) => countRequests(p, '/api/friends/visit/claim');

/**
 * A `prepare` step: the page clock stands still, and catches up with the
 * machine's as the reply to the run the page creates on `server` arrives, so
 * that the egg of a server that hatches at once is due when the page first
 * sees it, however long the page took to get there.
 */
export async function eggDueOnArrival(tab: Page, server: GameServer): Promise<void> {
  await pausedClock(tab);
  await tab.route(`${server.url}/api/runs`, async (route) => {
    if (route.request().method() !== 'POST') return route.continue();
    const reply = await route.fetch();
    await tab.clock.setSystemTime(Date.now());
    await route.fulfill({ response: reply });
  });
}

/**
 * Lets the page clock run in steps. After each step the requests it started
 * get their replies and the page takes them in, before page time moves on,
 * however slow the machine is.
 */
export async function advance(p: OverlayTab, ms: number, stepMs = 500): Promise<void> {
  for (let done = 0; done < ms; done += stepMs) {
    const mark = await p.workMark();
    await p.tab.clock.runFor(Math.min(stepMs, ms - done));
    await p.settledSince(mark);
  }
}

/** Starts recording every particle (its text, whether it rose over a guest) and the own bubble's texts. */
export async function watchParticles(p: OverlayTab): Promise<void> {
  await p.tab.evaluate(() => {
    const w = window as unknown as { __particles: Array<{ text: string; guest: boolean }> };
    w.__particles = [];
    new MutationObserver((records) => {
      for (const r of records) {
        for (const node of Array.from(r.addedNodes)) {
          if (node instanceof HTMLElement && node.classList.contains('particle')) {
            w.__particles.push({ text: node.textContent ?? '', guest: node.closest('.guest-dock') !== null });
          }
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
    const bubble = document.getElementById('speechBubble')!;
    const b = window as unknown as { __bubbles: string[] };
    b.__bubbles = [];
    new MutationObserver((records) => {
      for (const r of records) for (const node of Array.from(r.addedNodes)) b.__bubbles.push(node.textContent ?? '');
    }).observe(bubble, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  });
}

/** The texts the own pet's bubble showed since `watchParticles`. */
export const seenPetBubbles = (p: OverlayTab) => p.tab.evaluate(() => (window as unknown as { __bubbles: string[] }).__bubbles);

export const seenParticles = (p: OverlayTab) =>
  p.tab.evaluate(() => (window as unknown as { __particles: Array<{ text: string; guest: boolean }> }).__particles);

/**
 * How a bubble's text is laid out: its number of lines, the words that fit
 * the bubble's width and yet were split over two lines, and whether anything
 * sticks out of the bubble.
 */
export const bubbleLayout = (p: OverlayTab, selector: string) =>
  p.tab.evaluate((sel) => {
    const box = document.querySelector(sel) as HTMLElement;
    const style = getComputedStyle(box);
    const inner = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
    const measure = document.createElement('canvas').getContext('2d')!;
    measure.font = style.font;
    const splitWords: string[] = [];
    const lineTops = new Set<number>();
    for (const node of Array.from(box.childNodes)) {
      if (node.nodeType !== Node.TEXT_NODE) continue;
      const text = node.textContent ?? '';
      for (const word of text.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, word.index);
        range.setEnd(node, word.index + word[0].length);
        const tops = new Set(Array.from(range.getClientRects()).map((r) => Math.round(r.top)));
        for (const top of tops) lineTops.add(top);
        if (tops.size > 1 && measure.measureText(word[0]).width <= inner) splitWords.push(word[0]);
      }
    }
    return { lines: lineTops.size, splitWords, overflows: box.scrollWidth > box.clientWidth };
  }, selector);
