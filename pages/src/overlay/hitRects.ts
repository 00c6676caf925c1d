// The rectangles of the overlay window that catch the mouse, measured in
// physical pixels and handed to the native side (everywhere else the window
// lets the mouse through).
//   void pushHitRects(HitPush.Forced);
import { invoke, loadConfig, type HitRect } from '../shared';
import { dom } from './dom';
import { pixelRatio } from './placement';
import { overlay, travelState } from './state';

export enum HitPush {
  Throttled,
  Forced,
}

const THROTTLE_MS = 80;

export function petDockHovered(): boolean {
  return dom.petDock.matches(':hover');
}

function hitElements(hideGuests: boolean): HTMLElement[] {
  const away = travelState() === 'away';
  const list = Array.from(document.querySelectorAll<HTMLElement>('[data-hit="true"]')).filter(
    (el) => !(away && el === dom.avatarContainer) && !(hideGuests && el.classList.contains('guest-dock')),
  );
  if ((petDockHovered() || overlay.dragActive) && !away) list.push(dom.hoverControls);
  return list;
}

/** One element's box in whole physical pixels; null when it has no area. */
export function physicalRect(el: HTMLElement, ratio: number): HitRect | null {
  const box = el.getBoundingClientRect();
  const margin = el === dom.hoverControls ? Math.ceil(6 * ratio) : 0;
  const left = Math.max(0, Math.floor(box.left * ratio));
  const top = Math.max(0, Math.floor(box.top * ratio) - margin);
  const right = Math.min(Math.ceil(window.innerWidth * ratio), Math.ceil(box.right * ratio));
  const bottom = Math.ceil(box.bottom * ratio) + margin;
  const rect = { x: left, y: top, width: Math.max(0, right - left), height: Math.max(0, bottom - top) };
  return rect.width > 0 && rect.height > 0 ? rect : null;
}

export function measureHitRects(hideGuests: boolean): HitRect[] {
  const ratio = pixelRatio();
  const rects: HitRect[] = [];
  for (const el of hitElements(hideGuests)) {
    const rect = physicalRect(el, ratio);
    if (rect) rects.push(rect);
  }
  return rects;
}

/** Measures and sends the hit rectangles; a forced push skips the throttle and the comparison. */
export async function pushHitRects(mode: HitPush = HitPush.Throttled): Promise<void> {
  try {
    const now = performance.now();
    if (mode === HitPush.Throttled && now - overlay.lastHitRectsAt < THROTTLE_MS) return;
    overlay.lastHitRectsAt = now;
    const config = loadConfig();
    if (config.ghostMode) {
      await invoke('set_hit_rects', { rects: [] });
      overlay.lastHitRectsJson = '[]';
      return;
    }
    const rects = measureHitRects(config.hideGuests === true);
    const json = JSON.stringify(rects);
    if (mode === HitPush.Throttled && json === overlay.lastHitRectsJson) return;
    await invoke('set_hit_rects', { rects });
    // Remembered only once accepted, so a refused list is sent again.
    overlay.lastHitRectsJson = json;
  } catch {
    // the 500 ms interval tries again
  }
}
