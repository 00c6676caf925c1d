// The overlay's background duties in Chromium against the real game server,
// with the page clock under the test's control: the mailbox poll and the
// collected mailbox, the visit-text version rule, and the update check's timing.
import { describe, expect, it } from 'vitest';
import { testConfig, type OverlayOptions, type OverlayTab } from './overlayPage';
import { untilRunReady, useOverlaySuite } from './overlaySuite';
import { requestsSettled } from './pageTurns';
import { pausedClock } from './pageClock';
import {
  advance,
  befriend,
  countRequests,
  hatchedRun,
  me,
  seenParticles,
  seenPetBubbles,
  sendVisit,
  watchParticles,
  type RunRecord,
} from './visitSetup';

const suite = useOverlaySuite({ hatchSeconds: 0 });
const { server } = suite;

async function open(run: RunRecord, options: OverlayOptions = {}): Promise<OverlayTab> {
  const p = await suite.open({
    store: { auth: run, config: testConfig(server.url, { heartbeatIntervalMs: 3_600_000 }) },
    random: 0,
    ...options,
    prepare: async (tab) => {
      await pausedClock(tab);
      await options.prepare?.(tab);
    },
  });
  await untilRunReady(p);
  return p;
}

async function leaveLike(run: RunRecord, sender: string): Promise<void> {
  const pub = (await me(server, run)).privacy.pub_code;
  const reply = await server.call('POST', `/api/mailbox/${pub}`, undefined, { kind: 'like', payload: '', sender_label: sender });
  expect(reply.status).toBe(200);
}

describe('the mailbox poll', () => {
  it('the first poll only primes; later a greeting is only marked seen and the like becomes the one event', async () => {
    const host = await hatchedRun(server, 'Mia');
    await leaveLike(host, 'Alt');
    const p = await open(host);
    const polls = countRequests(p, '/api/mailbox');
    await watchParticles(p);
    await advance(p, 12_500);
    await expect.poll(() => polls()).toBeGreaterThan(0);
    expect(await p.lastObsState()).toMatchObject({ mailbox_seq: 0, mailbox_event: null });
    expect(await seenPetBubbles(p)).toEqual([]);

    const friend = await hatchedRun(server, 'Bo');
    await befriend(server, friend, host);
    await sendVisit(server, friend, host, { message: 'Hallo', duration_preset: 'quick' });
    await leaveLike(host, 'Fan <i>z</i>');
    await leaveLike(host, 'Zweiter');
    const before = polls();
    await advance(p, 12_500);
    await expect.poll(() => p.lastObsState()).toMatchObject({
      mailbox_seq: 1,
      mailbox_event: { kind: 'like', sender_label: 'Fan <i>z</i>', payload: '' },
    });
    expect(polls()).toBeGreaterThan(before);
    // (The friend's visit itself may be claimed meanwhile and greet.)
    const mailBubbles = (await seenPetBubbles(p)).filter((t) => t.includes('Briefkasten'));
    expect(mailBubbles).toEqual(['♥ Briefkasten-Like von Fan <i>z</i> wartet!']);

    // Nothing new: no further event.
    await advance(p, 12_500);
    expect((await p.lastObsState())?.mailbox_seq).toBe(1);
  });

  it('a collected mailbox takes over the progress and celebrates', async () => {
    const host = await hatchedRun(server, 'Mia');
    await leaveLike(host, 'Fan');
    await leaveLike(host, 'Fan');
    await leaveLike(host, 'Fan');
    await leaveLike(host, 'Fan');
    const p = await open(host);
    await watchParticles(p);
    const collected = (await server.call('POST', '/api/mailbox/collect', host.runToken)).body;
    expect(collected).toMatchObject({ xp_gained: 100, level: 2 });
    await p.fire('mailbox-collected', collected);
    await expect.poll(() => p.tab.textContent('#levelBadge')).toBe('Mia · Lv.2');
    expect(await seenPetBubbles(p)).toEqual(['Briefkasten abgeholt: +100 XP! ✨']);
    expect(await seenParticles(p)).toContainEqual({ text: '📬 +100 XP', guest: false });
  });
});

let asked: string[] = [];

describe('visit texts', () => {
  it('an empty cache takes the server set; a cache at the server version stays "current" and silent', async () => {
    const run = await hatchedRun(server);
    const p = await open(run);
    await expect.poll(async () => (await p.diag()).find((l) => l.startsWith('visitTexts: updated version='))).toBeTruthy();
    const stored = await p.tab.evaluate(() => JSON.parse(localStorage.getItem('vesk_visit_texts_v1')!));
    const version = (await server.call('GET', '/api/texts/visit')).body.version;
    expect(stored.version).toBe(version);
    expect(stored.texts.arrivals).toHaveLength(2);
    await p.close();

    const again = await open(run, {
      storage: { vesk_visit_texts_v1: JSON.stringify({ version, texts: { arrivals: ['Nur {guest}'] } }) },
      prepare: async (tab) => {
        asked = [];
        tab.on('request', (req) => {
          if (req.url().includes('/api/texts/visit')) asked.push(req.url());
        });
      },
    });
    await expect.poll(() => asked.length).toBe(1);
    expect(asked[0]).toBe(`${server.url}/api/texts/visit?version=${encodeURIComponent(version)}`);
    await advance(again, 1000);
    // The start's request for the texts answered and taken in.
    await requestsSettled(again.tab, () => again.requestsInFlight().length);
    expect((await again.diag()).filter((l) => l.startsWith('visitTexts:'))).toEqual([]);
    const kept = await again.tab.evaluate(() => JSON.parse(localStorage.getItem('vesk_visit_texts_v1')!));
    expect(kept.texts.arrivals).toEqual(['Nur {guest}']);
  });
});

describe('the update check', () => {
  it('asks 8 s after start and then every 360 minutes, and names the offered version', async () => {
    const run = await hatchedRun(server);
    const p = await open(run, {
      prepare: async (tab) => {
        await tab.addInitScript(() => {
          const w = window as unknown as {
            __vesk: { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
            __calls: Array<{ cmd: string; args: Record<string, unknown> }>;
          };
          const original = w.__vesk.invoke.bind(w.__vesk);
          w.__vesk.invoke = (cmd, args = {}) => {
            if (cmd !== 'check_app_update') return original(cmd, args);
            w.__calls.push({ cmd, args });
            return Promise.resolve({ current_version: '0.1.21', version: '0.2.0', notes: '' });
          };
        });
      },
    });
    await watchParticles(p);
    await advance(p, 6000);
    expect(await p.calls('check_app_update')).toEqual([]);
    await advance(p, 3000);
    await expect.poll(() => p.calls('check_app_update')).toEqual([{ cmd: 'check_app_update', args: { apiBaseUrl: server.url } }]);
    expect(await seenPetBubbles(p)).toContain('Update v0.2.0 verfügbar! (Im Hub installieren)');
    await p.tab.clock.fastForward(360 * 60_000 - 9000 - 2000);
    expect(await p.calls('check_app_update')).toHaveLength(1);
    await p.tab.clock.fastForward(4000);
    await expect.poll(async () => (await p.calls('check_app_update')).length).toBe(2);
  });
});
