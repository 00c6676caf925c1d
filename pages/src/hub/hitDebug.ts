// The settings tab's one-line diagnostic of the overlay's click-through state,
// refreshed every second from get_hit_debug while the hub is shown (the hidden
// hub asks nothing: a round trip a second costs the idle app), and at once
// when it shows again.
//   formatHitDebug({ ghost_mode: false, hit_rects: [], ignore_cursor: null, main_window: null });
import { invoke, type HitDebugInfo } from '../shared';
import { byId } from './dom';

const REFRESH_MS = 1000;
let refreshTimer: ReturnType<typeof setInterval> | null = null;
let listeningForShow = false;

function isPair(value: unknown): value is [number, number] {
  return Array.isArray(value) && value.length >= 2;
}

function isNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

function rectText(info: HitDebugInfo): string {
  const first = Array.isArray(info.hit_rects) ? info.hit_rects[0] : undefined;
  if (!first) return 'LEER';
  const r = Math.round;
  return `${r(first.x)},${r(first.y)} (${r(first.width)}×${r(first.height)})`;
}

/** The line for one get_hit_debug reply. */
export function formatHitDebug(info: HitDebugInfo): string {
  const win = info.main_window ?? null;
  const cursor = isPair(win?.cursor) ? `${Math.round(win.cursor[0])},${Math.round(win.cursor[1])}` : '?';
  const pos = isPair(win?.pos) ? `${win.pos[0]},${win.pos[1]}` : '?';
  const size = isPair(win?.size) ? `${win.size[0]}×${win.size[1]}` : '?';
  const scale = isNumber(win?.scale) ? String(win.scale) : '?';
  const dpr = isNumber(win?.dpr) ? win.dpr.toFixed(2) : '?';
  const ignore = info.ignore_cursor === true ? 'true' : info.ignore_cursor === false ? 'false' : 'null';
  const ghost = info.ghost_mode === true ? 'true' : 'false';
  return (
    `Hitbox(px): ${rectText(info)} · Cursor(px): ${cursor} · Win: ${pos} (${size}) · ` +
    `Scale: ${scale} / DPR: ${dpr} · Ignore: ${ignore} · Ghost: ${ghost}`
  );
}

/** Asks the native side once and rewrites the line; never rejects. */
export async function refreshHitDebug(): Promise<void> {
  let info: HitDebugInfo;
  try {
    info = await invoke('get_hit_debug');
  } catch {
    return;
  }
  const line = byId('hitDebugInfo');
  if (line && info && typeof info === 'object') line.textContent = formatHitDebug(info);
}

const pageShown = (): boolean => document.visibilityState !== 'hidden';

/** Fills the line at once and then every second while the page is shown. */
export function startHitDebugRefresh(): void {
  void refreshHitDebug();
  if (refreshTimer !== null) clearInterval(refreshTimer);
  refreshTimer = setInterval(() => {
    if (pageShown()) void refreshHitDebug();
  }, REFRESH_MS);
  if (!listeningForShow) {
    listeningForShow = true;
    document.addEventListener('visibilitychange', () => {
      if (pageShown()) void refreshHitDebug();
    });
  }
}
