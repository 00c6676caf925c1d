// The game-server client against a scripted fetch: URL joining, headers, the
// token rule, the time-out and the error forms.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  api,
  apiRequest,
  ApiError,
  CONNECTION_FAILED_MESSAGE,
  REQUEST_ABORTED_MESSAGE,
  SERVER_TIMEOUT_MESSAGE,
  ServerUnreachableError,
} from '../../../pages/src/shared/apiClient';
import { installFakes, removeFakes, type FakeShell } from './fakes';

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
}

let shell: FakeShell;
let sent: Sent[];
let answer: () => Promise<Response>;

beforeEach(() => {
  shell = installFakes();
  sent = [];
  answer = () => Promise.resolve(new Response('{"ok":true}', { status: 200 }));
  vi.stubGlobal('fetch', (url: string, init: RequestInit) => {
    sent.push({
      url,
      method: init.method ?? 'GET',
      headers: { ...(init.headers as Record<string, string>) },
      body: init.body as string | undefined,
    });
    return answer();
  });
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  removeFakes();
});

const signIn = (runToken: string) =>
  shell.storage.setItem('vesk_run_auth_v1', JSON.stringify({ runId: 'r', runToken, recoverySecret: '', obsReadToken: '' }));
const setBase = (apiBaseUrl: string) => shell.storage.setItem('vesk_app_config_v1', JSON.stringify({ apiBaseUrl }));

describe('requests', () => {
  it('joins the base address and the path with nothing between', async () => {
    setBase('http://game.example:8095///');
    await api.getRanking();
    expect(sent[0].url).toBe('http://game.example:8095/api/ranking');
    expect(sent[0].method).toBe('GET');
    expect(sent[0].headers).toEqual({});
  });

  it('sends JSON bodies with Content-Type and the bearer token', async () => {
    signIn('tok-1');
    await api.action('like');
    expect(sent[0]).toEqual({
      url: 'http://127.0.0.1:8095/api/runs/action',
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok-1' },
      body: '{"type":"like"}',
    });
  });

  it('sends a care action\'s id after its type', async () => {
    signIn('tok-1');
    await api.action('sub', '1767225600000-k3x9a');
    expect(sent[0].body).toBe('{"type":"sub","id":"1767225600000-k3x9a"}');
  });

  it.each([null, ''])('fails without status and sends nothing when the token is %j', async (token) => {
    if (token !== null) signIn(token);
    const err = await api.getMe().catch((e: unknown) => e);
    expect(err).toBeInstanceOf(Error);
    expect((err as Error).message).toBe('Kein run_token vorhanden');
    expect((err as { status?: number }).status).toBeUndefined();
    expect(sent).toHaveLength(0);
  });

  it('encodes path parts and the version query', async () => {
    await api.visitPub('PUB-A/B C');
    await api.getVisitTexts('');
    await api.getVisitTexts('v 2&x');
    await api.sendMailbox('PUB-1?', 'like');
    expect(sent.map((s) => s.url.replace('http://127.0.0.1:8095', ''))).toEqual([
      '/api/visit/PUB-A%2FB%20C',
      '/api/texts/visit',
      '/api/texts/visit?version=v%202%26x',
      '/api/mailbox/PUB-1%3F',
    ]);
    expect(sent[3].body).toBe('{"kind":"like","payload":"","sender_label":""}');
    expect(sent[3].headers.Authorization).toBeUndefined();
  });

  it('builds the send-visit body from what is given', async () => {
    signIn('t');
    await api.sendFriendVisit('all', '  hallo  ', 'cozy');
    await api.sendFriendVisit('', '   ', '');
    expect(sent[0].body).toBe('{"friend_run_id":"all","message":"hallo","duration_preset":"cozy"}');
    expect(sent[1].body).toBeUndefined();
    expect(sent[1].headers['Content-Type']).toBeUndefined();
  });
});

describe('replies', () => {
  it.each([
    ['', {}],
    ['not json', {}],
    ['[1,2]', {}],
    ['"text"', {}],
    ['{"a":1}', { a: 1 }],
  ])('a 200 reply %j resolves with %j', async (text, expected) => {
    answer = () => Promise.resolve(new Response(text, { status: 200 }));
    await expect(apiRequest('/api/ranking')).resolves.toEqual(expected);
  });

  it.each([
    [404, 'Not found', 'HTTP 404', {}],
    [500, '{"error":""}', 'HTTP 500', { error: '' }],
    [409, '{"error":"Unterwegs","away_seconds_left":42}', 'Unterwegs', { error: 'Unterwegs', away_seconds_left: 42 }],
    [429, '[]', 'HTTP 429', {}],
  ])('status %d with %j throws an ApiError', async (status, text, message, body) => {
    answer = () => Promise.resolve(new Response(text, { status }));
    const err = (await apiRequest('/api/x').catch((e: unknown) => e)) as ApiError;
    expect(err).toBeInstanceOf(ApiError);
    expect(err.message).toBe(message);
    expect(err.status).toBe(status);
    expect(err.body).toEqual(body);
  });

  // The engines' own texts (Chromium's, WebKit's) are English; the pages show German.
  it.each([
    ['Chromium without connection', new TypeError('Failed to fetch'), CONNECTION_FAILED_MESSAGE],
    ['WebKit without connection', new TypeError('Load failed'), CONNECTION_FAILED_MESSAGE],
    ['an abort by the caller', new DOMException('The operation was aborted.', 'AbortError'), REQUEST_ABORTED_MESSAGE],
  ])('%s fails without status, in German, with the engine\'s error as cause', async (_case, failure, message) => {
    answer = () => Promise.reject(failure);
    const err = (await apiRequest('/api/x').catch((e: unknown) => e)) as ServerUnreachableError & { status?: number };
    expect(err).toBeInstanceOf(ServerUnreachableError);
    expect(err).not.toBeInstanceOf(ApiError);
    expect(err.message).toBe(message);
    expect(err.status).toBeUndefined();
    expect(err.cause).toBe(failure);
  });

  it('aborts a request that gets no answer within 4000 ms', async () => {
    let signal: AbortSignal | undefined;
    vi.stubGlobal('fetch', (_url: string, init: RequestInit) => {
      signal = init.signal ?? undefined;
      return new Promise((_ok, fail) => signal?.addEventListener('abort', () => fail(signal?.reason)));
    });
    const started = Date.now();
    const err = (await apiRequest('/api/x').catch((e: unknown) => e)) as Error & { status?: number };
    const waited = Date.now() - started;
    expect(err).toBeInstanceOf(ServerUnreachableError);
    expect(err.message).toBe(SERVER_TIMEOUT_MESSAGE);
    expect((err.cause as Error).name).toBe('TimeoutError');
    expect(err.status).toBeUndefined();
    expect(waited).toBeGreaterThanOrEqual(3900);
  }, 10_000);
});
