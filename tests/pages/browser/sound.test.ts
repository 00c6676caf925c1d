// The synthesised sounds in Chromium against a Web Audio spy: the notes of
// each effect, their envelope and timing, muting, and resuming the context.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium, type ChromiumHandle } from './chromium';
import { startSharedSite, type SharedSite } from './sharedSite';

type Shared = typeof import('../../../pages/src/shared');
interface Note {
  type: string;
  freq: [number, number][];
  gain: [string, number, number][];
  start: number;
  stop: number;
}
interface Spy {
  contexts: number;
  resumes: number;
  notes: Note[];
  state: string;
  refuseResume: boolean;
}
type W = Window & { shared: Shared; spy: Spy };

let chromium: ChromiumHandle;
let site: SharedSite;
let tab: Page;

beforeAll(async () => {
  [chromium, site] = await Promise.all([launchChromium(), startSharedSite()]);
});
afterAll(async () => {
  await Promise.all([chromium?.close(), site?.close()]);
});

async function openPage(initialState: string): Promise<void> {
  tab = await chromium.browser.newPage();
  await tab.addInitScript((state) => {
    const spy = { contexts: 0, resumes: 0, notes: [] as unknown[], state, refuseResume: false };
    (window as unknown as { spy: typeof spy }).spy = spy;
    class FakeContext {
      currentTime = 10;
      destination = { kind: 'destination' };
      constructor() {
        spy.contexts += 1;
      }
      get state() {
        return spy.state;
      }
      resume() {
        spy.resumes += 1;
        if (spy.refuseResume) return Promise.reject(new Error('refused'));
        spy.state = 'running';
        return Promise.resolve();
      }
      createOscillator() {
        const note = { type: '', freq: [] as unknown[], gain: [] as unknown[], start: -1, stop: -1, out: null as unknown };
        spy.notes.push(note);
        return {
          set type(t: string) {
            note.type = t;
          },
          frequency: { setValueAtTime: (v: number, t: number) => note.freq.push([v, t]) },
          connect: (g: { note?: typeof note }) => {
            note.out = g;
            g.note = note;
          },
          start: (t: number) => (note.start = t),
          stop: (t: number) => (note.stop = t),
        };
      }
      createGain() {
        const node = {
          note: undefined as undefined | { gain: unknown[] },
          connected: null as unknown,
          gain: {
            setValueAtTime: (v: number, t: number) => node.note?.gain.push(['set', v, t]) ?? pending.push(['set', v, t]),
            exponentialRampToValueAtTime: (v: number, t: number) =>
              node.note?.gain.push(['exp', v, t]) ?? pending.push(['exp', v, t]),
          },
          connect: (d: unknown) => (node.connected = d),
        };
        const pending: unknown[] = [];
        // gain values set before the oscillator is connected are attached on connect
        return new Proxy(node, {
          set(target, key, value) {
            if (key === 'note') value.gain.push(...pending.splice(0));
            (target as Record<string | symbol, unknown>)[key] = value;
            return true;
          },
        });
      }
    }
    (window as unknown as { AudioContext: unknown }).AudioContext = FakeContext;
  }, initialState);
  await tab.goto(`${site.url}/index.html`);
  await tab.waitForFunction(() => (window as unknown as { sharedReady?: boolean }).sharedReady === true);
}

const setMuted = (muted: boolean) =>
  tab.evaluate((m) => localStorage.setItem('vesk_app_config_v1', JSON.stringify({ muted: m })), muted);
// The notes a sound makes after the context's resume answered are made in
// that answer's microtasks, all done before the next task of the page.
const play = (name: string) =>
  tab.evaluate(async (n) => {
    (window as unknown as W).shared.playSound(n);
    await new Promise<void>((ok) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => ok();
      channel.port2.postMessage(null);
    });
  }, name);
const spy = () => tab.evaluate(() => (window as unknown as W).spy);

afterEach(async () => {
  await tab.close();
});

const tables: [string, [number, number, number, string, number][]][] = [
  ['pat', [[520, 0, 0.09, 'sine', 0.16], [660, 0.06, 0.12, 'sine', 0.16]]],
  ['like', [[587.33, 0, 0.1, 'triangle', 0.18], [783.99, 0.07, 0.16, 'triangle', 0.18]]],
  ['sub', [[523.25, 0, 0.12, 'triangle', 0.18], [659.25, 0.08, 0.12, 'triangle', 0.18], [783.99, 0.16, 0.14, 'triangle', 0.18], [1046.5, 0.24, 0.22, 'sine', 0.2]]],
  ['hatch', [[440, 0, 0.1, 'triangle', 0.18], [554.37, 0.09, 0.1, 'triangle', 0.18], [659.25, 0.18, 0.12, 'triangle', 0.18], [880, 0.28, 0.28, 'sine', 0.2]]],
];

describe('effects', () => {
  beforeEach(() => openPage('running'));

  it.each(tables)('"%s" plays its notes with a 15 ms rise, a fade to the end and a 20 ms stop margin', async (name, notes) => {
    await setMuted(false);
    await play(name);
    const seen = (await spy()).notes;
    expect(seen).toHaveLength(notes.length);
    notes.forEach(([freq, start, length, wave, peak], i) => {
      const t0 = 10 + start;
      const n = seen[i];
      expect(n.type).toBe(wave);
      expect(n.freq).toEqual([[freq, t0]]);
      expect(n.gain.map((g) => g[0])).toEqual(['set', 'exp', 'exp']);
      expect(n.gain[0][1]).toBe(0.0001);
      expect(n.gain[0][2]).toBeCloseTo(t0, 9);
      expect(n.gain[1][1]).toBe(peak);
      expect(n.gain[1][2]).toBeCloseTo(t0 + 0.015, 9);
      expect(n.gain[2][1]).toBe(0.0001);
      expect(n.gain[2][2]).toBeCloseTo(t0 + length, 9);
      expect(n.start).toBeCloseTo(t0, 9);
      expect(n.stop).toBeCloseTo(t0 + length + 0.02, 9);
    });
  });

  it('"sub" ends 0.46 s and "hatch" 0.56 s after the start, plus the stop margin; both mix', async () => {
    await setMuted(false);
    await tab.evaluate(() => {
      const s = (window as unknown as W).shared;
      s.playSound('sub');
      s.playSound('hatch');
    });
    await tab.waitForFunction(() => (window as unknown as W).spy.notes.length === 8);
    const stops = (await spy()).notes.map((n) => n.stop);
    expect(Math.max(...stops.slice(0, 4)) - 10).toBeCloseTo(0.48, 9);
    expect(Math.max(...stops.slice(4)) - 10).toBeCloseTo(0.58, 9);
  });

  it.each(['', 'PAT', 'toString', 'boom'])('the name %j plays nothing', async (name) => {
    await setMuted(false);
    await play(name);
    expect((await spy()).notes).toEqual([]);
  });

  it('stays silent while muted, which is the default', async () => {
    await play('pat');
    await setMuted(true);
    await play('hatch');
    const s = await spy();
    expect(s.notes).toEqual([]);
    expect(s.contexts).toBe(0);
  });
});

describe('the audio context', () => {
  beforeEach(() => openPage('suspended'));

  it('resumeAudio creates and resumes it once, also while muted, and does not wait', async () => {
    await tab.evaluate(() => {
      const s = (window as unknown as W).shared;
      s.resumeAudio();
      s.resumeAudio();
    });
    const s = await spy();
    expect(s.contexts).toBe(1);
    expect(s.resumes).toBe(1);
    expect(s.notes).toEqual([]);
  });

  it('a note waits for a suspended context; a refused resume drops the note silently', async () => {
    await setMuted(false);
    await tab.evaluate(() => {
      (window as unknown as W).spy.refuseResume = true;
    });
    await play('pat');
    expect((await spy()).notes).toEqual([]);
    await tab.evaluate(() => {
      (window as unknown as W).spy.refuseResume = false;
    });
    await play('like');
    const s = await spy();
    expect(s.notes.map((n) => n.freq[0][0]).sort()).toEqual([587.33, 783.99]);
    expect(s.contexts).toBe(1);
  });
});
