// The avatar renderer in Chromium with the built-in pack and catalog: egg,
// layers, tints, the single-figure variant, blinking, triggers, suitcase and
// worn items. Page timers run on Playwright's fake clock.
import type { Page } from 'playwright-core';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { launchChromium, type ChromiumHandle } from './chromium';
import { pausedClock } from './pageClock';
import { startSharedSite, type SharedSite } from './sharedSite';

type Shared = typeof import('../../../pages/src/shared');
type Renderer = InstanceType<Shared['AvatarRenderer']>;
declare global {
  interface Window {
    shared: Shared;
    pet: Renderer;
  }
}

let chromium: ChromiumHandle;
let site: SharedSite;
let tab: Page;
let requests: string[];

beforeAll(async () => {
  [chromium, site] = await Promise.all([launchChromium(), startSharedSite()]);
});
afterAll(async () => {
  await Promise.all([chromium?.close(), site?.close()]);
});

beforeEach(async () => {
  tab = await chromium.browser.newPage();
  requests = [];
  tab.on('request', (r) => requests.push(new URL(r.url()).pathname));
  // Page time stands still from the start and moves only by runFor.
  await pausedClock(tab, new Date('2026-12-01T10:01:00Z'));
  await tab.addInitScript(() => {
    Math.random = () => 0; // blinks come exactly 3000 ms apart
  });
  await tab.goto(`${site.url}/index.html`);
  await tab.waitForFunction(() => (window as unknown as { sharedReady?: boolean }).sharedReady === true);
  await tab.evaluate(() => {
    window.pet = new window.shared.AvatarRenderer(document.getElementById('box') as HTMLElement);
  });
});
afterEach(async () => {
  await tab.close();
});

interface LayerView {
  src: string;
  tintable: string | undefined;
  z: string;
  filter: string;
}

function layers(): Promise<LayerView[]> {
  return tab.evaluate(() =>
    Array.from(document.querySelectorAll<HTMLImageElement>('#box .avatar-stage > img.avatar-layer')).map((img) => ({
      src: new URL(img.src).pathname,
      tintable: img.dataset.tintable,
      z: img.style.zIndex,
      filter: img.style.filter,
    })),
  );
}

const render = (pack: string, variant: string, state: string) =>
  tab.evaluate(([p, v, s]) => window.pet.render(p, v, s as 'idle'), [pack, variant, state]);
const classes = () => tab.evaluate(() => Array.from(document.getElementById('box')!.classList).sort());
const eyes = () => tab.evaluate(() => new URL(window.pet.eyesImg!.src).pathname);
const mouth = () => tab.evaluate(() => new URL(window.pet.mouthImg!.src).pathname);

describe('drawing', () => {
  it('a new renderer draws the egg even when asked for its initial pack, variant and state', async () => {
    await render('alpha-chibi', 'alpha-violet', 'egg');
    expect(await layers()).toEqual([
      { src: '/packs/alpha-chibi/egg.png', tintable: 'true', z: '', filter: 'hue-rotate(0deg) saturate(1.05)' },
    ]);
    expect(await classes()).toEqual(['state-egg']);
    const order = await tab.evaluate(() =>
      Array.from(document.querySelector('#box .avatar-stage')!.children).map((c) => c.className.toString()),
    );
    expect(order).toEqual(['avatar-layer', 'prop-suitcase hidden']);
  });

  it('stacks the layers in z order, tints body and hair, and the images load at 256 px', async () => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    const tint = 'hue-rotate(0deg) saturate(1.05)';
    expect(await layers()).toEqual([
      { src: '/packs/alpha-chibi/body.png', tintable: 'true', z: '1', filter: tint },
      { src: '/packs/alpha-chibi/head.png', tintable: 'false', z: '2', filter: '' },
      { src: '/packs/alpha-chibi/hair.png', tintable: 'true', z: '3', filter: tint },
      { src: '/packs/alpha-chibi/eyes_open.png', tintable: 'false', z: '4', filter: '' },
      { src: '/packs/alpha-chibi/mouth_closed.png', tintable: 'false', z: '5', filter: '' },
    ]);
    expect(await classes()).toEqual(['state-idle']);
    await tab.waitForFunction(() =>
      Array.from(document.querySelectorAll<HTMLImageElement>('img.avatar-layer')).every((i) => i.complete),
    );
    const sizes = await tab.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLImageElement>('img.avatar-layer')).map((i) => i.naturalWidth),
    );
    expect(sizes).toEqual([256, 256, 256, 256, 256]);
  });

  it('a change between plain variants only changes the filter; the cyan variant rebuilds to one untinted figure', async () => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await tab.evaluate(() => document.querySelectorAll('img.avatar-layer').forEach((i) => i.setAttribute('data-mark', '1')));
    await render('alpha-chibi', 'alpha-rose', 'idle');
    const rose = await layers();
    expect(rose.map((l) => l.filter)).toEqual(['hue-rotate(65deg) saturate(1.15)', '', 'hue-rotate(65deg) saturate(1.15)', '', '']);
    expect(await tab.evaluate(() => document.querySelectorAll('img.avatar-layer[data-mark]').length)).toBe(5);

    await render('alpha-chibi', 'alpha-cyan', 'idle');
    expect(await layers()).toEqual([{ src: '/packs/alpha-chibi/custom_cyan.png', tintable: 'false', z: '1', filter: '' }]);
    expect(await tab.evaluate(() => window.pet.eyesImg)).toBeNull();

    await render('alpha-chibi', 'alpha-mint', 'idle');
    expect((await layers()).map((l) => l.src.split('/').pop())).toEqual([
      'body.png', 'head.png', 'hair.png', 'eyes_open.png', 'mouth_closed.png',
    ]);
  });

  it('an unknown variant draws the plain layers without a filter', async () => {
    await render('alpha-chibi', 'no-such-variant', 'idle');
    expect((await layers()).map((l) => l.filter)).toEqual(['none', '', 'none', '', '']);
  });

  it('a missing pack fails with the loader text, keeps the drawing, and is asked for again', async () => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    const before = await layers();
    const message = await tab.evaluate(() => window.pet.render('no-pack', 'x', 'walk').then(() => 'ok', (e: Error) => e.message));
    expect(message).toBe("Manifest für Pack 'no-pack' nicht gefunden");
    expect(await layers()).toEqual(before);
    expect(await classes()).toEqual(['state-idle']);
    await tab.evaluate(() => window.pet.render('no-pack', 'x', 'walk').catch(() => undefined));
    expect(requests.filter((r) => r === '/packs/no-pack/manifest.json')).toHaveLength(2);
  });

  it('a pack id from the server stays one path part', async () => {
    const message = await tab.evaluate(() =>
      window.pet.render('../items/x', 'x', 'idle').then(() => 'ok', (e: Error) => e.message),
    );
    expect(message).toBe("Manifest für Pack '../items/x' nicht gefunden");
    expect(requests).toContain('/packs/..%2Fitems%2Fx/manifest.json');
  });

  it('sleep closes the eyes, sinks the pet and does not blink', async () => {
    await render('alpha-chibi', 'alpha-violet', 'sleep');
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_closed.png');
    const filter = await tab.evaluate(() => getComputedStyle(document.querySelector('.avatar-stage')!).filter);
    expect(filter).toBe('brightness(0.88)');
    await tab.clock.runFor(7000);
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_closed.png');
  });
});

describe('blinking and triggers', () => {
  it('blinks for 150 ms every 3 to 6.2 s while idle', async () => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await tab.clock.runFor(2990);
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_open.png');
    await tab.clock.runFor(20);
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_closed.png');
    await tab.clock.runFor(150);
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_open.png');
    await tab.clock.runFor(2900);
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_closed.png');
  });

  it('a pat closes the eyes for 650 ms; asleep they stay closed afterwards', async () => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await tab.evaluate(() => window.pet.trigger('pat'));
    expect(await classes()).toEqual(['state-idle', 'trigger-pat']);
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_closed.png');
    await tab.clock.runFor(640);
    expect(await classes()).toContain('trigger-pat');
    await tab.clock.runFor(20);
    expect(await classes()).toEqual(['state-idle']);
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_open.png');

    await render('alpha-chibi', 'alpha-violet', 'sleep');
    await tab.evaluate(() => window.pet.trigger('pat'));
    await tab.clock.runFor(700);
    expect(await eyes()).toBe('/packs/alpha-chibi/eyes_closed.png');
  });

  it.each(['eat_like', 'eat_sub'])('%s opens the mouth until the trigger ends', async (name) => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await tab.evaluate((n) => window.pet.trigger(n), name);
    expect(await mouth()).toBe('/packs/alpha-chibi/mouth_open.png');
    const animation = await tab.evaluate(() => getComputedStyle(document.querySelector('.avatar-stage')!).animationName);
    expect(animation).toBe('chibi-eat');
    await tab.clock.runFor(660);
    expect(await mouth()).toBe('/packs/alpha-chibi/mouth_closed.png');
    expect(await classes()).toEqual(['state-idle']);
  });

  it('hatch lasts 1250 ms, a new trigger replaces the running one, and an empty name does nothing', async () => {
    await render('alpha-chibi', 'alpha-violet', 'egg');
    await tab.evaluate(() => window.pet.trigger('hatch'));
    await tab.clock.runFor(1200);
    expect(await classes()).toEqual(['state-egg', 'trigger-hatch']);
    await tab.clock.runFor(60);
    expect(await classes()).toEqual(['state-egg']);

    await tab.evaluate(() => {
      window.pet.trigger('hatch');
      window.pet.trigger('');
    });
    await tab.clock.runFor(600);
    await tab.evaluate(() => window.pet.trigger('pat'));
    expect(await classes()).toEqual(['state-egg', 'trigger-pat']);
    await tab.clock.runFor(660);
    expect(await classes()).toEqual(['state-egg']);
  });

  it('triggers before any manifest still come and go', async () => {
    await tab.evaluate(() => window.pet.trigger('pat'));
    expect(await classes()).toEqual(['trigger-pat']);
    await tab.clock.runFor(660);
    expect(await classes()).toEqual([]);
  });

  it('the cyan figure neither blinks nor changes its face', async () => {
    await render('alpha-chibi', 'alpha-cyan', 'idle');
    await tab.evaluate(() => window.pet.trigger('eat_like'));
    await tab.clock.runFor(7000);
    expect((await layers()).map((l) => l.src)).toEqual(['/packs/alpha-chibi/custom_cyan.png']);
  });
});

describe('frame rates', () => {
  // Chromium has no Animation.frameRate; the page sets it where the engine
  // offers it (WebKit). A recording stand-in shows what the page asks for.
  const stageRates = () =>
    tab.evaluate(() =>
      document
        .querySelector('.avatar-stage')!
        .getAnimations()
        .map((a) => `${(a as CSSAnimation).animationName}@${(a as unknown as { frameRate: unknown }).frameRate}`),
    );
  const waitForRates = (expected: string[]) =>
    expect.poll(stageRates).toEqual(expected);

  it('idle loops run at 5 and 15 frames a second; walks and reactions keep the display rate', async () => {
    await tab.evaluate(() => {
      const rates = new WeakMap<Animation, unknown>();
      Object.defineProperty(Animation.prototype, 'frameRate', {
        configurable: true,
        get(this: Animation) {
          return rates.get(this) ?? 'display';
        },
        set(this: Animation, value: unknown) {
          rates.set(this, value);
        },
      });
    });
    await render('alpha-chibi', 'alpha-violet', 'egg');
    await waitForRates(['egg-idle@15']);
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await waitForRates(['chibi-breathe@5']);
    await tab.evaluate(() => window.pet.trigger('pat'));
    await waitForRates(['chibi-pat@display']);
    await tab.clock.runFor(660);
    await waitForRates(['chibi-breathe@5']);
    await render('alpha-chibi', 'alpha-violet', 'walk');
    await waitForRates(['chibi-walk@display']);
    await render('alpha-chibi', 'alpha-violet', 'sleep');
    await waitForRates(['chibi-sleep@5']);
  });
});

describe('suitcase and orientation', () => {
  const suitcase = () =>
    tab.evaluate(() => {
      const s = window.pet.suitcaseEl.style;
      return { left: s.left, top: s.top, width: s.width, height: s.height, z: s.zIndex, transform: s.transform, hidden: window.pet.suitcaseEl.classList.contains('hidden') };
    });

  it('hangs at the hand anchor and moves and mirrors when facing left', async () => {
    await render('alpha-chibi', 'alpha-violet', 'walk');
    await tab.evaluate(() => window.pet.setSuitcase(true));
    expect(await tab.evaluate(() => window.pet.getSuitcase())).toBe(true);
    expect(await suitcase()).toEqual({ left: '83%', top: '76%', width: '26%', height: '26%', z: '20', transform: 'translate(-50%, -18%)', hidden: false });
    await tab.evaluate(() => window.pet.setOrientation('left', false));
    expect(await suitcase()).toMatchObject({ left: '17%', transform: 'translate(-50%, -18%) scaleX(-1)' });
    const swing = await tab.evaluate(() => getComputedStyle(document.querySelector('.prop-suitcase-svg')!).animationName);
    expect(swing).toBe('suitcase-swing');
  });

  it('uses the cyan figure\'s own hand anchor for both facings', async () => {
    await render('alpha-chibi', 'alpha-cyan', 'idle');
    await tab.evaluate(() => window.pet.setOrientation('right', false));
    expect(await suitcase()).toMatchObject({ left: '70%', top: '62%', width: '22.1%', height: '22.1%', z: '20' });
    await tab.evaluate(() => window.pet.setOrientation('left', false));
    expect(await suitcase()).toMatchObject({ left: '30%', top: '62%', width: '22.1%' });
  });

  it('before any manifest places the suitcase by the built-in hand anchor', async () => {
    await tab.evaluate(() => window.pet.setOrientation('left', false));
    expect(await suitcase()).toMatchObject({ left: '17%', top: '76%', width: '26%', hidden: true });
  });

  it('upside down turns the whole box, and setSize sizes it', async () => {
    await tab.evaluate(() => {
      window.pet.setSize(180);
      window.pet.setOrientation('right', true);
    });
    const box = await tab.evaluate(() => {
      const s = document.getElementById('box')!.style;
      return [s.width, s.height, s.transform];
    });
    expect(box).toEqual(['180px', '180px', 'rotate(180deg)']);
    await tab.evaluate(() => window.pet.setOrientation('right', false));
    expect(await tab.evaluate(() => document.getElementById('box')!.style.transform)).toBe('');
  });
});

describe('worn items', () => {
  const items = () =>
    tab.evaluate(() =>
      Array.from(document.querySelectorAll<HTMLImageElement>('#box img.prop-item')).map((i) => ({
        id: i.dataset.itemId,
        src: new URL(i.src).pathname,
        alt: i.alt,
        left: i.style.left,
        top: i.style.top,
        z: i.style.zIndex,
        transform: i.style.transform,
        selected: i.classList.contains('selected'),
      })),
    );
  const settle = () => tab.waitForFunction(() => window.pet.itemNodes.length > 0 || window.pet.items.length === 0);

  it('draws known items with their transforms and defaults, skipping unknown ids', async () => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await tab.evaluate(() =>
      window.pet.setItems([
        { item_id: 'xmas_glove_left', x: 27, y: 76, scale: 0.86, flip_x: true },
        { item_id: 'not-in-catalog', x: 1, y: 1 },
        { item_id: 'santa_hat', x: 50, y: 15, scale: 1.05, rotation: -12.5, z: 3 },
        { item_id: 'reindeer_antlers', x: 'x' as unknown as number, y: null as unknown as number, scale: 'big' as unknown as number },
      ]),
    );
    await settle();
    expect(await items()).toEqual([
      { id: 'xmas_glove_left', src: '/items/xmas_glove_left.svg', alt: 'Handschuh (Links)', left: '27%', top: '76%', z: '14', transform: 'translate(-50%, -50%) rotate(0deg) scale(-0.86, 0.86)', selected: false },
      { id: 'santa_hat', src: '/items/santa_hat.svg', alt: 'Weihnachtsmütze', left: '50%', top: '15%', z: '3', transform: 'translate(-50%, -50%) rotate(-12.5deg) scale(1.05, 1.05)', selected: false },
      { id: 'reindeer_antlers', src: '/items/reindeer_antlers.svg', alt: 'Reh-Geweih Haarreif', left: '50%', top: '50%', z: '12', transform: 'translate(-50%, -50%) rotate(0deg) scale(1, 1)', selected: false },
    ]);
    await tab.evaluate(() => window.pet.setSelectedItem('santa_hat'));
    expect((await items()).map((i) => i.selected)).toEqual([false, true, false]);
    await tab.evaluate(() => window.pet.setSelectedItem(null));
    expect((await items()).some((i) => i.selected)).toBe(false);
  });

  it('draws stored numbers beyond what the item studio writes at its edges, and no number at the default', async () => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await tab.evaluate(() =>
      window.pet.setItems([
        { item_id: 'santa_hat', x: 1e308, y: 5e-324, scale: 1e308, rotation: -1e308, z: 2 ** 64 - 1 },
        { item_id: 'reindeer_antlers', x: -1e308, y: 1e308, scale: 5e-324, rotation: 1e308, z: -(2 ** 63) },
        { item_id: 'xmas_glove_left', x: Infinity, y: -Infinity, scale: Infinity, rotation: NaN, z: Infinity },
      ]),
    );
    await settle();
    expect((await items()).map(({ id, left, top, z, transform }) => ({ id, left, top, z, transform }))).toEqual([
      { id: 'santa_hat', left: '95%', top: '5%', z: '25', transform: 'translate(-50%, -50%) rotate(-180deg) scale(1.5, 1.5)' },
      { id: 'reindeer_antlers', left: '5%', top: '95%', z: '0', transform: 'translate(-50%, -50%) rotate(180deg) scale(0.25, 0.25)' },
      { id: 'xmas_glove_left', left: '50%', top: '50%', z: '14', transform: 'translate(-50%, -50%) rotate(0deg) scale(1, 1)' },
    ]);
  });

  it('an egg wears nothing; the items appear with the rebuild into a hatched state', async () => {
    await render('alpha-chibi', 'alpha-violet', 'egg');
    await tab.evaluate(() => window.pet.setItems([{ item_id: 'santa_hat', x: 50, y: 15 }]));
    await tab.evaluate(() => window.shared.getItemCatalog().then(() => undefined));
    expect(await items()).toEqual([]);
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await settle();
    expect((await items()).map((i) => i.id)).toEqual(['santa_hat']);
  });

  it('two lists set before the catalog arrives draw only the second, once, and the catalog is fetched once', async () => {
    await render('alpha-chibi', 'alpha-violet', 'idle');
    await tab.evaluate(() => {
      window.pet.setItems([{ item_id: 'santa_hat', x: 50, y: 15 }]);
      window.pet.setItems([{ item_id: 'xmas_glove_right', x: 73, y: 76 }, { item_id: 'santa_hat_bell', x: 50, y: 15 }]);
    });
    await settle();
    await tab.evaluate(() => window.pet.setItems([...window.pet.items]));
    await settle();
    expect((await items()).map((i) => i.id)).toEqual(['xmas_glove_right', 'santa_hat_bell']);
    expect(requests.filter((r) => r === '/items/catalog.json')).toHaveLength(1);
  });
});

describe('pack loaders', () => {
  it('resolves anchors from the variant, the pack, the built-in table and the centre', async () => {
    const anchors = await tab.evaluate(async () => {
      const s = window.shared;
      const m = await s.getManifest('alpha-chibi');
      return [
        s.resolveAnchor(m, 'alpha-rose', 'back'),
        s.resolveAnchor(m, 'alpha-cyan', 'back'),
        s.resolveAnchor(null, 'alpha-rose', 'back'),
        s.resolveAnchor(m, 'unknown', 'head_top'),
        s.resolveAnchor(null, '', 'head_top'),
        s.resolveAnchor(m, 'alpha-violet', 'tail'),
      ];
    });
    expect(anchors).toEqual([
      { x: 50, y: 65, z: 0, scale: 1 },
      { x: 50, y: 52, z: 0, scale: 0.9 },
      { x: 50, y: 50, z: 12, scale: 1 },
      { x: 50, y: 15, z: 12, scale: 1.05 },
      { x: 50, y: 15, z: 12, scale: 1 },
      { x: 50, y: 50, z: 12, scale: 1 },
    ]);
  });

  it('a catalog that answers 404 leaves the page with the empty catalog for good', async () => {
    const page = await chromium.browser.newPage();
    let missing = true;
    await page.route('**/items/catalog.json', (route) =>
      missing ? route.fulfill({ status: 404, body: 'Not found' }) : route.continue(),
    );
    await page.goto(`${site.url}/index.html`);
    await page.waitForFunction(() => (window as unknown as { sharedReady?: boolean }).sharedReady === true);
    const first = await page.evaluate(() => window.shared.getItemCatalog());
    missing = false;
    const second = await page.evaluate(() => window.shared.getItemCatalog());
    await page.close();
    expect(first).toEqual({ version: 1, max_equipped: 6, items: [] });
    expect(second).toEqual(first);
  });

  it('the catalog holds the five items as tabled', async () => {
    const catalog = await tab.evaluate(() => window.shared.getItemCatalog());
    expect(catalog.max_equipped).toBe(6);
    expect(catalog.items.map((i) => [i.id, i.default_anchor, i.default_scale, i.default_rotation, i.default_z])).toEqual([
      ['santa_hat', 'head_top', 1, 0, 12],
      ['reindeer_antlers', 'head_top', 1.05, 0, 12],
      ['santa_hat_bell', 'head_top', 1.05, 0, 12],
      ['xmas_glove_left', 'hand_left', 0.9, 10, 14],
      ['xmas_glove_right', 'hand_right', 0.9, -10, 14],
    ]);
  });
});
