// The heartbeat that keeps the overlay's run in step with the game server,
// notices the server's return, and the hatch tick that counts an egg down.
//   setInterval(hatchTick, 1000);
import { api, HATCH_PARTICLES, HATCH_SOUND, loadAuth, playSound, saveAuth, type HeartbeatResult } from '../shared';
import { flushOfflineQueue } from './actions';
import { petRenderer } from './dom';
import { diagLog, showBubble, spawnParticleGroup } from './feedback';
import { refreshGuests } from './guests';
import { cancelEnsureRetry, emitServerRecovered, ensureRun, enterOfflineMode, errorText, statusOf } from './lifecycle';
import { pollMailbox } from './mailbox';
import { repaintPet } from './repaint';
import { copyLevelProgress, overlay, recordOwnTrigger } from './state';
import { syncTravel } from './travel';

const HATCH_LOCK_MS = 3000;

function playHatchEffects(): void {
  recordOwnTrigger('hatch');
  petRenderer.trigger('hatch');
  playSound(HATCH_SOUND);
  showBubble('Geschlüpft! Willkommen!', 3600);
  spawnParticleGroup(HATCH_PARTICLES);
}

function takeOverHeartbeat(reply: HeartbeatResult): void {
  const run = overlay.currentRun;
  if (!run) return;
  run.status = reply.status;
  copyLevelProgress(reply);
  if ('away_until' in reply) run.away_until = reply.away_until ?? null;
  if ('visit_cooldown_until' in reply) run.visit_cooldown_until = reply.visit_cooldown_until ?? null;
}

export async function runHeartbeat(): Promise<void> {
  if (!loadAuth()?.runToken) return;
  const needsRecovery = !overlay.currentRun || overlay.offlineMode || overlay.ensureRetryTimer !== null;
  let reply: HeartbeatResult;
  try {
    reply = await api.heartbeat();
    if (needsRecovery) {
      const run = await api.getMe();
      overlay.currentRun = run;
      cancelEnsureRetry();
      overlay.offlineMode = false;
      diagLog(`runHeartbeat: recovered lv=${run.level} xp=${run.xp} status=${run.status}`);
      void refreshGuests();
      emitServerRecovered();
    } else {
      takeOverHeartbeat(reply);
    }
  } catch (err) {
    const status = statusOf(err);
    if (status === 401 || status === 410) {
      diagLog(`runHeartbeat: auth invalidated status=${status}`);
      overlay.currentRun = null;
      saveAuth(null);
      void ensureRun();
    } else if (!overlay.offlineMode) {
      enterOfflineMode();
      diagLog(`runHeartbeat: offline status=${status ?? 'net'} err=${errorText(err)}`);
    }
    return;
  }
  syncTravel();
  const milestones = reply.new_milestones ?? [];
  if (reply.hatched_now === true) playHatchEffects();
  else if (milestones.length > 0) showBubble(`Meilenstein: ${milestones.join(', ')}!`);
  await repaintPet();
  void flushOfflineQueue();
  void pollMailbox();
}

export function hatchTick(): void {
  const run = overlay.currentRun;
  if (!run || run.status !== 'egg') return;
  const at = Date.parse(run.hatch_at);
  const due = Number.isFinite(at) && at - Date.now() <= 0;
  if (due && !overlay.hatchCheckLock) {
    overlay.hatchCheckLock = true;
    void runHeartbeat()
      .catch(() => undefined)
      .finally(() => {
        setTimeout(() => {
          overlay.hatchCheckLock = false;
        }, HATCH_LOCK_MS);
      });
    return;
  }
  void repaintPet();
}
