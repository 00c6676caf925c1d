// The four short sound effects, synthesised with Web Audio at play time.
// One audio context per page, created on first use and never closed.
//   resumeAudio(); playSound('pat');
import { loadConfig } from './store';

export type SoundName = 'pat' | 'like' | 'sub' | 'hatch';
type Wave = 'sine' | 'triangle';

interface Note {
  frequencyHz: number;
  startS: number;
  lengthS: number;
  wave: Wave;
  peak: number;
}

const note = (frequencyHz: number, startS: number, lengthS: number, wave: Wave, peak: number): Note => ({
  frequencyHz,
  startS,
  lengthS,
  wave,
  peak,
});

export const SOUND_NOTES: Readonly<Record<SoundName, readonly Note[]>> = {
  pat: [note(520, 0, 0.09, 'sine', 0.16), note(660, 0.06, 0.12, 'sine', 0.16)],
  like: [note(587.33, 0, 0.1, 'triangle', 0.18), note(783.99, 0.07, 0.16, 'triangle', 0.18)],
  sub: [
    note(523.25, 0, 0.12, 'triangle', 0.18),
    note(659.25, 0.08, 0.12, 'triangle', 0.18),
    note(783.99, 0.16, 0.14, 'triangle', 0.18),
    note(1046.5, 0.24, 0.22, 'sine', 0.2),
  ],
  hatch: [
    note(440, 0, 0.1, 'triangle', 0.18),
    note(554.37, 0.09, 0.1, 'triangle', 0.18),
    note(659.25, 0.18, 0.12, 'triangle', 0.18),
    note(880, 0.28, 0.28, 'sine', 0.2),
  ],
};

const SILENT_GAIN = 0.0001;
const FADE_IN_S = 0.015;
const STOP_MARGIN_S = 0.02;

let audioContext: AudioContext | null = null;

type AudioContextCtor = new () => AudioContext;

export function getAudioContext(): AudioContext | null {
  if (audioContext) return audioContext;
  if (typeof window === 'undefined') return null;
  const w = window as unknown as { AudioContext?: AudioContextCtor; webkitAudioContext?: AudioContextCtor };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  if (!Ctor) return null;
  try {
    audioContext = new Ctor();
  } catch {
    return null;
  }
  return audioContext;
}

/** Asks a suspended context to run (call from a user gesture); does not wait. */
export function resumeAudio(): void {
  const ctx = getAudioContext();
  if (ctx && ctx.state === 'suspended') ctx.resume().catch(() => undefined);
}

export async function playTone(
  frequencyHz: number,
  startS: number,
  lengthS: number,
  wave: Wave,
  peak: number,
): Promise<void> {
  const ctx = getAudioContext();
  if (!ctx) return;
  if (ctx.state === 'suspended') {
    try {
      await ctx.resume();
    } catch {
      return;
    }
  }
  const t0 = ctx.currentTime + startS;
  const osc = ctx.createOscillator();
  osc.type = wave;
  osc.frequency.setValueAtTime(frequencyHz, t0);
  const gain = ctx.createGain();
  gain.gain.setValueAtTime(SILENT_GAIN, t0);
  gain.gain.exponentialRampToValueAtTime(peak, t0 + FADE_IN_S);
  gain.gain.exponentialRampToValueAtTime(SILENT_GAIN, t0 + lengthS);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(t0);
  osc.stop(t0 + lengthS + STOP_MARGIN_S);
}

/** Plays an effect unless the configuration says muted; unknown names do nothing. */
export function playSound(name: string): void {
  if (loadConfig().muted === true) return;
  const notes = Object.prototype.hasOwnProperty.call(SOUND_NOTES, name) ? SOUND_NOTES[name as SoundName] : null;
  if (!notes) return;
  for (const n of notes) void playTone(n.frequencyHz, n.startS, n.lengthS, n.wave, n.peak).catch(() => undefined);
}
