// The pages' settings record, sign-in record and display caches in local
// storage, mirrored to the native store. Both pages import this module; each
// page has its own save timer, the storage itself is shared.
//   const cfg = saveConfig({ ...loadConfig(), scale: 1.2 });
import { invoke } from './bridge';
import type { FriendSnapshot, Run } from './apiTypes';
import { switchDefaults, type SwitchSettings } from './switches';

export const DEFAULT_API_BASE_URL = 'http://127.0.0.1:8095';
/** Earlier base addresses (lower case) that are replaced by the default. */
export const LEGACY_API_BASE_URLS: ReadonlySet<string> = new Set([DEFAULT_API_BASE_URL.toLowerCase()]);

export const CONFIG_KEY = 'vesk_app_config_v1';
export const AUTH_KEY = 'vesk_run_auth_v1';
export const LAST_RUN_KEY = 'vesk_last_run_v1';
export const FRIENDS_KEY = 'vesk_last_friends_v1';

const CONFIG_SAVE_DELAY_MS = 150;

export interface ObsProfile {
  showNameLevel: boolean;
  showGuests: boolean;
  permanentGuests: boolean;
  showMailboxLikes: boolean;
  showMailboxText: boolean;
}

export interface ObsProfiles {
  ingame: ObsProfile;
  chat: ObsProfile;
}

/** The switches' members (ghostMode, walkEnabled, sleepMode, hideGuests, muted) come from their table. */
export interface AppConfig extends SwitchSettings {
  apiBaseUrl: string;
  obsLocalPort: number;
  defaultPackId: string;
  heartbeatIntervalMs: number;
  friendsRefreshMs: number;
  visitPollMs: number;
  obsProfiles: ObsProfiles;
  dockEdge: string;
  targetMonitor: string;
  upsideDown: boolean;
  posXPercent: number;
  offsetY: number;
  scale: number;
  opacity: number;
  ghostOpacity: number;
  /** Epoch ms of the page save that wrote this record; orders local and native copies. */
  savedAtMs?: number;
  [extra: string]: unknown;
}

export interface RunAuth {
  runId: string;
  runToken: string;
  recoverySecret: string;
  obsReadToken: string;
}

export interface FriendsCache {
  runId: string;
  guests: FriendSnapshot[];
}

/** Periods of the overlay's loops: default and the least value accepted. */
const PERIOD_RULES = {
  heartbeatIntervalMs: { fallback: 60000, floor: 5000 },
  friendsRefreshMs: { fallback: 180000, floor: 10000 },
  visitPollMs: { fallback: 6000, floor: 1000 },
} as const;
type PeriodKey = keyof typeof PERIOD_RULES;

let configSaveTimer: ReturnType<typeof setTimeout> | null = null;

export function defaultObsProfiles(): ObsProfiles {
  return {
    ingame: {
      showNameLevel: false,
      showGuests: false,
      permanentGuests: false,
      showMailboxLikes: false,
      showMailboxText: false,
    },
    chat: {
      showNameLevel: true,
      showGuests: true,
      permanentGuests: false,
      showMailboxLikes: true,
      showMailboxText: false,
    },
  };
}

export function defaultConfig(): AppConfig {
  return {
    apiBaseUrl: DEFAULT_API_BASE_URL,
    obsLocalPort: 4815,
    defaultPackId: 'alpha-chibi',
    heartbeatIntervalMs: PERIOD_RULES.heartbeatIntervalMs.fallback,
    friendsRefreshMs: PERIOD_RULES.friendsRefreshMs.fallback,
    visitPollMs: PERIOD_RULES.visitPollMs.fallback,
    obsProfiles: defaultObsProfiles(),
    ...switchDefaults(),
    dockEdge: 'bottom',
    targetMonitor: 'primary',
    upsideDown: false,
    posXPercent: 95,
    offsetY: 0,
    scale: 1,
    opacity: 1,
    ghostOpacity: 0.35,
  };
}

function stripAddress(value: unknown): string {
  const text = typeof value === 'string' ? value : value == null ? '' : String(value);
  return text.trim().replace(/\/+$/, '');
}

export function normalizeApiBaseUrl(value: unknown): string {
  const text = stripAddress(value);
  if (!text || LEGACY_API_BASE_URLS.has(text.toLowerCase())) return DEFAULT_API_BASE_URL;
  return text;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function mergeProfiles(stored: unknown): ObsProfiles {
  const defaults = defaultObsProfiles();
  const src = isRecord(stored) ? stored : {};
  const pick = (name: 'ingame' | 'chat'): ObsProfile => {
    const own = src[name];
    return isRecord(own) ? ({ ...defaults[name], ...own } as ObsProfile) : defaults[name];
  };
  return { ingame: pick('ingame'), chat: pick('chat') };
}

/** An overlay period from the record, or its default when it is not a usable number. */
function sanePeriod(value: unknown, key: PeriodKey): number {
  const rule = PERIOD_RULES[key];
  return typeof value === 'number' && Number.isFinite(value) && value >= rule.floor ? value : rule.fallback;
}

function sanePeriods(config: AppConfig): void {
  for (const key of Object.keys(PERIOD_RULES) as PeriodKey[]) config[key] = sanePeriod(config[key], key);
}

export function mergeConfig(stored: unknown): AppConfig {
  const src = isRecord(stored) ? stored : {};
  const merged = { ...defaultConfig(), ...src } as AppConfig;
  merged.apiBaseUrl = normalizeApiBaseUrl(src.apiBaseUrl);
  merged.obsProfiles = mergeProfiles(src.obsProfiles);
  sanePeriods(merged);
  return merged;
}

function readText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function loadConfig(): AppConfig {
  try {
    const text = readText(CONFIG_KEY);
    if (!text) return defaultConfig();
    const parsed: unknown = JSON.parse(text);
    if (parsed === null) return defaultConfig();
    return mergeConfig(parsed);
  } catch {
    return defaultConfig();
  }
}

/** The page script's number conversion (Number()), as the settings rules use it. */
function toNumber(value: unknown): number {
  if (value === undefined) return NaN;
  return Number(value);
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

function normalizeForSave(config: AppConfig, savedAtMs: number): AppConfig {
  const posX = toNumber(config.posXPercent);
  const offset = toNumber(config.offsetY);
  const scale = toNumber(config.scale);
  const opacity = toNumber(config.opacity);
  const ghost = toNumber(config.ghostOpacity);
  const monitor = typeof config.targetMonitor === 'string' ? config.targetMonitor.trim() : '';
  const record: AppConfig = {
    ...config,
    apiBaseUrl: normalizeApiBaseUrl(config.apiBaseUrl),
    targetMonitor: monitor || 'primary',
    posXPercent: clamp(Number.isNaN(posX) ? 0 : posX, 0, 100),
    offsetY: clamp(Number.isNaN(offset) ? 0 : Math.floor(offset + 0.5), 0, 400),
    scale: clamp(Number.isNaN(scale) || scale === 0 ? 1 : scale, 0.5, 1.5),
    opacity: clamp(Number.isNaN(opacity) || opacity === 0 ? 1 : opacity, 0.15, 1),
    ghostOpacity: clamp(Number.isNaN(ghost) || ghost === 0 ? 0.35 : ghost, 0.1, 1),
    obsProfiles: mergeProfiles(config.obsProfiles),
    savedAtMs,
  };
  sanePeriods(record);
  return record;
}

function sendConfigToNative(config: AppConfig): void {
  invoke('save_config_store', { configJson: JSON.stringify(config) }).catch(() => undefined);
}

/** Stores the whole record at once and mirrors it to the native store 150 ms after the last save. */
export function saveConfig(config: AppConfig): AppConfig {
  const record = normalizeForSave(config, Date.now());
  localStorage.setItem(CONFIG_KEY, JSON.stringify(record));
  if (configSaveTimer !== null) clearTimeout(configSaveTimer);
  configSaveTimer = setTimeout(() => {
    configSaveTimer = null;
    sendConfigToNative(loadConfig());
  }, CONFIG_SAVE_DELAY_MS);
  return record;
}

export function loadAuth(): RunAuth | null {
  try {
    const text = readText(AUTH_KEY);
    if (!text) return null;
    const parsed: unknown = JSON.parse(text);
    return (parsed ?? null) as RunAuth | null;
  } catch {
    return null;
  }
}

export function saveAuth(record: RunAuth | null): void {
  if (record) {
    localStorage.setItem(AUTH_KEY, JSON.stringify(record));
  } else {
    localStorage.removeItem(AUTH_KEY);
    saveLastRun(null);
    saveFriendsCache(null);
  }
  invoke('save_auth_store', { authJson: record ? JSON.stringify(record) : null }).catch(() => undefined);
}

export function loadLastRun(runId?: string | null): Run | null {
  try {
    const text = readText(LAST_RUN_KEY);
    if (!text) return null;
    const parsed = JSON.parse(text) as Run | null;
    if (!isRecord(parsed) || !parsed.run_id) return null;
    if (runId && runId !== parsed.run_id) return null;
    return parsed;
  } catch {
    return null;
  }
}

export function saveLastRun(run: Run | null): void {
  try {
    if (run) localStorage.setItem(LAST_RUN_KEY, JSON.stringify(run));
    else localStorage.removeItem(LAST_RUN_KEY);
  } catch {
    // the cache is only for display
  }
}

export function loadFriendsCache(runId?: string | null): FriendSnapshot[] {
  try {
    const text = readText(FRIENDS_KEY);
    if (!text) return [];
    const parsed = JSON.parse(text) as Partial<FriendsCache> | null;
    if (!isRecord(parsed) || !Array.isArray(parsed.guests)) return [];
    if (runId && parsed.runId && parsed.runId !== runId) return [];
    return parsed.guests;
  } catch {
    return [];
  }
}

export function saveFriendsCache(guests: FriendSnapshot[] | null, runId?: string | null): void {
  try {
    if (guests) {
      const cache: FriendsCache = { runId: runId ?? '', guests };
      localStorage.setItem(FRIENDS_KEY, JSON.stringify(cache));
    } else {
      localStorage.removeItem(FRIENDS_KEY);
    }
  } catch {
    // the cache is only for display
  }
}

function isEmptyMember(value: unknown): boolean {
  return value === null || value === undefined || value === false || value === 0 || value === '';
}

function savedAt(record: unknown): number {
  const stamp = isRecord(record) ? record.savedAtMs : undefined;
  return typeof stamp === 'number' && Number.isFinite(stamp) ? stamp : 0;
}

/** Whether local storage holds a config saved later than the native copy (a native save still pending, or lost). */
function localConfigIsNewer(nativeConfig: unknown): boolean {
  try {
    const text = readText(CONFIG_KEY);
    if (!text) return false;
    return savedAt(JSON.parse(text)) > savedAt(nativeConfig);
  } catch {
    return false;
  }
}

/** Copies the native store into local storage; never rejects. */
export async function syncLocalStore(): Promise<void> {
  try {
    const reply = await invoke('load_local_store');
    if (!reply) return;
    const parsed: unknown = JSON.parse(reply);
    if (!isRecord(parsed)) return;
    if (!isEmptyMember(parsed.config)) {
      if (localConfigIsNewer(parsed.config)) {
        // The native copy is older than what this origin saved last; keep ours
        // and bring the native store up to date instead.
        sendConfigToNative(loadConfig());
      } else {
        const merged = mergeConfig(parsed.config);
        localStorage.setItem(CONFIG_KEY, JSON.stringify(merged));
        const storedAddress = stripAddress(isRecord(parsed.config) ? parsed.config.apiBaseUrl : undefined);
        if (storedAddress !== merged.apiBaseUrl) sendConfigToNative(merged);
      }
    }
    if ('auth' in parsed) {
      if (!isEmptyMember(parsed.auth)) {
        localStorage.setItem(AUTH_KEY, JSON.stringify(parsed.auth));
      } else {
        localStorage.removeItem(AUTH_KEY);
        saveLastRun(null);
        saveFriendsCache(null);
      }
    }
  } catch {
    // the next start or run-changed syncs again
  }
}
