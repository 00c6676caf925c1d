// The status tab's buttons: the three actions and saving the pet's name.
import { api, type ActionType } from '../shared';
import { byId } from './dom';
import { formatDuration } from './format';
import { announceRunChange, reload } from './reload';
import { fieldEditsSaved } from './runView';
import { onSend } from './sending';
import { bodyNumber, errorMessage, errorStatus, toast } from './toast';

export async function hubAction(type: ActionType): Promise<void> {
  try {
    await api.action(type);
    await announceRunChange();
    toast(`Aktion '${type}' verbucht!`);
  } catch (err) {
    const awaySeconds = bodyNumber(err, 'away_seconds_left');
    if (errorStatus(err) === 409 && awaySeconds !== 0) {
      toast(`Pet ist noch unterwegs (${formatDuration(awaySeconds)}) – keine lokalen XP.`);
      await reload('run');
      return;
    }
    toast(errorMessage(err));
  }
}

export async function savePetName(): Promise<void> {
  const name = (byId<HTMLInputElement>('petNameInput')?.value ?? '').trim();
  try {
    const reply = await api.updatePetName(name);
    fieldEditsSaved('petNameInput');
    await announceRunChange();
    toast(reply.pet_name ? `Name auf „${reply.pet_name}“ gespeichert!` : 'Name geleert.');
  } catch (err) {
    toast(errorMessage(err));
  }
}

export function bindStatusButtons(): void {
  onSend('btnSavePetName', 'petName', savePetName);
  onSend('hubPatBtn', 'action:pat', () => hubAction('pat'));
  onSend('hubLikeBtn', 'action:like', () => hubAction('like'));
  onSend('hubSubBtn', 'action:sub', () => hubAction('sub'));
}
