// The three care actions (pat, like, sub): sent to the game server when it
// answers, queued offline when it does not, and the flush of that queue.
//   void performAction('pat');
import {
  actionParticle,
  api,
  ApiError,
  CARE_ACTIONS,
  enqueueOfflineAction,
  isActionId,
  loadAuth,
  loadOfflineQueue,
  dequeueOfflineAction,
  newActionId,
  playSound,
  resumeAudio,
  type ActionType,
} from '../shared';
import { petRenderer } from './dom';
import { showBubble, spawnParticle, spawnParticleGroup } from './feedback';
import { repaintObsState, repaintPet } from './repaint';
import { awaySecondsLeft, copyLevelProgress, overlay, recordOwnTrigger, travelState } from './state';

const OFFLINE_PARTICLE = { text: '⏳ Offline', colour: '#94a3b8' };
const ACTION_NAMES: Readonly<Record<ActionType, string>> = {
  pat: 'Lumo-Lumo',
  like: 'Like füttern',
  sub: 'Abo füttern',
};

/** The tooltip of an action's button: "Lumo-Lumo (+10 XP)". */
export function actionTooltip(type: ActionType): string {
  return `${ACTION_NAMES[type]} (+${CARE_ACTIONS[type].xp} XP)`;
}

/** A positive number from an error body field, else 0. */
function bodyNumber(err: unknown, key: string): number {
  if (!(err instanceof ApiError)) return 0;
  const value = Number(err.body[key]);
  return Number.isFinite(value) && value !== 0 ? value : 0;
}

function playOwnReaction(type: ActionType): void {
  const action = CARE_ACTIONS[type];
  recordOwnTrigger(action.trigger);
  petRenderer.trigger(action.trigger);
  playSound(action.sound);
}

function queueOffline(type: ActionType, id: string): void {
  const { queued } = enqueueOfflineAction(type, id);
  playOwnReaction(type);
  spawnParticle(OFFLINE_PARTICLE.text, OFFLINE_PARTICLE.colour);
  showBubble(queued ? 'Offline gespeichert – wird nachgereicht' : 'Offline-Speicher voll – Aktion nicht gespeichert');
  void repaintObsState();
}

export async function performAction(type: ActionType): Promise<void> {
  resumeAudio();
  const seconds = awaySecondsLeft();
  const trip = travelState();
  if (trip === 'away' || trip === 'departing' || seconds > 0) {
    showBubble(`Pet ist noch unterwegs (${seconds > 0 ? `${seconds}s` : 'Ausflug'})`, 2200);
    return;
  }
  // Made here and kept through every send: a send whose answer was lost
  // goes to the queue with the same id, and the server counts it once.
  const id = newActionId();
  if (!overlay.currentRun || !loadAuth()?.runToken) {
    queueOffline(type, id);
    return;
  }
  let result;
  try {
    result = await api.action(type, id);
  } catch (err) {
    const awayLeft = err instanceof ApiError && err.status === 409 ? bodyNumber(err, 'away_seconds_left') : 0;
    const retryAfter = bodyNumber(err, 'retry_after_seconds');
    if (awayLeft) showBubble(`Pet ist noch unterwegs (${awayLeft}s)`, 2400);
    else if (retryAfter) showBubble(`Kurz warten (${retryAfter}s)`);
    else if (!(err instanceof ApiError)) queueOffline(type, id);
    return;
  }
  copyLevelProgress(result);
  playOwnReaction(type);
  spawnParticleGroup([actionParticle(type)]);
  const milestones = result.new_milestones ?? [];
  if (milestones.length > 0) showBubble(`Meilenstein: ${milestones.join(', ')}!`);
  await repaintPet();
}

/** What a refused queue entry means for the flush. */
function flushRefusal(err: unknown): 'drop' | 'stop' {
  if (!(err instanceof ApiError)) return 'stop';
  // The pet is only travelling: the entries stay for a flush after its return.
  if (err.status === 409 && bodyNumber(err, 'away_seconds_left')) return 'stop';
  return err.status === 400 || err.status === 409 || err.status === 410 ? 'drop' : 'stop';
}

/** Sends the offline queue head first; one flush at a time. */
export async function flushOfflineQueue(): Promise<void> {
  if (overlay.flushingQueue || !loadAuth()?.runToken || loadOfflineQueue().length === 0) return;
  overlay.flushingQueue = true;
  try {
    let sent = 0;
    for (let queue = loadOfflineQueue(); queue.length > 0; queue = loadOfflineQueue()) {
      try {
        // An entry of an older version without a valid id goes as it did then, without one.
        const head = queue[0];
        const result = await api.action(head.type, isActionId(head.id) ? head.id : undefined);
        dequeueOfflineAction();
        sent += 1;
        copyLevelProgress(result);
      } catch (err) {
        if (flushRefusal(err) === 'stop') break;
        dequeueOfflineAction();
      }
    }
    if (sent > 0) {
      showBubble(`${sent} Offline-Aktion(en) synchronisiert!`);
      await repaintPet();
    }
  } finally {
    overlay.flushingQueue = false;
  }
}
