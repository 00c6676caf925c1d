// Backup and restore of the run through its recovery secret: the hidden or
// shown secret, and taking over a run from an entered secret.
import { api, loadAuth, saveAuth } from '../shared';
import { byId, setText } from './dom';
import { announceRunChange } from './reload';
import { errorMessage, toast } from './toast';

const HIDDEN_SECRET = '••••••••';
let recoveryShown = false;

export function toggleRecoverySecret(): void {
  recoveryShown = !recoveryShown;
  setText('recoverySecretVal', recoveryShown ? loadAuth()?.recoverySecret || '–' : HIDDEN_SECRET);
}

/** Signs in to the run of the entered secret; the field is left as it is. */
export async function recoverRun(): Promise<void> {
  const secret = byId<HTMLInputElement>('recoverInput')?.value.trim() ?? '';
  if (!secret) return;
  try {
    const reply = await api.recover(secret);
    // The browser-source read token belonged to the former run; the recovered
    // run's own token is not known here, so none is kept.
    saveAuth({ runId: reply.run_id, runToken: reply.run_token, recoverySecret: secret, obsReadToken: '' });
    await announceRunChange();
    toast('Run erfolgreich wiederhergestellt!');
  } catch (err) {
    toast(errorMessage(err));
  }
}
