// Saving the settings tab's server address and the run's privacy.
import { api, emit, loadConfig, saveConfig } from '../shared';
import { byId } from './dom';
import { announceRunChange } from './reload';
import { fieldEditsSaved } from './runView';
import { errorMessage, toast } from './toast';

const MAX_GUESTS_LIMIT = 5;

function selected(id: string): string {
  return byId<HTMLSelectElement>(id)?.value ?? '';
}

/** The guest limit from the field as the server accepts it: a whole number from 0 to 5 (empty: 0). */
export function maxGuestsOf(text: string): number {
  const value = Number(text);
  if (!Number.isFinite(value)) return 0;
  return Math.min(MAX_GUESTS_LIMIT, Math.max(0, Math.round(value)));
}

/** Saves the address locally at once, then the privacy on the server; reports both. */
export async function saveSettings(): Promise<void> {
  const address = byId<HTMLInputElement>('apiUrlInput')?.value.trim() ?? '';
  const saved = saveConfig({ ...loadConfig(), apiBaseUrl: address });
  try {
    await api.updatePrivacy({
      ranking_visibility: selected('privacyRanking'),
      mailbox_mode: selected('privacyMailbox'),
      max_guests: maxGuestsOf(byId<HTMLInputElement>('privacyMaxGuests')?.value ?? ''),
    });
    fieldEditsSaved('privacyRanking', 'privacyMailbox', 'privacyMaxGuests');
    await emit('config-updated', {});
    await announceRunChange();
    toast(`Gespeichert! Server: ${saved.apiBaseUrl}`);
  } catch (err) {
    toast(`Lokal gespeichert, Server-Sync fehlgeschlagen: ${errorMessage(err)}`);
  }
}
