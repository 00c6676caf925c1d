// What a count-down may show when the test knows its end and the window of time
// in which it was taken (the machine's or the page's clock, epoch ms): a check
// that holds however slowly the machine got from one step to the next.
//   const pressedAt = Date.now();
//   await hub.page.click('#hubLikeBtn');
//   ... the toast ...
//   expectSecondsLeft(secondsOf(toast), Date.parse(trip.away_until), pressedAt, Date.now());
import { expect } from 'vitest';

/** Checks that `shown` whole seconds lie between what was left until `untilMs` at `fromMs` and at `toMs`. */
export function expectSecondsLeft(shown: number, untilMs: number, fromMs: number, toMs: number): void {
  expect(shown).toBeGreaterThanOrEqual(Math.max(0, Math.floor((untilMs - toMs) / 1000)));
  expect(shown).toBeLessThanOrEqual(Math.ceil((untilMs - fromMs) / 1000));
}

/**
 * The seconds a count-down text names: a clock ("07:05", "1:02:05") or a
 * duration ("6 Min. 5 Sek.", "1 Min.", "42 Sek."). NaN when it names none.
 */
export function secondsOf(text: string): number {
  const clock = /(?:(\d+):)?(\d+):(\d\d)/.exec(text);
  if (clock) return Number(clock[1] ?? 0) * 3600 + Number(clock[2]) * 60 + Number(clock[3]);
  const duration = /(?:(\d+) Min\.)?\s*(?:(\d+) Sek\.)?/.exec(text.slice(text.search(/\d/)));
  if (!duration || (!duration[1] && !duration[2])) return Number.NaN;
  return Number(duration[1] ?? 0) * 60 + Number(duration[2] ?? 0);
}
