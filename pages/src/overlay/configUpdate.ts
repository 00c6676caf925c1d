// The overlay's reaction to `config-updated` from the hub or the tray: merge,
// save, and apply the change live.
//   await listen('config-updated', onConfigUpdated);
import { invoke, loadConfig, playSound, resumeAudio, saveConfig } from '../shared';
import { diagLog } from './feedback';
import { LayoutPush } from './placement';
import { repaintPet } from './repaint';
import { overlay } from './state';
import { scheduleWander, SavePosition, stopWandering } from './wander';

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export async function onConfigUpdated(payload: unknown): Promise<void> {
  diagLog(`config-updated received: ${JSON.stringify(payload)}`);
  const change = isRecord(payload) ? payload : {};
  const merged = saveConfig({ ...loadConfig(), ...change });
  if ('posXPercent' in change) {
    stopWandering(SavePosition.No);
    overlay.livePosXPercent = merged.posXPercent;
  }
  if ('ghostMode' in change) {
    // Not caught: a refusal reaches the unhandled-rejection log line.
    void invoke('set_ghost_mode', { enabled: merged.ghostMode });
  }
  if (change.muted === false) {
    resumeAudio();
    playSound('pat');
  }
  if (merged.walkEnabled) {
    if (overlay.wanderTimer === null && overlay.wanderAnimFrame === null) scheduleWander();
  } else {
    stopWandering(SavePosition.No);
  }
  await repaintPet(LayoutPush.IfChanged);
}
