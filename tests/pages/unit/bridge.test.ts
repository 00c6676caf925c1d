// The page-side bridge wrappers pass calls to the shell and turn a missing
// shell into a rejected promise instead of an exception; the pages' command
// map names the same commands as the native command table.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { emit, getVersion, invoke, listen, type CommandName } from '../../../pages/src/shared/bridge';

type Win = { __vesk?: unknown };
const g = globalThis as unknown as { window?: Win };

afterEach(() => {
  delete g.window;
});

describe('bridge', () => {
  it('rejects every call with a German text when no shell is present', async () => {
    g.window = {};
    await expect(invoke('load_local_store')).rejects.toThrow('Shell-Schnittstelle nicht verfügbar');
    await expect(listen('x', () => undefined)).rejects.toThrow();
    await expect(emit('x')).rejects.toThrow();
    await expect(getVersion()).rejects.toThrow();
  });

  it('forwards commands with their arguments and passes the reply through', async () => {
    const shell = {
      invoke: vi.fn(() => Promise.resolve({ ok: 1 })),
      listen: vi.fn((_e: string, h: (p: unknown) => void) => {
        h({ enabled: true });
        return Promise.resolve(() => undefined);
      }),
      emit: vi.fn(() => Promise.resolve()),
      appVersion: vi.fn(() => Promise.resolve('0.1.21')),
    };
    g.window = { __vesk: shell };
    await expect(invoke('set_dragging', { active: true })).resolves.toEqual({ ok: 1 });
    expect(shell.invoke).toHaveBeenCalledWith('set_dragging', { active: true });
    const seen: unknown[] = [];
    await listen<{ enabled: boolean }>('autostart-updated', (p) => seen.push(p.enabled));
    expect(seen).toEqual([true]);
    await emit('run-changed');
    expect(shell.emit).toHaveBeenCalledWith('run-changed', undefined);
    await expect(getVersion()).resolves.toBe('0.1.21');
  });
});

// Every command of the pages' map, once: the type check refuses a name the map
// lacks and a name of the map left out here.
const mapNames = Object.keys({
  load_local_store: true,
  save_config_store: true,
  save_auth_store: true,
  append_diag_log: true,
  get_autostart: true,
  set_autostart: true,
  open_hub_window: true,
  get_monitors: true,
  set_overlay_layout: true,
  set_hit_rects: true,
  set_dragging: true,
  set_ghost_mode: true,
  get_hit_debug: true,
  update_obs_state: true,
  check_app_update: true,
  install_app_update: true,
} satisfies Record<CommandName, true>);

function nativeCommandTable(): string {
  return readFileSync(
    fileURLToPath(new URL('../../../src/lib/commands/command_table.cpp', import.meta.url)),
    'utf8',
  );
}

describe('the command map', () => {
  it('names exactly the commands of the native command table', () => {
    const nativeNames = [...nativeCommandTable().matchAll(/CommandEntry\{"([a-z_]+)"/g)].map((m) => m[1]);
    expect(nativeNames.length).toBeGreaterThan(0);
    expect(new Set(nativeNames).size).toBe(nativeNames.length);
    expect([...nativeNames].sort()).toEqual([...mapNames].sort());
  });
});
