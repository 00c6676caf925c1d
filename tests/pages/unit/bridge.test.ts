// The page-side bridge wrappers pass calls to the shell and turn a missing
// shell into a rejected promise instead of an exception.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { emit, getVersion, invoke, listen } from '../../../pages/src/shared/bridge';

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
