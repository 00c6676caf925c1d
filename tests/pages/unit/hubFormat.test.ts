// Durations and count-downs as the hub shows them.
import { describe, expect, it } from 'vitest';
import { formatClock, formatDuration, secondsUntil } from '../../../pages/src/hub/format';

describe('formatDuration and formatClock', () => {
  it.each([
    [-5, '0 Sek.', '00:00'],
    [0, '0 Sek.', '00:00'],
    [0.2, '0 Sek.', '00:01'],
    [59.4, '59 Sek.', '01:00'],
    [59.5, '1 Min.', '01:00'],
    [61, '1 Min. 1 Sek.', '01:01'],
    [95, '1 Min. 35 Sek.', '01:35'],
    [125, '2 Min. 5 Sek.', '02:05'],
    [3599, '59 Min. 59 Sek.', '59:59'],
    [3600, '1 Std.', '1:00:00'],
    [3659, '1 Std.', '1:00:59'],
    [3725, '1 Std. 2 Min.', '1:02:05'],
    [36000, '10 Std.', '10:00:00'],
    [Number.NaN, '0 Sek.', '00:00'],
  ])('%s seconds read "%s" and "%s"', (seconds, duration, clock) => {
    expect(formatDuration(seconds)).toBe(duration);
    expect(formatClock(seconds)).toBe(clock);
  });
});

describe('secondsUntil', () => {
  const now = Date.parse('2026-01-01T12:00:00Z');
  it.each([
    ['2026-01-01T12:02:05Z', 125],
    ['2026-01-01T12:00:00.200Z', 1],
    ['2026-01-01T11:59:00Z', 0],
    [null, 0],
    ['', 0],
    ['kein Datum', 0],
  ])('until %s is %s seconds', (iso, seconds) => {
    expect(secondsUntil(iso, now)).toBe(seconds);
  });
});
