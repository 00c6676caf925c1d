// Where the pet dock stands along the docked edge, how the configuration is
// applied to the page, and the layout push that tells the native side where
// the overlay window belongs.
//   applyConfig(loadConfig(), LayoutPush.IfChanged);
import { invoke, type AppConfig } from '../shared';
import { dom, petRenderer } from './dom';
import { relayoutGuests } from './guests';
import { overlay } from './state';
import { travelState } from './travel';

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

/** Sizes the dock and the avatar box for the scale and puts the dock at the percent. */
export function placePetDock(percent: number, scale: number): void {
  dom.petDock.style.width = `${dockWidthPx(scale)}px`;
  petRenderer.setSize(avatarSizePx(scale));
  dom.petDock.style.left = `${dockLeftPx(percent, scale)}px`;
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

/** Sends the layout when its key differs from the last one the native side accepted. */
function pushLayout(config: AppConfig): void {
  const key = layoutKey(config);
  if (key === overlay.lastLayoutKey) return;
  const sent = invoke('set_overlay_layout', {
    dockEdge: config.dockEdge,
    offsetY: config.offsetY,
    dpr: pixelRatio(),
    targetMonitor: layoutTarget(config),
  });
  // The memo moves only once the call succeeded, so a refused layout is sent
  // again on the next push. A refusal stays unhandled and reaches the
  // unhandled-rejection log line.
  void sent.then(() => {
    overlay.lastLayoutKey = key;
  });
}

/** Applies the configuration to the page; with `LayoutPush.IfChanged` also sends the layout. */
export function applyConfig(config: AppConfig, push: LayoutPush = LayoutPush.None): void {
  dom.overlayRoot.classList.toggle('dock-top', config.dockEdge === 'top');
  const opacity = String(config.ghostMode ? config.ghostOpacity : config.opacity);
  const trip = travelState();
  if (trip !== 'away') dom.petDock.style.opacity = opacity;
  dom.guestsLayer.style.opacity = opacity;
  dom.guestsLayer.classList.toggle('guests-hidden', config.hideGuests === true);
  const percent = overlay.wandering || overlay.dragActive ? overlay.livePosXPercent : config.posXPercent;
  overlay.livePosXPercent = percent;
  if (trip === null) placePetDock(percent, config.scale);
  petRenderer.setOrientation(overlay.petFacing, config.upsideDown === true);
  relayoutGuests(config);
  if (push === LayoutPush.IfChanged) pushLayout(config);
}
