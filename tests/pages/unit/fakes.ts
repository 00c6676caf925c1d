// In-memory localStorage and a scripted shell bridge for page-logic tests in Node.
import { vi } from 'vitest';

export class MemoryStorage {
  private map = new Map<string, string>();
  get length(): number {
    return this.map.size;
  }
  getItem(key: string): string | null {
    return this.map.has(key) ? (this.map.get(key) as string) : null;
  }
  setItem(key: string, value: string): void {
    this.map.set(key, String(value));
  }
  removeItem(key: string): void {
    this.map.delete(key);
  }
  clear(): void {
    this.map.clear();
  }
  key(index: number): string | null {
    return [...this.map.keys()][index] ?? null;
  }
  keys(): string[] {
    return [...this.map.keys()];
  }
}

export interface FakeShell {
  storage: MemoryStorage;
  invoke: ReturnType<typeof vi.fn>;
  calls(cmd: string): Record<string, unknown>[];
}

/** Installs a fresh storage and a shell whose commands answer from `replies`. */
export function installFakes(replies: Record<string, unknown> = {}): FakeShell {
  const storage = new MemoryStorage();
  const invoke = vi.fn((cmd: string) =>
    cmd in replies ? Promise.resolve(replies[cmd]) : Promise.resolve(null),
  );
  const g = globalThis as unknown as Record<string, unknown>;
  g.localStorage = storage;
  g.window = {
    __vesk: {
      invoke,
      listen: () => Promise.resolve(() => undefined),
      emit: () => Promise.resolve(),
      appVersion: () => Promise.resolve('0'),
    },
  };
  return {
    storage,
    invoke,
    calls: (cmd) =>
      invoke.mock.calls.filter((c) => c[0] === cmd).map((c) => (c as unknown[])[1] as Record<string, unknown>),
  };
}

export function removeFakes(): void {
  const g = globalThis as unknown as Record<string, unknown>;
  delete g.localStorage;
  delete g.window;
}
