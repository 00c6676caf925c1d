// Texts for durations and count-downs shown by the hub.
//   formatDuration(95) === '1 Min. 35 Sek.';  formatClock(125) === '02:05'
//   endSentence(formatDuration(450)) === '7 Min. 30 Sek.'

function wholeSeconds(seconds: number, round: (x: number) => number): number {
  const s = round(seconds);
  return Number.isFinite(s) && s > 0 ? s : 0;
}

export function formatDuration(seconds: number): string {
  const s = wholeSeconds(seconds, Math.round);
  if (s < 60) return `${s} Sek.`;
  if (s < 3600) {
    const m = Math.floor(s / 60);
    const r = s % 60;
    return r === 0 ? `${m} Min.` : `${m} Min. ${r} Sek.`;
  }
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  return m === 0 ? `${h} Std.` : `${h} Std. ${m} Min.`;
}

/** The text ending a sentence: with a full stop after it, unless its last word's point is one already. */
export function endSentence(text: string): string {
  return text.endsWith('.') ? text : `${text}.`;
}

const twoDigits = (n: number): string => String(n).padStart(2, '0');

export function formatClock(seconds: number): string {
  const s = wholeSeconds(seconds, Math.ceil);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const r = s % 60;
  return h > 0 ? `${h}:${twoDigits(m)}:${twoDigits(r)}` : `${twoDigits(m)}:${twoDigits(r)}`;
}

/** Whole seconds from now until an ISO time, rounded up; 0 when it is past, absent or unreadable. */
export function secondsUntil(iso: string | null | undefined, nowMs = Date.now()): number {
  if (!iso) return 0;
  const at = Date.parse(iso);
  if (!Number.isFinite(at)) return 0;
  return Math.max(0, Math.ceil((at - nowMs) / 1000));
}
