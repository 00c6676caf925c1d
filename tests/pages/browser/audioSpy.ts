// A Web Audio stand-in for the page tests that hears which sound effects a
// page plays: every note is recorded, and an effect is named by the pitch of
// its first note (the one that starts at once).
//   await tab.addInitScript(installAudioSpy);  ...  expect(await heardEffects(tab)).toEqual(['pat']);
import type { Page } from 'playwright-core';

interface HeardNote {
  freq: number;
  start: number;
}

/** An init script: replaces the page's audio context by one that records its notes. */
export function installAudioSpy(): void {
  const heard: HeardNote[] = [];
  (window as unknown as { __heardNotes: HeardNote[] }).__heardNotes = heard;
  class SpyContext {
    state = 'running';
    currentTime = 0;
    destination = {};
    resume(): Promise<void> {
      return Promise.resolve();
    }
    createOscillator() {
      const note: HeardNote = { freq: 0, start: -1 };
      return {
        type: '',
        frequency: { setValueAtTime: (value: number) => (note.freq = value) },
        connect: () => undefined,
        start: (at: number) => {
          note.start = at;
          heard.push(note);
        },
        stop: () => undefined,
      };
    }
    createGain() {
      return { gain: { setValueAtTime: () => undefined, exponentialRampToValueAtTime: () => undefined }, connect: () => undefined };
    }
  }
  (window as unknown as { AudioContext: unknown }).AudioContext = SpyContext;
}

// The pitch of each effect's first note.
const FIRST_NOTES: Record<number, string> = { 520: 'pat', 587.33: 'like', 523.25: 'sub', 440: 'hatch' };

/** The effects the page played, in order. */
export async function heardEffects(page: Page): Promise<string[]> {
  const notes = await page.evaluate(() => (window as unknown as { __heardNotes: HeardNote[] }).__heardNotes);
  return notes.filter((n) => n.start === 0).map((n) => FIRST_NOTES[n.freq] ?? `unknown ${n.freq} Hz`);
}
