// The status tab's buttons: the three actions and saving the pet's name.
import { api, CARE_ACTIONS, newActionId, type ActionType } from '../shared';
import { byId } from './dom';
import { formatDuration } from './format';
import { announceRunChange, reload } from './reload';
import { fieldEditsSaved } from './runView';
import { onSend } from './sending';
import { bodyNumber, errorMessage, errorStatus, toast } from './toast';

const ACTION_BUTTONS: ReadonlyArray<[string, ActionType, string]> = [
  ['hubPatBtn', 'pat', 'Lumo-Lumo'],
  ['hubLikeBtn', 'like', 'Like'],
  ['hubSubBtn', 'sub', 'Abo'],
];

/** Names the three action buttons with the experience each earns: "Like (+25 XP)". */
export function labelActionButtons(): void {
  for (const [id, type, name] of ACTION_BUTTONS) {
    const button = byId(id);
    if (button) button.textContent = `${name} (+${CARE_ACTIONS[type].xp} XP)`;
  }
}

export async function hubAction(type: ActionType): Promise<void> {
  try {
    await api.action(type, newActionId());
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
  for (const [id, type] of ACTION_BUTTONS) onSend(id, `action:${type}`, () => hubAction(type));
}
