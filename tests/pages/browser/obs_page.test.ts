// The browser-source page in Chromium against the real browser-source server
// (build/linux/tests/obs/obs_test_server) over the fixture pack in
// tests/fixtures/obs. Each line the test writes to the server's standard input
// becomes the state document, as the overlay page's update_obs_state does.
// Every page runs as in the oldest engine streaming software may show it in:
// whatever Chromium 103 lacked of the built-ins and web APIs is taken away
// before the page's script runs (oldEngine.ts).
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium, repoRoot, type ChromiumHandle } from './chromium';
import { startObsServer, type ObsServer } from './obsServer';
import { OLDEST_CHROMIUM, newerApis, newerCss, newerSyntax, takeAwayNewerApis, type ApiName } from './oldEngine';
import { nextRequestsTaken } from './pageTurns';

const fixtures = join(repoRoot, 'tests', 'fixtures', 'obs');

let chromium: ChromiumHandle;
let server: ObsServer;
let baseUrl = '';
let oldEngineApis: ApiName[] = [];

/** Makes `state` the state document, as the overlay's update_obs_state does. */
const push = (state: unknown) => server.push(state);

type State = Record<string, unknown>;

function own(extra: State = {}): State {
  return {
    status: 'idle',
    pack_id: 'test-pack',
    color_variant: 'violet',
    pet_name: 'Mo',
    equipped_items: [],
    level: 7,
    facing: 'right',
    trigger: null,
    trigger_seq: 0,
    suitcase: false,
    away: false,
    guests: [],
    guest_states: [],
    permanent_guests: [],
    guest_bubble: '',
    guest_suitcase: false,
    mailbox_seq: 0,
    mailbox_event: null,
    ...extra,
  };
}

function guest(runId: string, name: string, level: number, status = 'idle'): State {
  return { run_id: runId, pet_name: name, level, status, pack_id: 'test-pack', color_variant: 'rose', equipped_items: [] };
}

async function open(profile?: string): Promise<Page> {
  const tab = await chromium.browser.newPage();
  const errors: string[] = [];
  tab.on('pageerror', (e) => errors.push(e.message));
  (tab as unknown as { errors: string[] }).errors = errors;
  await tab.addInitScript(takeAwayNewerApis, oldEngineApis);
  // Counts every time a class is added to an element, and every particle.
  await tab.addInitScript(() => {
    const w = window as unknown as {
      classAdds: Record<string, number>;
      stageAnimations: Record<string, string>;
      particles: string[];
    };
    w.classAdds = {};
    w.stageAnimations = {};
    w.particles = [];
    new MutationObserver((records) => {
      // The value after a record is the old value of the next record for the
      // same element, or the element's current value for its last record.
      records.forEach((r, i) => {
        if (r.type !== 'attributes' || !(r.target instanceof Element)) return;
        const next = records.slice(i + 1).find((n) => n.type === 'attributes' && n.target === r.target);
        const after = (next ? next.oldValue ?? '' : r.target.className).split(/\s+/);
        const before = new Set((r.oldValue ?? '').split(/\s+/));
        for (const c of after) {
          if (c && !before.has(c)) {
            const key = `${r.target.id || 'guest'}:${c}`;
            w.classAdds[key] = (w.classAdds[key] ?? 0) + 1;
            // The stage's animation while the trigger class is on, read before
            // the page takes it off again (a busy machine may poll too late).
            const stage = document.getElementById('obsStage');
            if (r.target.id === 'obsBox' && stage && r.target.classList.contains(c)) {
              w.stageAnimations[key] = getComputedStyle(stage).animationName;
            }
          }
        }
      });
      for (const r of records) {
        for (const n of Array.from(r.addedNodes)) {
          if (n instanceof Element && n.classList.contains('particle')) w.particles.push(n.textContent ?? '');
        }
      }
    }).observe(document, { subtree: true, childList: true, attributes: true, attributeFilter: ['class'], attributeOldValue: true });
  });
  await tab.goto(profile === undefined ? `${baseUrl}/obs` : `${baseUrl}/obs?profile=${profile}`);
  return tab;
}

function pageErrors(tab: Page): string[] {
  return (tab as unknown as { errors: string[] }).errors;
}

const text = (tab: Page, selector: string) => tab.$eval(selector, (e) => e.textContent);
const isHidden = (tab: Page, selector: string) => tab.$eval(selector, (e) => e.classList.contains('hidden'));
const classAdds = (tab: Page, key: string) =>
  tab.evaluate((k) => (window as unknown as { classAdds: Record<string, number> }).classAdds[k] ?? 0, key);
const particles = (tab: Page) => tab.evaluate(() => (window as unknown as { particles: string[] }).particles.slice());
/** The page has fetched and taken in the state document as it is now. */
const settle = (tab: Page) => nextRequestsTaken(tab, (url) => new URL(url).pathname === '/obs-state.json');

beforeAll(async () => {
  oldEngineApis = newerApis();
  [chromium, server] = await Promise.all([
    launchChromium(),
    startObsServer(join(fixtures, 'packs'), join(fixtures, 'items')),
  ]);
  baseUrl = server.url;
});

afterAll(async () => {
  await chromium?.close();
  server?.close();
});

beforeEach(() => push({}));

describe('browser-source page', () => {
  it('draws nothing for the initial empty document', async () => {
    const tab = await open();
    await settle(tab);
    expect(await tab.$$eval('#obsStage img', (l) => l.length)).toBe(0);
    expect(await tab.title()).toBe('Vesk Lumo Lumo · OBS Browser Source');
    expect(pageErrors(tab)).toEqual([]);
    await tab.close();
  });

  it('in-game profile shows only the pet: no name pill, no guests, no mailbox effects', async () => {
    const g = guest('g1', 'Pip', 3);
    await push(own({ guests: [g], guest_states: [{ run_id: 'g1', bubble: 'Hallo', trigger: null, trigger_seq: 0, suitcase: false, facing: 'right' }], mailbox_seq: 1, mailbox_event: { kind: 'like', sender_label: 'A', payload: '' } }));
    const tab = await open('Chat');
    await tab.waitForFunction(() => document.querySelectorAll('#obsStage img.avatar-layer').length === 4);
    await push(own({ guests: [g], mailbox_seq: 2, mailbox_event: { kind: 'like', sender_label: 'A', payload: '' } }));
    await settle(tab);
    expect(await isHidden(tab, '#obsNamePill')).toBe(true);
    expect(await tab.$$eval('#obsGuests > *', (l) => l.length)).toBe(0);
    expect(await particles(tab)).toEqual([]);
    await tab.close();
  });

  it('chat profile shows name and level, guests with their bubbles, and guests leave again', async () => {
    await push(own({
      guests: [guest('g1', '', 3), guest('g2', 'Lu', 5)],
      guest_states: [{ run_id: 'g2', bubble: 'Hallo!', trigger: null, trigger_seq: 0, suitcase: true, facing: 'left' }],
      guest_bubble: 'Servus',
    }));
    const tab = await open('chat');
    await tab.waitForFunction(() => document.querySelectorAll('#obsGuests .obs-pet').length === 2);
    expect(await text(tab, '#obsNamePill')).toBe('Mo · Lv.7');
    expect(await isHidden(tab, '#obsNamePill')).toBe(false);
    const guestView = await tab.$$eval('#obsGuests .obs-pet', (cols) =>
      cols.map((c) => ({
        pill: c.querySelector('.name-pill')?.textContent,
        bubble: c.querySelector('.obs-bubble')?.classList.contains('hidden') ? null : c.querySelector('.obs-bubble')?.textContent,
        suitcase: !c.querySelector('.prop-suitcase')?.classList.contains('hidden'),
        suitcaseLeft: (c.querySelector('.prop-suitcase') as HTMLElement | null)?.style.left,
        boxWidth: c.querySelector('.avatar-box')?.getBoundingClientRect().width,
      })),
    );
    expect(guestView).toEqual([
      { pill: 'Gast Lv.3', bubble: 'Servus', suitcase: false, suitcaseLeft: '83%', boxWidth: 164 },
      { pill: 'Lu · Lv.5', bubble: 'Hallo!', suitcase: true, suitcaseLeft: '17%', boxWidth: 164 },
    ]);

    await push(own({ guests: [guest('g2', 'Lu', 5)] }));
    await tab.waitForFunction(() => document.querySelectorAll('#obsGuests .obs-pet').length === 1);
    await push(own());
    await tab.waitForFunction(() => document.querySelectorAll('#obsGuests .obs-pet').length === 0);
    expect(pageErrors(tab)).toEqual([]);
    await tab.close();
  });

  it('an egg draws one tinted egg picture; the hatched pet draws its layers in z order', async () => {
    await push(own({ status: 'egg', pet_name: 'Mo' }));
    const tab = await open('chat');
    await tab.waitForFunction(() => document.querySelector('#obsBox')?.classList.contains('state-egg'));
    const egg = await tab.$$eval('#obsStage img.avatar-layer', (l) => l.map((i) => [new URL((i as HTMLImageElement).src).pathname, (i as HTMLImageElement).style.filter]));
    expect(egg).toEqual([['/packs/test-pack/egg.png', 'hue-rotate(0deg) saturate(1.05)']]);
    expect(await text(tab, '#obsNamePill')).toBe('Mo · Ei');
    expect(await tab.$eval('#obsStage', (e) => getComputedStyle(e).animationName)).toBe('egg-idle');

    await push(own({ status: 'idle', pet_name: '', level: 7 }));
    await tab.waitForFunction(() => document.querySelector('#obsBox')?.classList.contains('state-idle'));
    const layers = await tab.$$eval('#obsStage img.avatar-layer', (l) => l.map((i) => new URL((i as HTMLImageElement).src).pathname.split('/').pop()));
    expect(layers).toEqual(['body.png', 'head.png', 'eyes_open.png', 'mouth_closed.png']);
    expect(await text(tab, '#obsNamePill')).toBe('Lv.7');
    expect(await tab.$eval('#obsStage', (e) => getComputedStyle(e).animationName)).toBe('chibi-breathe');

    await push(own({ color_variant: 'whole' }));
    await tab.waitForFunction(() => document.querySelectorAll('#obsStage img.avatar-layer').length === 1);
    expect(await tab.$eval('#obsStage img.avatar-layer', (i) => new URL((i as HTMLImageElement).src).pathname)).toBe('/packs/test-pack/sprite.png');
    await tab.close();
  });

  it('a new trigger_seq replays its animation once; an unchanged one does not', async () => {
    await push(own({ trigger: 'pat', trigger_seq: 1 }));
    const tab = await open();
    await tab.waitForFunction(() => (window as unknown as { classAdds: Record<string, number> }).classAdds['obsBox:trigger-pat'] === 1);
    expect(
      await tab.evaluate(() => (window as unknown as { stageAnimations: Record<string, string> }).stageAnimations['obsBox:trigger-pat']),
    ).toBe('chibi-pat');
    // The same number again, with other fields changing: nothing replays.
    await push(own({ trigger: 'pat', trigger_seq: 1, level: 8 }));
    await settle(tab);
    expect(await classAdds(tab, 'obsBox:trigger-pat')).toBe(1);
    // The first play ends by its 650 ms page timer, which a busy machine may run late.
    await expect.poll(() => tab.$eval('#obsBox', (e) => e.classList.contains('trigger-pat'))).toBe(false);
    expect(await classAdds(tab, 'obsBox:trigger-pat')).toBe(1);
    // A new number plays again; a new number with an empty trigger plays nothing.
    await push(own({ trigger: 'pat', trigger_seq: 2 }));
    await tab.waitForFunction(() => (window as unknown as { classAdds: Record<string, number> }).classAdds['obsBox:trigger-pat'] === 2);
    await push(own({ trigger: 'eat_like', trigger_seq: 3 }));
    await tab.waitForFunction(() => (window as unknown as { classAdds: Record<string, number> }).classAdds['obsBox:trigger-eat_like'] === 1);
    await push(own({ trigger: '', trigger_seq: 4 }));
    await settle(tab);
    expect(await particles(tab)).toEqual(['✨ +10', '✨ +10', '♥ +25']);
    await tab.close();
  });

  it('a guest trigger replays on the guest box only when its number changes', async () => {
    const states = (seq: number) => [{ run_id: 'g1', bubble: '', trigger: 'eat_sub', trigger_seq: seq, suitcase: false, facing: 'right' }];
    await push(own({ guests: [guest('g1', 'Pip', 3)], guest_states: states(1) }));
    const tab = await open('chat');
    await tab.waitForFunction(() => (window as unknown as { classAdds: Record<string, number> }).classAdds['guest:trigger-eat_sub'] === 1);
    await push(own({ guests: [guest('g1', 'Pip', 3)], guest_states: states(1), level: 9 }));
    await settle(tab);
    expect(await classAdds(tab, 'guest:trigger-eat_sub')).toBe(1);
    await push(own({ guests: [guest('g1', 'Pip', 3)], guest_states: states(2) }));
    await tab.waitForFunction(() => (window as unknown as { classAdds: Record<string, number> }).classAdds['guest:trigger-eat_sub'] === 2);
    expect(await particles(tab)).toEqual([]);
    await tab.close();
  });

  it('a mailbox like shows its heart, but not for the first number seen', async () => {
    const like = { kind: 'like', sender_label: 'Kim', payload: '' };
    await push(own({ mailbox_seq: 5, mailbox_event: like }));
    const tab = await open('chat');
    await tab.waitForFunction(() => document.querySelectorAll('#obsStage img').length > 0);
    await settle(tab);
    expect(await particles(tab)).toEqual([]);
    await push(own({ mailbox_seq: 6, mailbox_event: like }));
    await tab.waitForFunction(() => (window as unknown as { particles: string[] }).particles.length === 1);
    expect(await particles(tab)).toEqual(['♥ Community-Like']);
    await tab.close();
  });

  it('texts holding markup show literally', async () => {
    const evil = '<img id="evil" src="x" onerror="window.__hit=1"><b>Mo</b>';
    await push(own({
      pet_name: evil,
      profiles: { chat: { showNameLevel: true, showGuests: true, showMailboxText: true } },
      guests: [guest('g1', evil, 2)],
      guest_bubble: evil,
      mailbox_seq: 1,
    }));
    const tab = await open('chat');
    await tab.waitForFunction(() => document.querySelectorAll('#obsGuests .obs-pet').length === 1);
    await push(own({
      pet_name: evil,
      profiles: { chat: { showNameLevel: true, showGuests: true, showMailboxText: true } },
      guests: [guest('g1', evil, 2)],
      guest_bubble: evil,
      mailbox_seq: 2,
      mailbox_event: { kind: 'greeting', sender_label: '<i>Kim</i>', payload: evil },
    }));
    await tab.waitForFunction(() => !document.querySelector('#obsBubble')?.classList.contains('hidden'));
    expect(await text(tab, '#obsNamePill')).toBe(`${evil} · Lv.7`);
    expect(await text(tab, '#obsGuests .name-pill')).toBe(`${evil} · Lv.2`);
    expect(await text(tab, '#obsGuests .obs-bubble')).toBe(evil);
    expect(await text(tab, '#obsBubble')).toBe(`<i>Kim</i>: ${evil}`);
    expect(await tab.$$eval('#evil, b, i', (l) => l.length)).toBe(0);
    expect(await tab.evaluate(() => (window as unknown as { __hit?: number }).__hit)).toBeUndefined();
    await tab.close();
  });

  it('away dims the pet, worn items and a left-facing suitcase are placed as sent', async () => {
    await push(own({
      away: true,
      suitcase: true,
      facing: 'left',
      equipped_items: [{ item_id: 'hat', x: 50, y: 15, scale: 0.9, flip_x: true }, { item_id: 'unknown', x: 1, y: 1 }],
    }));
    const tab = await open();
    await tab.waitForFunction(() => document.querySelectorAll('#obsStage img.prop-item').length === 1);
    expect(await tab.$eval('#obsBox', (e) => (e as HTMLElement).style.opacity)).toBe('0.15');
    const item = await tab.$eval('#obsStage img.prop-item', (i) => ({
      alt: (i as HTMLImageElement).alt,
      z: (i as HTMLElement).style.zIndex,
      transform: (i as HTMLElement).style.transform,
    }));
    expect(item).toEqual({ alt: 'Mütze', z: '13', transform: 'translate(-50%, -50%) rotate(0deg) scale(-0.9, 0.9)' });
    const suitcase = await tab.$eval('#obsStage .prop-suitcase', (e) => ({
      hidden: e.classList.contains('hidden'),
      left: (e as HTMLElement).style.left,
      transform: (e as HTMLElement).style.transform,
    }));
    expect(suitcase).toEqual({ hidden: false, left: '17%', transform: 'translate(-50%, -18%) scaleX(-1)' });
    await tab.close();
  });
});

describe('speech bubbles', () => {
  // Wider than a bubble may grow, whatever font draws it.
  const LONG = 'Hallo zusammen, schön euch alle hier im Stream zu sehen!';

  it('stay whole inside a source narrower than the row, the guest’s at the left edge, the pet’s at the right', async () => {
    const doc = (mailboxSeq: number) =>
      own({
        profiles: { chat: { showNameLevel: true, showGuests: true, showMailboxText: true } },
        guests: [guest('g1', 'Pip', 3)],
        guest_states: [{ run_id: 'g1', bubble: LONG, trigger: null, trigger_seq: 0, suitcase: false, facing: 'right' }],
        mailbox_seq: mailboxSeq,
        mailbox_event: { kind: 'greeting', sender_label: 'Kim', payload: LONG },
      });
    await push(doc(1));
    const tab = await open('chat');
    // The guest (164 px), the pet (240 px), their gap and the margins need 442 px.
    await tab.setViewportSize({ width: 360, height: 480 });
    await tab.waitForFunction(() => document.querySelectorAll('#obsGuests .obs-pet').length === 1);
    await push(doc(2));
    // Read while the pet's bubble shows (it hides 4.2 s after it came).
    const spots = await (
      await tab.waitForFunction(() => {
        if (document.getElementById('obsBubble')!.classList.contains('hidden')) return null;
        return ['#obsGuests .obs-bubble', '#obsBubble'].map((selector) => {
          const bubble = document.querySelector(selector)!.getBoundingClientRect();
          const speaker = document.querySelector(selector)!.parentElement!.getBoundingClientRect();
          return { bubble: [bubble.left, bubble.right], speaker: [speaker.left, speaker.right], width: window.innerWidth };
        });
      })
    ).jsonValue();
    if (!spots) throw new Error('the pet’s bubble did not show');
    const [guestSpot, petSpot] = spots;
    // Where the row reaches past the edges: the guest's column past the left, the pet's past the right.
    expect(guestSpot.speaker[0]).toBeLessThan(0);
    expect(petSpot.speaker[1]).toBeGreaterThan(petSpot.width);
    for (const spot of spots) {
      expect(spot.bubble[0]).toBeGreaterThanOrEqual(0);
      expect(spot.bubble[1]).toBeLessThanOrEqual(spot.width);
      // Still over its speaker.
      expect(spot.bubble[0]).toBeLessThan(spot.speaker[1]);
      expect(spot.bubble[1]).toBeGreaterThan(spot.speaker[0]);
    }
    expect(pageErrors(tab)).toEqual([]);
    await tab.close();
  });

  it('stand centred over their pets where the row fits', async () => {
    await push(own({
      profiles: { chat: { showNameLevel: true, showGuests: true } },
      guests: [guest('g1', 'Pip', 3)],
      guest_states: [{ run_id: 'g1', bubble: LONG, trigger: null, trigger_seq: 0, suitcase: false, facing: 'right' }],
    }));
    const tab = await open('chat');
    await tab.waitForFunction(() => !document.querySelector('#obsGuests .obs-bubble')?.classList.contains('hidden'));
    await settle(tab);
    const offCentre = await tab.$eval('#obsGuests .obs-bubble', (b) => {
      const bubble = b.getBoundingClientRect();
      const column = b.parentElement!.getBoundingClientRect();
      return Math.abs(bubble.left + bubble.width / 2 - (column.left + column.width / 2));
    });
    expect(offCentre).toBeLessThanOrEqual(1);
    await tab.close();
  });
});

describe(`the served page in Chromium ${OLDEST_CHROMIUM}`, () => {
  it('is one HTML text whose script and styles use nothing the old engine lacks', async () => {
    const html = await (await fetch(`${baseUrl}/obs`)).text();
    const scripts = [...html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/g)];
    const styles = [...html.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => m[1]);
    expect(scripts.map((m) => m[1].trim())).toEqual(['type="module"']);
    // No file of its own: nothing outside the inline script and style names one.
    const markup = html.replace(/<script\b[^>]*>[\s\S]*?<\/script>|<style>[\s\S]*?<\/style>/g, '');
    expect(markup).not.toMatch(/<link\b|\b(src|href)=/);
    expect(newerSyntax(scripts[0][2])).toBeNull();
    expect(styles).toHaveLength(1);
    expect(newerCss(styles[0])).toEqual([]);
  });

  it('its pages lack what Chromium 103 did not have and keep what it had', async () => {
    const tab = await open();
    const kinds = await tab.evaluate(() => {
      const w = window as unknown as Record<string, unknown>;
      return {
        toSorted: typeof (Array.prototype as unknown as Record<string, unknown>).toSorted,
        checkVisibility: typeof (Element.prototype as unknown as Record<string, unknown>).checkVisibility,
        iterator: typeof w.Iterator,
        setUnion: typeof (Set.prototype as unknown as Record<string, unknown>).union,
        at: typeof Array.prototype.at,
        structuredClone: typeof w.structuredClone,
        replaceChildren: typeof Element.prototype.replaceChildren,
      };
    });
    expect(kinds).toEqual({
      toSorted: 'undefined',
      checkVisibility: 'undefined',
      iterator: 'undefined',
      setUnion: 'undefined',
      at: 'function',
      structuredClone: 'function',
      replaceChildren: 'function',
    });
    await tab.close();
  });
});
