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
 * How wide a bubble is for a reading of its layout: as the page shows it, or
 * narrowed to its widest word (and a little room), where its text has to wrap
 * whatever font draws it. The bubble gets its own width back after the reading.
 */
export type BubbleWidth = 'as shown' | 'widest word';

/**
 * How a bubble's text is laid out: its number of lines, the words that fit
 * the bubble's width and yet were split over two lines, the words wider than
 * the bubble, and whether anything sticks out of the bubble. Word widths are
 * measured in the bubble's own font, so the reading holds whatever font the
 * machine draws it with.
 */
export const bubbleLayout = (p: OverlayTab, selector: string, width: BubbleWidth = 'as shown') =>
  p.tab.evaluate(
    ([sel, narrow]) => {
      // Room beside the widest word: the engine may lay a word out a fraction of a pixel wider than it measures.
      const WORD_SLACK_PX = 2;
      const box = document.querySelector(sel) as HTMLElement;
      const style = getComputedStyle(box);
      const measure = document.createElement('canvas').getContext('2d')!;
      measure.font = style.font;
      const words: Array<{ node: Node; at: number; text: string; width: number }> = [];
      for (const node of Array.from(box.childNodes)) {
        if (node.nodeType !== Node.TEXT_NODE) continue;
        for (const word of (node.textContent ?? '').matchAll(/\S+/g)) {
          words.push({ node, at: word.index, text: word[0], width: measure.measureText(word[0]).width });
        }
      }
      const shownMaxWidth = box.style.maxWidth;
      if (narrow) {
        const padding = parseFloat(style.paddingLeft) + parseFloat(style.paddingRight);
        const frame = style.boxSizing === 'border-box' ? box.offsetWidth - box.clientWidth + padding : 0;
        box.style.maxWidth = `${Math.max(...words.map((w) => w.width)) + WORD_SLACK_PX + frame}px`;
      }
      try {
        const inner = box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const splitWords: string[] = [];
        const widerWords: string[] = [];
        const lineTops = new Set<number>();
        for (const word of words) {
          const range = document.createRange();
          range.setStart(word.node, word.at);
          range.setEnd(word.node, word.at + word.text.length);
          const tops = new Set(Array.from(range.getClientRects()).map((r) => Math.round(r.top)));
          for (const top of tops) lineTops.add(top);
          if (word.width > inner) widerWords.push(word.text);
          else if (tops.size > 1) splitWords.push(word.text);
        }
        return { lines: lineTops.size, splitWords, widerWords, overflows: box.scrollWidth > box.clientWidth };
      } finally {
        box.style.maxWidth = shownMaxWidth;
      }
    },
    [selector, width === 'widest word'] as const,
  );
