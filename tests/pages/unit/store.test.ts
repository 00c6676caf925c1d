// The settings store: defaults, clamps on save, the debounced native save,
// the sign-in record and caches, and copying the native store in.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DEFAULT_API_BASE_URL,
  defaultConfig,
  loadAuth,
  loadConfig,
  loadFriendsCache,
  loadLastRun,
  saveAuth,
  saveConfig,
  saveFriendsCache,
  saveLastRun,
  syncLocalStore,
  type AppConfig,
} from '../../../pages/src/shared/store';
import type { Run } from '../../../pages/src/shared/apiTypes';
import { installFakes, removeFakes, type FakeShell } from './fakes';

let shell: FakeShell;
beforeEach(() => {
  shell = installFakes();
});
afterEach(() => {
  vi.useRealTimers();
  removeFakes();
});

const stored = (key: string): unknown => JSON.parse(shell.storage.getItem(key) ?? 'null');
const run = (id: string) => ({ run_id: id, status: 'egg' }) as unknown as Run;

describe('reading with empty or broken storage', () => {
  it('gives defaults, null and empty lists', () => {
    expect(loadConfig()).toEqual(defaultConfig());
    expect(loadAuth()).toBeNull();
    expect(loadLastRun()).toBeNull();
    expect(loadFriendsCache()).toEqual([]);
  });

  it.each(['', '{not json', 'null'])('config text %j gives the defaults', (text) => {
    shell.storage.setItem('vesk_app_config_v1', text);
    expect(loadConfig()).toEqual(defaultConfig());
  });

  it('does not clamp on load but keeps unknown members', () => {
    shell.storage.setItem('vesk_app_config_v1', JSON.stringify({ scale: 3, opacity: 0, extra: 'x' }));
    const cfg = loadConfig();
    expect(cfg.scale).toBe(3);
    expect(cfg.opacity).toBe(0);
    expect(cfg.extra).toBe('x');
  });

  it.each([
    ['heartbeatIntervalMs', 0, 60000],
    ['heartbeatIntervalMs', 'fast', 60000],
    ['heartbeatIntervalMs', 30000, 30000],
    ['friendsRefreshMs', -5, 180000],
    ['friendsRefreshMs', null, 180000],
    ['visitPollMs', 10, 6000],
    ['visitPollMs', 8000, 8000],
  ])('period %s = %j reads as %d', (key, value, expected) => {
    shell.storage.setItem('vesk_app_config_v1', JSON.stringify({ [key]: value }));
    expect(loadConfig()[key]).toBe(expected);
  });

  it('keeps only the two known browser-source profiles, merged over the defaults', () => {
    shell.storage.setItem(
      'vesk_app_config_v1',
      JSON.stringify({ obsProfiles: { ingame: { showGuests: true }, chat: {}, other: { a: 1 } } }),
    );
    const profiles = loadConfig().obsProfiles;
    expect(Object.keys(profiles)).toEqual(['ingame', 'chat']);
    expect(profiles.ingame.showGuests).toBe(true);
    expect(profiles.ingame.showNameLevel).toBe(false);
    expect(profiles.chat).toEqual(defaultConfig().obsProfiles.chat);
  });
});

describe('saveConfig', () => {
  const save = (changes: Partial<AppConfig>) => saveConfig({ ...loadConfig(), ...changes } as AppConfig);

  it.each([
    [{ offsetY: 401.5 }, 'offsetY', 400],
    [{ offsetY: 12.5 }, 'offsetY', 13],
    [{ offsetY: -3 }, 'offsetY', 0],
    [{ offsetY: 'abc' }, 'offsetY', 0],
    [{ posXPercent: 57.25 }, 'posXPercent', 57.25],
    [{ posXPercent: 140 }, 'posXPercent', 100],
    [{ posXPercent: null }, 'posXPercent', 0],
    [{ scale: 3 }, 'scale', 1.5],
    [{ scale: 0 }, 'scale', 1],
    [{ scale: '0.2' }, 'scale', 0.5],
    [{ opacity: 0 }, 'opacity', 1],
    [{ opacity: 0.05 }, 'opacity', 0.15],
    [{ ghostOpacity: 0 }, 'ghostOpacity', 0.35],
    [{ ghostOpacity: 0.01 }, 'ghostOpacity', 0.1],
    [{ targetMonitor: '   ' }, 'targetMonitor', 'primary'],
    [{ targetMonitor: ' \\\\.\\DISPLAY2 ' }, 'targetMonitor', '\\\\.\\DISPLAY2'],
    [{ apiBaseUrl: '  http://game.example:8095/// ' }, 'apiBaseUrl', 'http://game.example:8095'],
    [{ apiBaseUrl: '' }, 'apiBaseUrl', DEFAULT_API_BASE_URL],
    [{ apiBaseUrl: DEFAULT_API_BASE_URL.toUpperCase() }, 'apiBaseUrl', DEFAULT_API_BASE_URL],
  ])('%j stores %s as %j', (changes, key, expected) => {
    const record = save(changes as Partial<AppConfig>);
    expect(record[key]).toBe(expected);
    expect((stored('vesk_app_config_v1') as AppConfig)[key]).toBe(expected);
  });

  it('sends one native save 150 ms after the last of a burst, with what storage holds then', async () => {
    vi.useFakeTimers();
    save({ scale: 0.8 });
    vi.advanceTimersByTime(50);
    save({ scale: 0.9 });
    vi.advanceTimersByTime(50);
    save({ scale: 1.1 });
    vi.advanceTimersByTime(149);
    expect(shell.calls('save_config_store')).toHaveLength(0);
    // a write by the other page in the meantime is what goes out
    const other = { ...loadConfig(), posXPercent: 12 };
    shell.storage.setItem('vesk_app_config_v1', JSON.stringify(other));
    vi.advanceTimersByTime(1);
    const sent = shell.calls('save_config_store');
    expect(sent).toHaveLength(1);
    const cfg = JSON.parse(sent[0].configJson as string) as AppConfig;
    expect(cfg.scale).toBe(1.1);
    expect(cfg.posXPercent).toBe(12);
  });

  it('throws when storage cannot be written and sends nothing', () => {
    vi.useFakeTimers();
    shell.storage.setItem = () => {
      throw new Error('QuotaExceededError');
    };
    expect(() => save({ scale: 1.2 })).toThrow('QuotaExceededError');
    vi.advanceTimersByTime(500);
    expect(shell.calls('save_config_store')).toHaveLength(0);
  });
});

describe('sign-in record and caches', () => {
  const auth = { runId: 'r1', runToken: 't', recoverySecret: 's', obsReadToken: '' };

  it('saveAuth stores and mirrors at once; null removes the three keys', () => {
    saveAuth(auth);
    expect(loadAuth()).toEqual(auth);
    expect(shell.calls('save_auth_store')).toEqual([{ authJson: JSON.stringify(auth) }]);
    saveLastRun(run('r1'));
    saveFriendsCache([], 'r1');
    saveAuth(null);
    expect(shell.storage.keys()).toEqual([]);
    expect(shell.calls('save_auth_store')[1]).toEqual({ authJson: null });
  });

  it('loadLastRun checks the asked run id', () => {
    saveLastRun(run('r1'));
    expect(loadLastRun('r2')).toBeNull();
    expect(loadLastRun('r1')?.run_id).toBe('r1');
    expect(loadLastRun()?.run_id).toBe('r1');
    shell.storage.setItem('vesk_last_run_v1', JSON.stringify({ run_id: '' }));
    expect(loadLastRun()).toBeNull();
  });

  it('loadFriendsCache returns a cache without run id for any run', () => {
    const guests = [{ run_id: 'g' }] as never[];
    saveFriendsCache(guests);
    expect(loadFriendsCache('anything')).toEqual(guests);
    saveFriendsCache(guests, 'r1');
    expect(loadFriendsCache('r2')).toEqual([]);
    expect(loadFriendsCache('r1')).toEqual(guests);
    shell.storage.setItem('vesk_last_friends_v1', JSON.stringify({ runId: '', guests: 'no' }));
    expect(loadFriendsCache()).toEqual([]);
  });
});

describe('syncLocalStore', () => {
  const auth = { runId: 'r1', runToken: 't', recoverySecret: 's', obsReadToken: 'o' };
  function withCaches(): void {
    shell.storage.setItem('vesk_run_auth_v1', JSON.stringify(auth));
    saveLastRun(run('r1'));
    saveFriendsCache([], 'r1');
  }
  function reply(value: unknown): void {
    shell.invoke.mockImplementation((cmd: string) =>
      Promise.resolve(cmd === 'load_local_store' ? (typeof value === 'string' ? value : JSON.stringify(value)) : null),
    );
  }

  it('with "{}" changes nothing', async () => {
    withCaches();
    shell.storage.setItem('vesk_app_config_v1', JSON.stringify({ scale: 0.7 }));
    reply('{}');
    await syncLocalStore();
    expect(shell.storage.keys().sort()).toEqual(
      ['vesk_app_config_v1', 'vesk_last_friends_v1', 'vesk_last_run_v1', 'vesk_run_auth_v1'],
    );
    expect(loadConfig().scale).toBe(0.7);
  });

  it('with auth null removes the record and both caches, without a native call', async () => {
    withCaches();
    reply({ auth: null });
    await syncLocalStore();
    expect(shell.storage.keys()).toEqual([]);
    expect(shell.calls('save_auth_store')).toHaveLength(0);
  });

  it('with an auth record stores it', async () => {
    reply({ auth });
    await syncLocalStore();
    expect(loadAuth()).toEqual(auth);
  });

  it('a config without address is stored with the default and sent back at once', async () => {
    reply({ config: { scale: 1.2 } });
    await syncLocalStore();
    expect(loadConfig().apiBaseUrl).toBe(DEFAULT_API_BASE_URL);
    expect(loadConfig().scale).toBe(1.2);
    const sent = shell.calls('save_config_store');
    expect(sent).toHaveLength(1);
    expect(JSON.parse(sent[0].configJson as string)).toMatchObject({ apiBaseUrl: DEFAULT_API_BASE_URL, scale: 1.2 });
  });

  it('an address that differs only by a trailing "/" sends nothing', async () => {
    reply({ config: { apiBaseUrl: 'http://game.example:8095/' } });
    await syncLocalStore();
    expect(loadConfig().apiBaseUrl).toBe('http://game.example:8095');
    expect(shell.calls('save_config_store')).toHaveLength(0);
  });

  it.each(['not json', ''])('reply %j ends silently', async (text) => {
    shell.storage.setItem('vesk_app_config_v1', JSON.stringify({ scale: 0.7 }));
    reply(text);
    await expect(syncLocalStore()).resolves.toBeUndefined();
    expect(loadConfig().scale).toBe(0.7);
  });

  it('never rejects when the command fails', async () => {
    shell.invoke.mockImplementation(() => Promise.reject(new Error('no')));
    await expect(syncLocalStore()).resolves.toBeUndefined();
  });

  it('does not let the older native record replace a newer save whose native write is pending', async () => {
    vi.useFakeTimers();
    const older = saveConfig({ ...loadConfig(), scale: 0.6 });
    vi.advanceTimersByTime(200);
    vi.setSystemTime(Date.now() + 1000);
    saveConfig({ ...loadConfig(), scale: 1.3 });
    // the native store still holds the older record
    reply({ config: older });
    await syncLocalStore();
    expect(loadConfig().scale).toBe(1.3);
    vi.advanceTimersByTime(200);
    const sent = shell.calls('save_config_store').map((c) => JSON.parse(c.configJson as string) as AppConfig);
    // the first send is the older save itself; everything after it carries the newer record
    expect(sent.map((c) => c.scale)).toEqual([0.6, 1.3, 1.3]);
  });

  it('a native record at least as new as the local one wins', async () => {
    vi.useFakeTimers();
    saveConfig({ ...loadConfig(), scale: 0.6 });
    vi.advanceTimersByTime(200);
    vi.setSystemTime(Date.now() + 1000);
    reply({ config: { ...loadConfig(), scale: 1.4, savedAtMs: Date.now() } });
    await syncLocalStore();
    expect(loadConfig().scale).toBe(1.4);
  });
});
