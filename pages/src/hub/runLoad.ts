// Loading the run the hub shows, with the fall-back to the last cached run.
import { api, loadAuth, loadLastRun, saveLastRun } from '../shared';
import { reportLoadFailure, reportLoadSuccess, reportRunOffline } from './loadReports';
import { scheduleReloadRetry } from './reload';
import { renderRunStatus } from './runView';
import { hubState } from './state';
import { errorMessage, isSignInRefused } from './toast';

export const LOAD_FAILED_PREFIX = 'Fehler beim Laden: ';

export function signedInRunId(): string | null {
  return loadAuth()?.runId || null;
}

/** Loads and shows the run; never fails towards its caller. */
export async function loadRun(): Promise<void> {
  try {
    const run = await api.getMe();
    hubState.currentRun = run;
    saveLastRun(run);
    renderRunStatus(run);
    reportLoadSuccess('run');
    return;
  } catch (err) {
    const message = errorMessage(err);
    if (!isSignInRefused(err)) {
      scheduleReloadRetry();
      const cached = loadLastRun(signedInRunId());
      if (cached) {
        hubState.currentRun = cached;
        renderRunStatus(cached, true);
        reportRunOffline(`Server kurz nicht erreichbar – zeige letzten Stand (${message})`);
        return;
      }
    }
    reportLoadFailure('run', err, LOAD_FAILED_PREFIX + message);
  }
}
