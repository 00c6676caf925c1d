// Ending the run: the name for the hall of fame, the confirmation, the kill
// and the hand-over to the overlay, which creates the next egg.
import { api, emit, saveAuth } from '../shared';
import { loadHallOfFame } from './ranking';
import { reload } from './reload';
import { onSend } from './sending';
import { hubState } from './state';
import { errorMessage, toast } from './toast';

export const NAME_PROMPT =
  'Dein Pet hat noch keinen Namen für die Hall of Fame. Jetzt vergeben? (Leer lassen für „Namenlos“):';
export const KILL_CONFIRM = 'Run wirklich beenden und in die Hall of Fame verschieben?';
const RELOAD_AFTER_KILL_MS = 700;

/** Asks for a name when the pet has none; false when the flow ends here. */
async function nameForHallOfFame(): Promise<boolean> {
  const run = hubState.currentRun;
  if (!run || run.pet_name) return true;
  const answer = window.prompt(NAME_PROMPT, '');
  if (answer === null) return false;
  const name = answer.trim();
  if (!name) return true;
  try {
    await api.updatePetName(name);
    return true;
  } catch (err) {
    toast(errorMessage(err));
    return false;
  }
}

export async function killRunFlow(): Promise<void> {
  if (!(await nameForHallOfFame())) return;
  if (!window.confirm(KILL_CONFIRM)) return;
  try {
    await api.killRun();
  } catch (err) {
    toast(errorMessage(err));
    return;
  }
  try {
    saveAuth(null);
    await emit('run-changed');
    await loadHallOfFame();
    toast('Run beendet! Neues Ei wird erstellt…');
  } catch (err) {
    toast(errorMessage(err));
  }
  setTimeout(() => void reload('run'), RELOAD_AFTER_KILL_MS);
}

export function bindKillButton(): void {
  onSend('btnKillRun', 'killRun', killRunFlow);
}
