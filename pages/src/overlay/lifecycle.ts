// The overlay's run lifecycle: loading the run, showing the cached one while
// the game server is unreachable, creating a new run when there is none or the
// sign-in was refused, and the 5000 ms retry.
//   void ensureRun();
import { api, ApiError, emit, loadAuth, loadLastRun, saveAuth } from '../shared';
import { flushOfflineQueue } from './actions';
import { diagLog, showBubble } from './feedback';
import { refreshGuests } from './guests';
import { repaintPet } from './repaint';
import { overlay } from './state';
import { syncTravel } from './travel';
import { refreshVisitTexts } from './visitTexts';

export const ENSURE_RETRY_MS = 5000;

export function scheduleEnsureRetry(): void {
  if (overlay.ensureRetryTimer !== null) return;
  overlay.ensureRetryTimer = setTimeout(() => {
    overlay.ensureRetryTimer = null;
    void ensureRun();
  }, ENSURE_RETRY_MS);
}

export function cancelEnsureRetry(): void {
  if (overlay.ensureRetryTimer !== null) clearTimeout(overlay.ensureRetryTimer);
  overlay.ensureRetryTimer = null;
}

export function statusOf(err: unknown): number | null {
  return err instanceof ApiError ? err.status : null;
}

export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** Emits `server-recovered` to every window without waiting. */
export function emitServerRecovered(): void {
  emit('server-recovered').catch(() => undefined);
}

/**
 * The game server failed: the overlay is offline from now on until it answers
 * again, and tells every window at once (the hub then loads and shows its
 * offline state while it holds, instead of the last fresh view).
 */
export function enterOfflineMode(): void {
  overlay.offlineMode = true;
  emit('server-unreachable').catch(() => undefined);
}

async function createRunNow(): Promise<void> {
  try {
    const created = await api.createRun();
    saveAuth({
      runId: created.run_id,
      runToken: created.run_token,
      recoverySecret: created.recovery_secret,
      obsReadToken: created.obs_read_token,
    });
    overlay.currentRun = await api.getMe();
  } catch (err) {
    diagLog(`ensureRun: createRun failed err=${errorText(err)}`);
    if (!overlay.offlineMode) {
      enterOfflineMode();
      showBubble('Verbindung zum Server fehlgeschlagen – verbinde neu…');
    }
    scheduleEnsureRetry();
    return;
  }
  cancelEnsureRetry();
  overlay.offlineMode = false;
  const run = overlay.currentRun;
  diagLog(`ensureRun: created new run lv=${run.level} status=${run.status}`);
  showBubble('Ein neues Ei ist erschienen!');
  await repaintPet();
  void refreshGuests();
}

async function ensureRunOnce(): Promise<void> {
  const auth = loadAuth();
  if (auth?.runToken) {
    try {
      const run = await api.getMe();
      overlay.currentRun = run;
      cancelEnsureRetry();
      const recovered = overlay.offlineMode;
      overlay.offlineMode = false;
      diagLog(`ensureRun: ok${recovered ? ' (recovered)' : ''} lv=${run.level} xp=${run.xp} status=${run.status}`);
      syncTravel();
      await repaintPet();
      void flushOfflineQueue();
      void refreshGuests();
      if (recovered) {
        void refreshVisitTexts();
        emitServerRecovered();
      }
      return;
    } catch (err) {
      const status = statusOf(err);
      if (status !== 401 && status !== 410) {
        if (!overlay.currentRun) {
          const cached = loadLastRun(auth.runId);
          if (cached) {
            overlay.currentRun = cached;
            await repaintPet();
          }
        }
        if (!overlay.offlineMode) {
          enterOfflineMode();
          diagLog(`ensureRun: offline status=${status ?? 'net'} err=${errorText(err)}`);
          showBubble(
            overlay.currentRun
              ? 'Server kurz nicht erreichbar – zeige letzten Stand'
              : 'Server offline – verbinde neu…',
          );
        }
        scheduleEnsureRetry();
        return;
      }
      diagLog(`ensureRun: auth invalidated status=${status}`);
      cancelEnsureRetry();
      overlay.offlineMode = false;
      overlay.currentRun = null;
      saveAuth(null);
    }
  }
  await createRunNow();
}

let running: Promise<void> | null = null;
let again = false;

/**
 * Loads the run, or creates one. Only one runs at a time: a call while one is
 * under way asks for one more pass after it (the sign-in may have changed
 * meanwhile) and shares its promise, so two callers cannot create two runs.
 */
export function ensureRun(): Promise<void> {
  if (running) {
    again = true;
    return running;
  }
  running = (async () => {
    try {
      do {
        again = false;
        await ensureRunOnce();
      } while (again);
    } finally {
      running = null;
    }
  })();
  return running;
}
