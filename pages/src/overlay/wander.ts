// The pet's walks along the docked edge: a timer every 9 to 23 s, a linear
// walk to a random target, and stopping it.
//   scheduleWander();
import { loadConfig, saveConfig } from '../shared';
import { HitPush, petDockHovered } from './hitRects';
import { placePetDock } from './placement';
import { repaintHitRects, repaintPet } from './repaint';
import { overlay, travelState } from './state';

export enum SavePosition {
  No,
  Yes,
}

const WANDER_BASE_MS = 9000;
const WANDER_SPREAD_MS = 14000;
const WALK_SPEED_PX_PER_S = 95;
const MIN_WALK_MS = 1200;

/** A target at least 14 points from the start (moved 25 points away otherwise). */
export function wanderTarget(start: number, random: number): number {
  const target = 5 + random * 90;
  if (Math.abs(target - start) >= 14) return target;
  return start > 50 ? Math.max(5, start - 25) : Math.min(95, start + 25);
}

export function scheduleWander(): void {
  if (overlay.wanderTimer !== null) clearTimeout(overlay.wanderTimer);
  overlay.wanderTimer = setTimeout(startWalk, WANDER_BASE_MS + Math.random() * WANDER_SPREAD_MS);
}

function walkBlocked(): boolean {
  const config = loadConfig();
  return !config.walkEnabled || config.sleepMode || overlay.dragActive || petDockHovered();
}

function startWalk(): void {
  const run = overlay.currentRun;
  if (walkBlocked() || travelState() !== null || !run || run.status === 'egg') {
    scheduleWander();
    return;
  }
  const start = overlay.livePosXPercent;
  const target = wanderTarget(start, Math.random());
  overlay.petFacing = target < start ? 'left' : 'right';
  overlay.wandering = true;
  void repaintPet();
  const track = Math.max(200, window.innerWidth - 200);
  const distance = (Math.abs(target - start) / 100) * track;
  const durationMs = Math.max(MIN_WALK_MS, (distance / WALK_SPEED_PX_PER_S) * 1000);
  const startedAt = performance.now();
  const step = (): void => {
    const config = loadConfig();
    if (!config.walkEnabled || config.sleepMode || overlay.dragActive || petDockHovered()) {
      stopWandering(SavePosition.Yes);
      scheduleWander();
      return;
    }
    const k = Math.min(1, (performance.now() - startedAt) / durationMs);
    overlay.livePosXPercent = start + (target - start) * k;
    placePetDock(overlay.livePosXPercent, config.scale);
    void repaintHitRects(HitPush.Throttled);
    if (k < 1) {
      overlay.wanderAnimFrame = requestAnimationFrame(step);
      return;
    }
    overlay.wandering = false;
    overlay.wanderAnimFrame = null;
    saveConfig({ ...config, posXPercent: overlay.livePosXPercent });
    void repaintPet();
    scheduleWander();
  };
  overlay.wanderAnimFrame = requestAnimationFrame(step);
}

/** Ends the wander cycle and a running walk; with `SavePosition.Yes` stores where the pet stopped. */
export function stopWandering(save: SavePosition = SavePosition.No): void {
  if (overlay.wanderAnimFrame !== null) cancelAnimationFrame(overlay.wanderAnimFrame);
  overlay.wanderAnimFrame = null;
  if (overlay.wanderTimer !== null) clearTimeout(overlay.wanderTimer);
  overlay.wanderTimer = null;
  if (!overlay.wandering) return;
  overlay.wandering = false;
  if (save === SavePosition.Yes) saveConfig({ ...loadConfig(), posXPercent: overlay.livePosXPercent });
  void repaintPet();
}
