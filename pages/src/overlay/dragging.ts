// Dragging the pet along the docked edge with the primary button. A press
// tells the native side to give the overlay all mouse input until it ends.
//   setupDragging();
import { invoke, loadConfig, resumeAudio, saveConfig } from '../shared';
import { dom, petRenderer } from './dom';
import { diagLog } from './feedback';
import { HitPush } from './hitRects';
import { maxDockLeft, placePetDock } from './placement';
import { repaintHitRects, repaintPet } from './repaint';
import { overlay, travelState } from './state';
import { scheduleWander, SavePosition, stopWandering } from './wander';
import { requestWholeFrame } from './wholeFrame';

const DRAG_THRESHOLD_PX = 6;

interface Press {
  pointerId: number;
  startX: number;
  startPercent: number;
}

let press: Press | null = null;

function setDragging(active: boolean): void {
  invoke('set_dragging', { active }).catch(() => undefined);
}

function endPress(): void {
  if (!press) return;
  const { pointerId } = press;
  press = null;
  setDragging(false);
  requestWholeFrame();
  try {
    if (dom.avatarContainer.hasPointerCapture(pointerId)) dom.avatarContainer.releasePointerCapture(pointerId);
  } catch {
    // the capture is gone already
  }
  if (!overlay.dragActive) return;
  overlay.dragActive = false;
  overlay.suppressNextClick = true;
  diagLog(`drag end posX=${Math.round(overlay.livePosXPercent)}%`);
  saveConfig({ ...loadConfig(), posXPercent: overlay.livePosXPercent });
  void repaintPet();
  scheduleWander();
}

function onPointerDown(ev: PointerEvent): void {
  resumeAudio();
  if (ev.button !== 0 || loadConfig().ghostMode || travelState() !== null) return;
  press = { pointerId: ev.pointerId, startX: ev.clientX, startPercent: overlay.livePosXPercent };
  overlay.dragActive = false;
  setDragging(true);
  try {
    dom.avatarContainer.setPointerCapture(ev.pointerId);
  } catch {
    // dragging still works while the pointer stays over the pet
  }
}

function onPointerMove(ev: PointerEvent): void {
  if (!press || ev.pointerId !== press.pointerId) return;
  if ((ev.buttons & 1) === 0) {
    endPress();
    return;
  }
  const dx = ev.clientX - press.startX;
  if (!overlay.dragActive) {
    if (Math.abs(dx) <= DRAG_THRESHOLD_PX) return;
    overlay.dragActive = true;
    diagLog('drag start');
    stopWandering(SavePosition.No);
  }
  const config = loadConfig();
  const percent = press.startPercent + (dx / maxDockLeft(config.scale, 100)) * 100;
  overlay.livePosXPercent = Math.min(100, Math.max(0, percent));
  overlay.petFacing = dx < 0 ? 'left' : 'right';
  placePetDock(overlay.livePosXPercent, config.scale);
  petRenderer.setOrientation(overlay.petFacing, config.upsideDown === true);
  void repaintHitRects(HitPush.Throttled);
}

function onPointerEnd(ev: PointerEvent): void {
  if (press && ev.pointerId === press.pointerId) endPress();
}

/** Installs the press, move and end handlers on the avatar box; called once at start-up. */
export function setupDragging(): void {
  const box = dom.avatarContainer;
  box.addEventListener('pointerdown', onPointerDown);
  box.addEventListener('pointermove', onPointerMove);
  box.addEventListener('pointerup', onPointerEnd);
  box.addEventListener('pointercancel', onPointerEnd);
  // The overlay never takes the focus, so losing the capture is the dependable end.
  box.addEventListener('lostpointercapture', onPointerEnd);
  window.addEventListener('blur', () => endPress());
}
