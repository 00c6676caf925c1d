// The own mailbox: listing and collecting.
import { api, emit, type MailboxItem } from '../../shared';
import { appendBoldThenText, byId, onClick, textElement } from '../dom';
import { reportLoadFailure, reportLoadSuccess } from '../loadReports';
import { announceRunChange } from '../reload';
import { onSend } from '../sending';
import { errorMessage, toast } from '../toast';

const KIND_LABELS: Record<string, string> = {
  visit_boost: 'Reisebonus',
  visit_greeting: 'Besuchsgruß',
  greeting: 'Gruß',
  like: 'Like',
  gift: 'Geschenk',
};

function itemText(item: MailboxItem): string {
  let text = ` von ${item.sender_label ?? ''}`;
  if (item.payload) text += `: ${item.payload}`;
  if (item.xp_boost > 0) text += ` (+${item.xp_boost} XP)`;
  return text;
}

/** Loads and lists the mailbox; never fails. */
export async function loadMailbox(): Promise<void> {
  let items: MailboxItem[];
  try {
    const reply = await api.getMailbox();
    items = Array.isArray(reply.items) ? reply.items : [];
  } catch (err) {
    reportLoadFailure('mailbox', err);
    return;
  }
  reportLoadSuccess('mailbox');
  const list = byId('mailboxList');
  if (!list) return;
  list.replaceChildren();
  if (items.length === 0) list.append(textElement('li', 'Briefkasten ist leer.', 'muted'));
  for (const item of items) {
    const li = document.createElement('li');
    appendBoldThenText(li, KIND_LABELS[item.kind] ?? String(item.kind), itemText(item));
    list.append(li);
  }
}

export async function collectMailbox(): Promise<void> {
  try {
    const reply = await api.collectMailbox();
    const gain = reply.xp_gained > 0 ? ` (+${reply.xp_gained} XP, +${reply.likes_gained} Likes)` : '';
    toast(`${reply.collected} Briefkasten-Einträge abgeholt${gain}!`);
    await emit('mailbox-collected', reply);
    await announceRunChange();
  } catch (err) {
    toast(errorMessage(err));
  }
}

export function bindMailboxButtons(): void {
  onClick('btnRefreshMailbox', loadMailbox);
  onSend('btnCollectMailbox', 'collectMailbox', collectMailbox);
}
