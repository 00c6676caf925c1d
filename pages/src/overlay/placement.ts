// Where the pet dock stands along the docked edge, and the layout the native
// side needs to know where the overlay window belongs.
//   placePetDock(overlay.livePosXPercent, loadConfig().scale);
import { keepBubbleInView, type AppConfig } from '../shared';
import { dom, petRenderer } from './dom';

export enum LayoutPush {
  None,
  IfChanged,
}

const DOCK_MARGIN_PX = 8;

export function avatarSizePx(scale: number): number {
  return Math.round(192 * scale);
}

export function dockWidthPx(scale: number): number {
  return Math.max(150, avatarSizePx(scale) + 18);
}

/** The largest dock left offset beyond the 8 px margin. */
export function maxDockLeft(scale: number, floor = 0): number {
  return Math.max(floor, window.innerWidth - dockWidthPx(scale) - 16);
}

export function dockLeftPx(percent: number, scale: number): number {
  const p = Math.min(100, Math.max(0, Number.isFinite(percent) ? percent : 0));
  const span = maxDockLeft(scale, 0);
  const left = Math.round(DOCK_MARGIN_PX + (span * p) / 100);
  return Math.min(DOCK_MARGIN_PX + span, Math.max(DOCK_MARGIN_PX, left));
}

/** Puts the dock's left edge at `leftPx` (whole pixels); the pet's bubble goes with it, inside the window. */
export function setPetDockLeft(leftPx: number): void {
  dom.petDock.style.left = `${Math.round(leftPx)}px`;
  keepBubbleInView(dom.speechBubble);
}

/** Sizes the dock and the avatar box for the scale and puts the dock at the percent. */
export function placePetDock(percent: number, scale: number): void {
  dom.petDock.style.width = `${dockWidthPx(scale)}px`;
  petRenderer.setSize(avatarSizePx(scale));
  setPetDockLeft(dockLeftPx(percent, scale));
}

/**
 * Physical screen pixels per CSS pixel of this page. The shell draws the page
 * at the desktop's whole scale and reports that as devicePixelRatio (its
 * page scale), so this one factor turns what the page measures into the
 * physical pixels of the window; the native placement sizes the window with
 * the same factor.
 */
export function pixelRatio(): number {
  return window.devicePixelRatio || 1;
}

export function layoutTarget(config: AppConfig): string {
  return config.targetMonitor || 'primary';
}

export function layoutKey(config: AppConfig): string {
  return `${config.dockEdge}|${config.offsetY}|${layoutTarget(config)}|${pixelRatio().toFixed(3)}`;
}
