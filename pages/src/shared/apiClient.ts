// The game-server client: one request routine and one operation per endpoint.
// Holds no state; the address and the token are read from storage per call.
//   const run = await api.getMe();
import type {
  ActionResult,
  ActionType,
  FriendSnapshot,
  FriendVisitResult,
  HallOfFameEntry,
  HeartbeatResult,
  IncomingVisit,
  MailboxCollectResult,
  MailboxItem,
  NewRun,
  PrivacySettings,
  PublicVisit,
  RankingEntry,
  Run,
  VisitTextsReply,
} from './apiTypes';
import type { EquippedItem } from './packTypes';
import { loadAuth, loadConfig } from './store';

export const API_TIMEOUT_MS = 4000;
export const NO_TOKEN_MESSAGE = 'Kein run_token vorhanden';
export const CONNECTION_FAILED_MESSAGE = 'Keine Verbindung zum Server';
export const SERVER_TIMEOUT_MESSAGE = 'Der Server antwortet nicht (Zeitüberschreitung)';
export const REQUEST_ABORTED_MESSAGE = 'Anfrage abgebrochen';

/** What a request throws when the server answered with a status outside 200..299. */
export class ApiError extends Error {
  readonly status: number;
  readonly body: Record<string, unknown>;

  constructor(status: number, body: Record<string, unknown>) {
    const text = body.error;
    super(typeof text === 'string' && text !== '' ? text : `HTTP ${status}`);
    this.name = 'ApiError';
    this.status = status;
    this.body = body;
  }
}

/**
 * What a request throws when no answer came: no connection, the time-out or
 * the caller's abort. It has no status, like every failure that means the
 * server cannot be reached; its message is German (the engine's own text
 * stays in `cause`).
 */
export class ServerUnreachableError extends Error {
  constructor(message: string, cause: unknown) {
    super(message, { cause });
    this.name = 'ServerUnreachableError';
  }
}

function unreachable(err: unknown): ServerUnreachableError {
  const name = err instanceof Error || err instanceof DOMException ? err.name : '';
  if (name === 'TimeoutError') return new ServerUnreachableError(SERVER_TIMEOUT_MESSAGE, err);
  if (name === 'AbortError') return new ServerUnreachableError(REQUEST_ABORTED_MESSAGE, err);
  return new ServerUnreachableError(CONNECTION_FAILED_MESSAGE, err);
}

export interface RequestOptions {
  method?: string;
  body?: string;
  headers?: Record<string, string>;
  signal?: AbortSignal;
}

async function readJsonObject(response: Response): Promise<Record<string, unknown>> {
  try {
    const text = await response.text();
    if (!text) return {};
    const parsed: unknown = JSON.parse(text);
    // Every reply is meant to be an object; anything else reads as an empty one.
    return typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)
      ? (parsed as Record<string, unknown>)
      : {};
  } catch {
    return {};
  }
}

/**
 * Sends one request to the configured game server; rejects with ApiError, or
 * without status: ServerUnreachableError, or the missing-token error.
 */
export async function apiRequest<T = Record<string, unknown>>(
  path: string,
  options: RequestOptions = {},
  withToken = false,
): Promise<T> {
  const base = loadConfig().apiBaseUrl;
  const headers: Record<string, string> = { ...(options.headers ?? {}) };
  if (options.body !== undefined && !Object.keys(headers).some((h) => h.toLowerCase() === 'content-type')) {
    headers['Content-Type'] = 'application/json';
  }
  if (withToken) {
    const auth = loadAuth();
    if (!auth || !auth.runToken) throw new Error(NO_TOKEN_MESSAGE);
    headers.Authorization = `Bearer ${auth.runToken}`;
  }
  const init: RequestInit = {
    method: options.method ?? 'GET',
    headers,
    signal: options.signal ?? AbortSignal.timeout(API_TIMEOUT_MS),
    // Game-server replies are per token and per moment: never from the HTTP
    // cache (the engine may keep a 410 and hand it to the next run's token).
    cache: 'no-store',
  };
  if (options.body !== undefined) init.body = options.body;
  let response: Response;
  try {
    response = await fetch(base + path, init);
  } catch (err) {
    throw unreachable(err);
  }
  const body = await readJsonObject(response);
  if (response.status >= 200 && response.status <= 299) return body as T;
  throw new ApiError(response.status, body);
}

const enc = encodeURIComponent;

function post<T>(path: string, body?: Record<string, unknown>, withToken = true): Promise<T> {
  return apiRequest<T>(path, { method: 'POST', body: body ? JSON.stringify(body) : undefined }, withToken);
}

function patch<T>(path: string, body: Record<string, unknown>): Promise<T> {
  return apiRequest<T>(path, { method: 'PATCH', body: JSON.stringify(body) }, true);
}

export const api = {
  createRun: () => post<NewRun>('/api/runs', undefined, false),
  getMe: () => apiRequest<Run>('/api/runs/me', {}, true),
  updatePetName: (name: string) => patch<{ pet_name: string | null }>('/api/runs/name', { pet_name: name }),
  updateItems: (items: EquippedItem[]) =>
    patch<{ equipped_items: EquippedItem[] }>('/api/runs/items', { items }),
  heartbeat: () => post<HeartbeatResult>('/api/runs/heartbeat'),
  /** The action with its id (actionId.ts); without one, as an older page sent it. */
  action: (type: ActionType, id?: string) =>
    post<ActionResult>('/api/runs/action', id === undefined ? { type } : { type, id }),
  recover: (recoverySecret: string) =>
    post<{ run_id: string; run_token: string }>('/api/runs/recover', { recovery_secret: recoverySecret }, false),
  killRun: () => post<Record<string, unknown>>('/api/runs/kill'),
  updatePrivacy: (privacy: PrivacySettings) =>
    patch<Record<string, unknown>>('/api/runs/privacy', { ...privacy }),
  rotateCode: (target: 'pub' | 'friend') => post<{ new_code: string }>('/api/runs/codes/rotate', { target }),
  visitPub: (code: string) => apiRequest<PublicVisit>(`/api/visit/${enc(code)}`),
  sendMailbox: (pubCode: string, kind: string, payload = '', senderLabel = '') =>
    post<Record<string, unknown>>(
      `/api/mailbox/${enc(pubCode)}`,
      { kind, payload, sender_label: senderLabel },
      false,
    ),
  getMailbox: () => apiRequest<{ items: MailboxItem[] }>('/api/mailbox', {}, true),
  collectMailbox: () => post<MailboxCollectResult>('/api/mailbox/collect'),
  connectFriend: (friendCode: string) =>
    post<Record<string, unknown>>('/api/friends/connect', { friend_code: friendCode }),
  removeFriend: (runId: string) =>
    apiRequest<Record<string, unknown>>(`/api/friends/${enc(runId)}`, { method: 'DELETE' }, true),
  getFriendSnapshots: () => apiRequest<{ guests: FriendSnapshot[] }>('/api/friends/snapshots', {}, true),
  sendFriendVisit: (friendRunId?: string, message?: string, durationPreset?: string) => {
    const body: Record<string, unknown> = {};
    if (friendRunId) body.friend_run_id = friendRunId;
    if (message && message.trim()) body.message = message.trim();
    if (durationPreset) body.duration_preset = durationPreset;
    return post<FriendVisitResult>('/api/friends/send-visit', Object.keys(body).length ? body : undefined);
  },
  claimIncomingVisit: () => post<{ visit: IncomingVisit | null }>('/api/friends/visit/claim'),
  getVisitTexts: (version?: string) =>
    apiRequest<VisitTextsReply>(version ? `/api/texts/visit?version=${enc(version)}` : '/api/texts/visit'),
  getRanking: () => apiRequest<{ entries: RankingEntry[] }>('/api/ranking'),
  getHallOfFame: () => apiRequest<{ entries: HallOfFameEntry[] }>('/api/hall-of-fame'),
};
