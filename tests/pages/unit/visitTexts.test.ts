// The visit-text catalog against a scripted game server: merging server
// categories over the built-in lines, the cache and its version rule, one
// request at a time, and filling placeholders.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DEFAULT_VISIT_TEXTS,
  fetchVisitTexts,
  forgetVisitTextsCache,
  loadVisitTexts,
  mergeVisitTexts,
  pickVisitText,
  VISIT_TEXTS_KEY,
} from '../../../pages/src/overlay/visitTextCatalog';
import { installFakes, removeFakes, type FakeShell } from './fakes';

let shell: FakeShell;
let urls: string[];
let reply: () => Promise<Response>;

beforeEach(() => {
  shell = installFakes();
  forgetVisitTextsCache();
  urls = [];
  reply = () => Promise.resolve(new Response('{}', { status: 200 }));
  vi.stubGlobal('fetch', (url: string) => {
    urls.push(url);
    return reply();
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  removeFakes();
});

const json = (body: unknown, status = 200) => () =>
  Promise.resolve(new Response(JSON.stringify(body), { status }));
const stored = () => JSON.parse(shell.storage.getItem(VISIT_TEXTS_KEY) ?? 'null');

describe('mergeVisitTexts', () => {
  it('takes only categories with usable lines and ignores unknown ones', () => {
    const merged = mergeVisitTexts({
      arrivals: ['  A {guest}  ', '   ', 7],
      departures: ['', ' '],
      host_subs: 'not a list',
      something_else: ['x'],
    });
    expect(merged.arrivals).toEqual(['  A {guest}  ']);
    expect(merged.departures).toEqual([...DEFAULT_VISIT_TEXTS.departures]);
    expect(merged.host_subs).toEqual([...DEFAULT_VISIT_TEXTS.host_subs]);
    expect(Object.keys(merged)).toHaveLength(13);
    expect(merged).not.toHaveProperty('something_else');
  });
});

describe('loadVisitTexts', () => {
  it.each([
    ['absent', null],
    ['unreadable', '{not json'],
    ['not an object', '"text"'],
  ])('a %s cache gives the built-in lines and an empty version', (_case, body) => {
    if (body !== null) shell.storage.setItem(VISIT_TEXTS_KEY, body);
    const cache = loadVisitTexts();
    expect(cache.version).toBe('');
    expect(cache.texts.arrivals).toEqual([...DEFAULT_VISIT_TEXTS.arrivals]);
    if (body === null) expect(shell.storage.getItem(VISIT_TEXTS_KEY)).toBeNull();
  });
});

describe('fetchVisitTexts', () => {
  it('stores changed texts with their version and asks with that version next time', async () => {
    reply = json({ changed: true, version: 'v2', texts: { arrivals: ['Da ist {guest}!'] } });
    expect(await fetchVisitTexts()).toEqual({ status: 'updated', version: 'v2' });
    expect(urls[0]).toMatch(/\/api\/texts\/visit$/);
    expect(stored()).toMatchObject({ version: 'v2', texts: { arrivals: ['Da ist {guest}!'] } });

    reply = json({ changed: false, version: 'v2' });
    expect(await fetchVisitTexts()).toEqual({ status: 'current', version: 'v2' });
    expect(urls[1]).toMatch(/\/api\/texts\/visit\?version=v2$/);
  });

  it('unchanged texts under a new version keep the old lines with the new version', async () => {
    shell.storage.setItem(VISIT_TEXTS_KEY, JSON.stringify({ version: 'v1', texts: { arrivals: ['Alt'] } }));
    reply = json({ changed: false, version: 'v3' });
    expect(await fetchVisitTexts()).toEqual({ status: 'current', version: 'v3' });
    expect(stored()).toMatchObject({ version: 'v3', texts: { arrivals: ['Alt'] } });
  });

  it('a failed request keeps the cache and reports the cached version', async () => {
    shell.storage.setItem(VISIT_TEXTS_KEY, JSON.stringify({ version: 'v1', texts: { arrivals: ['Alt'] } }));
    reply = json({ error: 'kaputt' }, 500);
    expect(await fetchVisitTexts()).toEqual({ status: 'error', version: 'v1' });
    expect(stored().version).toBe('v1');
  });

  it('calls while a request runs share it', async () => {
    let release: (r: Response) => void = () => undefined;
    reply = () => new Promise((ok) => (release = ok));
    const first = fetchVisitTexts();
    const second = fetchVisitTexts();
    expect(second).toBe(first);
    release(new Response(JSON.stringify({ changed: false, version: 'v1' })));
    await first;
    expect(urls).toHaveLength(1);
    reply = json({ changed: false, version: 'v1' });
    await fetchVisitTexts();
    expect(urls).toHaveLength(2);
  });
});

describe('pickVisitText', () => {
  it('fills given values once and leaves the others as written', () => {
    expect(pickVisitText('guest_likes')).toBe('Hier sind +{likes} Likes für dich! ♥');
    expect(pickVisitText('guest_likes', { likes: 0 })).toBe('Hier sind +0 Likes für dich! ♥');
    shell.storage.setItem(
      VISIT_TEXTS_KEY,
      JSON.stringify({ version: 'v', texts: { guest_custom_message: ['{host}: {message} {other} {message}'] } }),
    );
    forgetVisitTextsCache();
    expect(pickVisitText('guest_custom_message', { host: 'Mia', message: '{host} <b>x</b>' })).toBe(
      'Mia: {host} <b>x</b> {other} {host} <b>x</b>',
    );
  });

  it('picks uniformly among the stored lines', () => {
    shell.storage.setItem(VISIT_TEXTS_KEY, JSON.stringify({ version: 'v', texts: { departures: ['a', 'b', 'c'] } }));
    const random = vi.spyOn(Math, 'random');
    const picks = [0, 0.34, 0.99].map((r) => {
      random.mockReturnValueOnce(r);
      return pickVisitText('departures');
    });
    expect(picks).toEqual(['a', 'b', 'c']);
    random.mockRestore();
  });
});
