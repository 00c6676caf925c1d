// Page-side wrappers of the shell's page interface. The shell injects
// `window.__vesk` before any page script runs; pages never touch it directly.

export type Unlisten = () => void;

interface ShellBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
  appVersion(): Promise<string>;
}

declare global {
  interface Window {
    __vesk?: ShellBridge;
  }
}

function bridge(): ShellBridge {
  const b = window.__vesk;
  if (!b) throw new Error('Shell-Schnittstelle nicht verfügbar');
  return b;
}

/** Calls a native command; rejects with the command's error text. */
export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return bridge().invoke(cmd, args) as Promise<T>;
  } catch (err) {
    return Promise.reject(err);
  }
}

/** Listens to an event sent to every window; resolves with the unlisten function. */
export function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  try {
    return bridge().listen(event, (payload) => handler(payload as T));
  } catch (err) {
    return Promise.reject(err);
  }
}

/** Sends an event to every window, this one included. */
export function emit(event: string, payload?: unknown): Promise<void> {
  try {
    return bridge().emit(event, payload);
  } catch (err) {
    return Promise.reject(err);
  }
}

/** The application's version, as the shell reports it. */
export function getVersion(): Promise<string> {
  try {
    return bridge().appVersion();
  } catch (err) {
    return Promise.reject(err);
  }
}
