// Page-side wrappers of the shell's page interface. The shell injects
// `window.__vesk` before any page script runs; pages never touch it directly.

export type Unlisten = () => void;

/** A release the update service offers. */
export interface UpdateInfo {
  current_version: string;
  version: string;
  notes: string;
}

/** A rectangle as left, top, right, bottom in physical desktop pixels. */
export type DesktopRect = [number, number, number, number];

/** One monitor as `get_monitors` lists it. */
export interface MonitorEntry {
  device_name: string;
  is_primary: boolean;
  width: number;
  height: number;
  /** The monitor without the taskbar and docked bars. */
  work_rect: DesktopRect;
  monitor_rect: DesktopRect;
}

/** One rectangle of the overlay window that catches the mouse, in physical pixels. */
export interface HitRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The overlay's click-through state as `get_hit_debug` reports it. */
export interface HitDebugInfo {
  ghost_mode?: boolean;
  hit_rects?: HitRect[];
  ignore_cursor?: boolean | null;
  main_window?: {
    cursor?: [number, number] | null;
    dpr?: number | null;
    pos?: [number, number] | null;
    scale?: number | null;
    size?: [number, number] | null;
  } | null;
}

type NoArgs = Record<string, never>;

/**
 * The native commands: each name with its arguments and its reply. The shell
 * answers a command without a reply of its own with null.
 */
export interface Commands {
  /** The native store as JSON text. */
  load_local_store: { args: NoArgs; reply: string };
  save_config_store: { args: { configJson: string }; reply: null };
  /** null removes the sign-in record. */
  save_auth_store: { args: { authJson: string | null }; reply: null };
  append_diag_log: { args: { msg: string }; reply: null };
  get_autostart: { args: NoArgs; reply: boolean };
  /** Replies the state it was given. */
  set_autostart: { args: { enabled: boolean }; reply: boolean };
  open_hub_window: { args: NoArgs; reply: null };
  get_monitors: { args: NoArgs; reply: MonitorEntry[] };
  set_overlay_layout: {
    args: { dockEdge: string; offsetY: number; dpr?: number; targetMonitor?: string };
    reply: null;
  };
  set_hit_rects: { args: { rects: HitRect[] }; reply: null };
  set_dragging: { args: { active: boolean }; reply: null };
  set_ghost_mode: { args: { enabled: boolean }; reply: null };
  get_hit_debug: { args: NoArgs; reply: HitDebugInfo };
  /** The browser-source state document as JSON text. */
  update_obs_state: { args: { payload: string }; reply: null };
  /** null when no newer release is offered. */
  check_app_update: { args: { apiBaseUrl: string }; reply: UpdateInfo | null };
  install_app_update: { args: { apiBaseUrl: string }; reply: boolean };
}

export type CommandName = keyof Commands;

/** A command's arguments: none to pass for a command that takes none. */
type CommandArgs<C extends CommandName> = Commands[C]['args'] extends NoArgs ? [] : [args: Commands[C]['args']];

/** `window.__vesk`, as the shell's bridge script (src/bridge/pageBridge.ts) defines it. */
export interface ShellBridge {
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
export function invoke<C extends CommandName>(cmd: C, ...args: CommandArgs<C>): Promise<Commands[C]['reply']> {
  try {
    return bridge().invoke(cmd, args[0] ?? {}) as Promise<Commands[C]['reply']>;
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
